#include "profile_edit.h"

#include <strings.h>

namespace editor {
namespace {

// Blanks as the profile functions trim them: CR and ^Z too.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

struct Range {
    size_t begin, end;
};

Range Trim(const std::string& s, size_t begin, size_t end) {
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return {begin, end};
}

bool SameName(const std::string& s, Range r, const std::string& name) {
    return r.end - r.begin == name.size() && strncasecmp(s.data() + r.begin, name.data(), name.size()) == 0;
}

// The line end the file uses most; CRLF for a file of one line.
std::string CommonLineEnd(const std::string& s) {
    size_t crlf = 0, lf = 0, cr = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++crlf, ++i;
        else if (s[i] == '\r') ++cr;
        else if (s[i] == '\n') ++lf;
    }
    if (lf > crlf && lf >= cr) return "\n";
    if (cr > crlf && cr > lf) return "\r";
    return "\r\n";
}

struct Lookup {
    ValueSpan value;
    bool sectionFound = false;
    size_t sectionContentEnd = 0;  // where the section's last line that is not blank ends, before its line end
};

// Walks the lines as the profile functions do on Windows: CR or LF ends a line,
// a UTF-8 mark belongs to the first line (so a section header there is not
// one); only the first section of the name is read.
Lookup Find(const std::string& s, const std::string& section, const std::string& key) {
    Lookup found;
    bool inSection = section.empty();
    if (inSection) found.sectionFound = true;
    size_t at = 0;
    found.sectionContentEnd = at;
    while (at < s.size()) {
        size_t lineEnd = s.find_first_of("\r\n", at);
        if (lineEnd == std::string::npos) lineEnd = s.size();
        const Range line = Trim(s, at, lineEnd);
        at = lineEnd + 1;
        if (line.begin == line.end) continue;
        if (s[line.begin] == '[') {
            const size_t close = s.rfind(']', line.end - 1);
            if (close != std::string::npos && close > line.begin) {
                if (inSection) return found;
                inSection = SameName(s, Trim(s, line.begin + 1, close), section);
                if (inSection) found.sectionFound = true, found.sectionContentEnd = lineEnd;
                continue;
            }
        }
        if (!inSection) continue;
        // After the whole line, blanks and all: a line not edited stays whole.
        found.sectionContentEnd = lineEnd;
        size_t equals = s.find('=', line.begin);
        if (equals >= line.end) equals = std::string::npos;
        if (!SameName(s, Trim(s, line.begin, equals == std::string::npos ? line.end : equals), key)) continue;
        found.value.found = true;
        found.value.hasEquals = equals != std::string::npos;
        if (found.value.hasEquals) {
            const Range value = Trim(s, equals + 1, line.end);
            found.value.begin = value.begin, found.value.end = value.end;
        } else {
            found.value.begin = found.value.end = line.end;
        }
        return found;
    }
    return found;
}

}  // namespace

ValueSpan FindProfileValue(const std::string& bytes, const std::string& section, const std::string& key) {
    return Find(bytes, section, key).value;
}

std::string SetProfileValue(const std::string& bytes, const std::string& section, const std::string& key,
                            const std::string& value) {
    const Lookup found = Find(bytes, section, key);
    std::string out = bytes;
    if (found.value.found) {
        const std::string text = found.value.hasEquals ? value : "=" + value;
        return out.replace(found.value.begin, found.value.end - found.value.begin, text);
    }
    const std::string lineEnd = CommonLineEnd(bytes);
    if (found.sectionFound) return out.insert(found.sectionContentEnd, lineEnd + key + "=" + value);
    if (!out.empty() && out.back() != '\n' && out.back() != '\r' && out != "\xEF\xBB\xBF") out += lineEnd;
    return out + "[" + section + "]" + lineEnd + key + "=" + value + lineEnd;
}

}  // namespace editor
