// UTF-8 strings to and from std::filesystem paths, the same under C++17 and C++20 (where
// u8path is deprecated and u8string() returns std::u8string). On Windows this is what lets
// non-ASCII paths through: a narrow std::string there would be read in the ANSI code page.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace txd {

inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
#if defined(__cpp_char8_t)
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::u8path(utf8);
#endif
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const auto s = path.u8string();
    return std::string(s.begin(), s.end());
}

// Windows refuses a full path of more than 259 characters (MAX_PATH, 260 with its
// NUL) to a program that does not declare itself long-path aware. "" when
// `fullPath` (UTF-8, as GetFullPathName gives it), with `more` characters after
// it, fits; else what is wrong, naming `path` as the user gave it. Characters are
// counted as Windows counts them, in UTF-16 units.
inline std::string WindowsPathTooLong(const std::string& path, const std::string& fullPath, size_t more) {
    size_t length = more;
    for (unsigned char c : fullPath) {
        if ((c & 0xC0) != 0x80) ++length;  // a character starts here
        if ((c & 0xF8) == 0xF0) ++length;  // beyond U+FFFF: a surrogate pair
    }
    if (length <= 259) return "";
    return "'" + path + "' is too long a path for Windows: " +
           (more == 0 ? "" : "the files in it would have ") + std::to_string(length) +
           " characters, and 259 is the most; move it nearer the drive's root";
}

// The same for `path` on this system: the tools check first, so that they name
// the cause instead of a file "missing" half way. Elsewhere than Windows, any
// length opens.
inline std::string PathTooLong(const std::string& path, size_t more = 0) {
#if defined(_WIN32)
    if (path.empty()) return "";
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(PathFromUtf8(path), ec);
    return ec ? "" : WindowsPathTooLong(path, Utf8FromPath(full), more);
#else
    (void)path;
    (void)more;
    return "";
#endif
}

}  // namespace txd
