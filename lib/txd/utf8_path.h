// UTF-8 strings to and from std::filesystem paths, the same under C++17 and C++20 (where
// u8path is deprecated and u8string() returns std::u8string). On Windows this is what lets
// non-ASCII paths through: a narrow std::string there would be read in the ANSI code page.
#pragma once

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

}  // namespace txd
