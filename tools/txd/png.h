// PNG files to and from txd::Texture pixels (8-bit RGBA, rows top to bottom).
// Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "txd.h"

namespace txd {

// Any PNG colour type or bit depth, converted to 8-bit RGBA. Refuses files that are not PNG
// (by signature) and images wider or taller than 65535. Leaves `out.name` empty.
bool LoadPng(const std::string& path, Texture& out, std::string& error);

bool SavePng(const std::string& path, const Texture& t, std::string& error);
bool SavePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                 std::string& error);

}  // namespace txd
