#include "layout_file.h"

#include <strings.h>

namespace editor {

std::string CheckLayoutFile(const std::string& bytes) {
    if (bytes.empty() || bytes == "\xEF\xBB\xBF") return "The file is empty, so it is not a layout. Nothing was changed.";
    if (bytes.size() > kMaxLayoutBytes) {
        return "The file is " + std::to_string(bytes.size()) +
               " bytes; a layout is a small text file (the shipped Radar.ini is a few kilobytes). Nothing was changed.";
    }
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0) {
        return "The file is UTF-16 text (Notepad's \"Unicode\"): Veldrane reads it, but this editor opens only ANSI "
               "and UTF-8 files. Save it in Notepad as ANSI and open it again. Nothing was changed.";
    }
    for (unsigned char c : bytes) {
        // Text has no NUL and none of the control codes below the tab.
        if (c < 0x09 || (c > 0x0D && c < 0x20 && c != 0x1A)) {
            return "The file holds binary data, not text, so it is not a layout. Nothing was changed.";
        }
    }
    // A file with a misspelt section or key still opens, so that its warnings
    // show; one that names no key at all is something else.
    for (size_t at = 0; at + 6 <= bytes.size(); ++at) {
        if (strncasecmp(bytes.data() + at, "Radar.", 6) == 0) return "";
    }
    return "The file names no Radar.ini key (Radar.Main.X and the like), so it is not a layout. Nothing was changed.";
}

}  // namespace editor
