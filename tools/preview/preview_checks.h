// What the preview checks before it runs a session, so that a bad input ends
// with one clear line instead of a crash half way, and what it warns about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "patch/radar_layout.h"

namespace preview {

// Each returns "" or what is wrong, as one line.

// WIDTHxHEIGHT, digits only, 64x64 to 7680x4320.
std::string ParseSize(const std::string& text, int& width, int& height);
constexpr int kMinSide = 64, kMaxWidth = 7680, kMaxHeight = 4320;

// A regular file that can be read.
std::string CheckReadableFile(const std::string& path, const char* what);

// A TrueType or OpenType font file.
std::string CheckFont(const std::string& path);

// The script file's text, at most kMaxScriptBytes.
std::string ReadScript(const std::string& path, std::string& text);
constexpr size_t kMaxScriptBytes = 64u << 20;

// A folder holding every dictionary the plug-in loads, each one readable.
std::string CheckDataFolder(const std::string& folder);

// Makes the folder (and its parents) if need be and checks that a file can be
// written there.
std::string PrepareOutputFolder(const std::string& folder);

// The output folder's record of the files the preview wrote there, and the
// contact sheet's name.
constexpr const char* kRecordName = ".veldrane-preview-files";
constexpr const char* kContactSheetName = "contact-sheet.png";

// Readies the output folder for a run of `frames` frames: the preview replaces
// or removes only files its record names with the size and hash they had when
// it wrote them. A frame-NNN.png or contact sheet it did not write, or one
// changed since, is refused, or with `force` replaced (a link there is
// replaced, never followed); then the record names this run's files, and
// frames an earlier, longer run wrote go (`removed` counts them) unless they
// changed since: those stay, named in `kept`. Other files stay.
std::string ClaimOutputFolder(const std::string& folder, int frames, bool force, int& removed,
                              std::vector<std::string>& kept);

// Notes in the record the size and hash of the file `name` the run has just
// written into `folder`.
std::string RecordWritten(const std::string& folder, const std::string& name);

// A key the plug-in reads from Radar.ini.
struct LayoutKey {
    std::string name;
    bool byte;  // a colour byte, else a float
    LayoutAxis axis;
};
// Every one, in the order the plug-in reads them: the two that move the whole
// radar, its layout table, then the black ring it reads after the table.
const std::vector<LayoutKey>& LayoutKeys();
// The key of that name without regard to case, as the profile functions match
// it; null for a key the plug-in does not read.
const LayoutKey* FindLayoutKey(const std::string& name);

// Every Radar.ini value the plug-in will not use as written, from the plug-in's
// own reading of the file, and every line that reading cannot see (an unknown
// key, a line outside [MAIN], a key given twice). `key` names the layout key a
// warning concerns ("" for the file as a whole); every text names it too.
struct LayoutWarning {
    std::string key;
    std::string text;
};
std::vector<LayoutWarning> LayoutWarningsByKey(const std::string& dataFolder);
// The texts alone, in the same order.
std::vector<std::string> LayoutWarnings(const std::string& dataFolder);

// Every texture the plug-in looked up that its dictionary lacks, from the
// session's handles by "dictionary/name" (0: not found).
std::vector<std::string> TextureWarnings(const std::map<std::string, uint32_t>& handles);

}  // namespace preview
