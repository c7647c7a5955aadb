// Whether a file opened in the layout editor is a layout at all.
#pragma once

#include <cstddef>
#include <string>

namespace editor {

// A layout is a small text file; the shipped one is a few kilobytes.
constexpr size_t kMaxLayoutBytes = 1u << 20;

// "" for a file the editor can open, else one line saying why it is not a
// layout: empty, too big, UTF-16, binary, or no Radar.ini key in [MAIN].
std::string CheckLayoutFile(const std::string& bytes);

}  // namespace editor
