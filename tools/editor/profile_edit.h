// Changing one value of a profile (INI) file in place, byte for byte: every
// other byte stays as it was - comments, blank lines, key order and spelling,
// unknown keys, each line's own end (CRLF, LF or CR alone) and a UTF-8 mark.
//
// The line changed is the one the profile functions read the key from: the
// first section of that name, the first line in it whose key matches without
// regard to case. A key they would not find is added at the end of that
// section (and the section at the end of the file, if it has none), with the
// line end the file uses most.
#pragma once

#include <string>

namespace editor {

// Where the profile functions find `key` in `section`: the byte range of its
// value (blanks around it excluded). found is false when they find no line for
// it; hasEquals is false when the line names the key without '=' (no value).
struct ValueSpan {
    bool found = false;
    bool hasEquals = false;
    size_t begin = 0, end = 0;
};
ValueSpan FindProfileValue(const std::string& bytes, const std::string& section, const std::string& key);

// The file with `key` in `section` set to `value`.
std::string SetProfileValue(const std::string& bytes, const std::string& section, const std::string& key,
                            const std::string& value);

}  // namespace editor
