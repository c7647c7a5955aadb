// PNG files to and from txd::Texture pixels (8-bit RGBA, rows top to bottom), and the careful
// file writing that the tools share.
// Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "txd.h"

namespace txd {

// Any PNG colour type or bit depth, converted to 8-bit RGBA. Refuses files that are not PNG
// (by signature) and, before decoding any pixel, images wider or taller than `maxSide` (at
// most 65535). Leaves `out.name` empty.
bool LoadPng(const std::string& path, Texture& out, std::string& error, int maxSide = 0xFFFF);
// The same from a file's bytes; messages name the file `name`.
bool DecodePng(const std::vector<uint8_t>& bytes, const std::string& name, Texture& out, std::string& error,
               int maxSide = 0xFFFF);

// What saving does when `path` already exists.
enum class Existing {
    kOverwrite,  // write into it (through a symbolic link, if it is one)
    kRefuse,     // fail; never touches what is there, nor where a link points
    kReplace,    // write a new file beside it and rename it over the name: a link there is
                 // replaced, never followed
};

// Any file's bytes, with the same care for what is already at `path`.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes, Existing existing,
               std::string& error);

bool SavePng(const std::string& path, const Texture& t, std::string& error,
             Existing existing = Existing::kOverwrite);
bool SavePngRgba(const std::string& path, int width, int height, const uint8_t* rgba,
                 std::string& error, Existing existing = Existing::kOverwrite);

}  // namespace txd
