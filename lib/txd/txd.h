// RenderWare texture dictionaries (.txd), the way gta_sa.exe 1.0 (RenderWare 3.6,
// Direct3D 9) loads them: uncompressed 32-bit textures and the block-compressed DXT1 and DXT3
// of the game's own dictionaries.
//
// Write produces one layout per texture: platform 9, a single level, raster type 4, an empty
// mask name and filter/addressing 0x3302 (linear filtering, clamp on U and V). Clamping keeps
// bilinear sampling at a sprite's border from pulling in texels of the opposite border. The
// alpha flag is set when any pixel is not fully opaque. Per format:
//   A8R8G8B8  raster format 0x0500 (8888), D3D format 21, depth 32, flags: alpha
//   DXT1      raster format 0x0200 (565),  D3D format 'DXT1', depth 16, flags: compressed
//   DXT3      raster format 0x0300 (4444), D3D format 'DXT3', depth 16, flags: compressed, alpha
//   DXT5      raster format 0x0300 (4444), D3D format 'DXT5', depth 16, flags: compressed, alpha
// The level's byte count is 4 per pixel, or 8 (DXT1) or 16 (DXT3, DXT5) per 4x4 block.
//
// Read decodes into RGBA every raster the game's Direct3D 9 reader takes: those four, and the
// uncompressed 1555, 565, 4444, 555, LUM8 and 888 (X8R8G8B8), each with the D3D format that
// comes with it, and 8-bit and 4-bit palettes of 8888 or 888 entries (one index a byte, or two
// for a 4-bit palette of depth 4, the left pixel in the high half). Those read as A8R8G8B8,
// the format Write then stores them in without loss. It is stricter than the game in keeping
// to the D3D format (A8R8G8B8 also with D3D format 0 and raster format 8888 and depth 32,
// as older writers leave it; DXT1, DXT3, DXT5 by their D3D format) and lenient about what
// does not change the pixels: the build number of the version stamp, filter and addressing,
// the mask name, the raster format and depth of a compressed texture, further mip levels
// (skipped) and the content of extension chunks (skipped).
//
// Paths are UTF-8. Textures in messages are counted from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace txd {

constexpr size_t kMaxNameLength = 31;  // name field is 32 bytes, NUL-terminated

// Largest side Write accepts. Direct3D 9 cards of the game's era report 2048 as their largest
// texture side (MaxTextureWidth/Height), and a HUD sprite gains nothing from more than a
// 1920-wide screen shows; a bigger texture would not load on such a card.
constexpr uint16_t kMaxSide = 2048;

enum class Format : uint8_t { kArgb8888, kDxt1, kDxt3, kDxt5 };

struct Texture {
    std::string name;
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> rgba;         // R,G,B,A per pixel, rows top to bottom
    Format format = Format::kArgb8888;  // how Write stores it; what Read found
    // Level 0 of a compressed texture as the file held it (Read fills it). Write stores these
    // bytes again instead of encoding anew when they decode to exactly `rgba` in `format`, so an
    // unchanged texture survives any number of round trips bit for bit.
    std::vector<uint8_t> stored;
};

struct Dictionary {
    std::vector<Texture> textures;
};

// "A8R8G8B8", "DXT1", "DXT3" or "DXT5".
const char* FormatName(Format f);

// The host's own choice for a texture: DXT1 when every pixel is opaque, DXT3 otherwise (its
// explicit 4-bit alpha keeps soft edges). Textures narrower or lower than one 4x4 block stay
// A8R8G8B8.
Format CompressedFormatFor(const Texture& t);

// "" when the texture can be written, else a message naming what is wrong.
std::string CheckTexture(const Texture& t);

// "" when `now` keeps the size of `old`, the texture of the same name it replaces; else the
// sentence that names the change and what it does: the host and the plug-in draw a HUD
// texture into a box of the layout's size whatever its pixels, so another size changes only
// its detail, and another shape stretches it to the box.
std::string SizeChange(const Texture& old, const Texture& now);

// True when `t.stored` holds level 0 in `t.format` and decodes to exactly `t.rgba`.
bool StoredMatches(const Texture& t);

// Replaces `out`. Fails (with `out` empty) on an invalid texture, a duplicated name or a
// dictionary too big for the format.
bool Write(const Dictionary& d, std::vector<uint8_t>& out, std::string& error);

// Replaces `out`; on failure `out` is empty and `error` says what is wrong and where.
// Never reads outside [data, data + size) and never allocates more pixel memory than nine
// times the input's size (the expansion of DXT1, and a copy of the compressed level).
bool Read(const uint8_t* data, size_t size, Dictionary& out, std::string& error);

bool ReadFile(const std::string& path, Dictionary& out, std::string& error);

// The whole file; on failure `error` says in plain words why (missing, a folder, no
// permission, a read error).
bool ReadBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes `bytes` over whatever is at `path` (through a symbolic link, if it is one);
// a file it could not write whole is removed.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
bool WriteFile(const std::string& path, const Dictionary& d, std::string& error);

// Exact, case-sensitive match; nullptr when absent.
const Texture* Find(const Dictionary& d, const std::string& name);

}  // namespace txd
