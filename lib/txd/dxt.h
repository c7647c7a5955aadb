// DXT1, DXT3 and DXT5 (S3TC) blocks to and from 8-bit RGBA, rows top to bottom. Blocks are
// 4x4 pixels, stored row by row; 8 bytes each for DXT1, 16 for DXT3 and DXT5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "txd.h"

namespace txd {

// Bytes of one level of `width` x `height` pixels in a block-compressed format (partial
// blocks count whole).
uint64_t DxtLevelBytes(Format format, uint32_t width, uint32_t height);

// Appends the blocks for `rgba` (width x height, both at least 4). DXT1 stores colour only;
// DXT3 adds 4 bits of alpha per pixel; DXT5 interpolated alpha. stb_dxt chooses the colours.
void EncodeDxt(Format format, const uint8_t* rgba, uint32_t width, uint32_t height,
               std::vector<uint8_t>& out);

// Decodes DxtLevelBytes(format, width, height) bytes at `blocks` into `rgba`, which must hold
// 4 * width * height bytes. DXT1's three-colour blocks give transparent black for index 3.
void DecodeDxt(Format format, const uint8_t* blocks, uint32_t width, uint32_t height,
               uint8_t* rgba);

}  // namespace txd
