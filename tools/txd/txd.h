// RenderWare texture dictionaries (.txd) holding uncompressed 32-bit textures, the way
// gta_sa.exe 1.0 (RenderWare 3.6, Direct3D 9) loads them.
//
// Write produces one fixed layout per texture: platform 9, raster format 0x0500 (8888),
// D3D format 21 (A8R8G8B8), depth 32, a single level, raster type 4, an empty mask name and
// filter/addressing 0x3302 (linear filtering, clamp on U and V). Clamping keeps bilinear
// sampling at a sprite's border from pulling in texels of the opposite border. The alpha flag
// is set when any pixel is not fully opaque.
//
// Read is stricter than the game about pixel formats (only A8R8G8B8: D3D format 21, or D3D
// format 0 with raster format 8888 and depth 32) and lenient about what does not change the
// pixels: the build number of the version stamp, filter and addressing, the mask name,
// further mip levels (skipped) and the content of extension chunks (skipped).
//
// Paths are UTF-8. Textures in messages are counted from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace txd {

constexpr size_t kMaxNameLength = 31;  // name field is 32 bytes, NUL-terminated

struct Texture {
    std::string name;
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // R,G,B,A per pixel, rows top to bottom
};

struct Dictionary {
    std::vector<Texture> textures;
};

// "" when the texture can be written, else a message naming what is wrong.
std::string CheckTexture(const Texture& t);

// Replaces `out`. Fails (with `out` empty) on an invalid texture, a duplicated name or a
// dictionary too big for the format.
bool Write(const Dictionary& d, std::vector<uint8_t>& out, std::string& error);

// Replaces `out`; on failure `out` is empty and `error` says what is wrong and where.
// Never reads outside [data, data + size) and never allocates more than the input can hold.
bool Read(const uint8_t* data, size_t size, Dictionary& out, std::string& error);

bool ReadFile(const std::string& path, Dictionary& out, std::string& error);
bool WriteFile(const std::string& path, const Dictionary& d, std::string& error);

// Exact, case-sensitive match; nullptr when absent.
const Texture* Find(const Dictionary& d, const std::string& name);

}  // namespace txd
