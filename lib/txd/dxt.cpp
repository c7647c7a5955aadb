#include "dxt.h"

#include <algorithm>
#include <cstring>

#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

namespace txd {
namespace {

uint32_t BlockBytes(Format format) { return format == Format::kDxt1 ? 8 : 16; }

// 4x4 block at (bx, by); pixels beyond the image repeat its last column or row.
void GatherBlock(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t bx, uint32_t by,
                 uint8_t block[64]) {
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t sx = std::min(bx * 4 + x, width - 1);
            const uint32_t sy = std::min(by * 4 + y, height - 1);
            std::memcpy(block + (y * 4 + x) * 4, rgba + (size_t{sy} * width + sx) * 4, 4);
        }
}

// The colour of a fully transparent pixel is never seen, but it would pull the block's two
// colour end points towards it; give those pixels the mean of the visible ones instead.
void FillInvisibleColours(uint8_t block[64]) {
    unsigned sum[3] = {0, 0, 0}, visible = 0;
    for (int i = 0; i < 16; ++i)
        if (block[i * 4 + 3] != 0) {
            for (int c = 0; c < 3; ++c) sum[c] += block[i * 4 + c];
            ++visible;
        }
    if (visible == 0 || visible == 16) return;
    for (int i = 0; i < 16; ++i)
        if (block[i * 4 + 3] == 0)
            for (int c = 0; c < 3; ++c) block[i * 4 + c] = static_cast<uint8_t>(sum[c] / visible);
}

void Unpack565(uint16_t v, uint8_t out[4]) {
    const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
    out[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    out[1] = static_cast<uint8_t>(g << 2 | g >> 4);
    out[2] = static_cast<uint8_t>(b << 3 | b >> 2);
    out[3] = 0xFF;
}

// The colour half of a block: two 5:6:5 end points and 2-bit indices, row by row.
void DecodeColours(const uint8_t* b, bool threeColourMode, uint8_t out[64]) {
    const uint16_t c0 = static_cast<uint16_t>(b[0] | b[1] << 8);
    const uint16_t c1 = static_cast<uint16_t>(b[2] | b[3] << 8);
    uint8_t palette[4][4];
    Unpack565(c0, palette[0]);
    Unpack565(c1, palette[1]);
    for (int c = 0; c < 3; ++c) {
        const int a = palette[0][c], z = palette[1][c];
        if (c0 > c1 || !threeColourMode) {
            palette[2][c] = static_cast<uint8_t>((2 * a + z) / 3);
            palette[3][c] = static_cast<uint8_t>((a + 2 * z) / 3);
        } else {
            palette[2][c] = static_cast<uint8_t>((a + z) / 2);
            palette[3][c] = 0;
        }
    }
    palette[2][3] = 0xFF;
    palette[3][3] = (c0 > c1 || !threeColourMode) ? 0xFF : 0;
    const uint32_t indices = b[4] | b[5] << 8 | b[6] << 16 | static_cast<uint32_t>(b[7]) << 24;
    for (int i = 0; i < 16; ++i) std::memcpy(out + i * 4, palette[(indices >> (2 * i)) & 3], 4);
}

void DecodeInterpolatedAlpha(const uint8_t* b, uint8_t out[64]) {
    const int a0 = b[0], a1 = b[1];
    int alphas[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t{b[2 + i]} << (8 * i);
    for (int i = 0; i < 16; ++i) out[i * 4 + 3] = static_cast<uint8_t>(alphas[(bits >> (3 * i)) & 7]);
}

}  // namespace

uint64_t DxtLevelBytes(Format format, uint32_t width, uint32_t height) {
    return uint64_t{BlockBytes(format)} * ((uint64_t{width} + 3) / 4) * ((uint64_t{height} + 3) / 4);
}

void EncodeDxt(Format format, const uint8_t* rgba, uint32_t width, uint32_t height,
               std::vector<uint8_t>& out) {
    uint8_t block[64];
    uint8_t encoded[16];
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
            GatherBlock(rgba, width, height, bx, by, block);
            uint8_t* colour = encoded;
            if (format == Format::kDxt3) {
                // Explicit alpha: 4 bits per pixel, rounded, low nibble first.
                for (int i = 0; i < 8; ++i) {
                    const int lo = (block[(2 * i) * 4 + 3] * 15 + 127) / 255;
                    const int hi = (block[(2 * i + 1) * 4 + 3] * 15 + 127) / 255;
                    encoded[i] = static_cast<uint8_t>(lo | hi << 4);
                }
                colour += 8;
            }
            if (format != Format::kDxt1) FillInvisibleColours(block);
            if (format == Format::kDxt5) {
                stb_compress_dxt_block(encoded, block, 1, STB_DXT_HIGHQUAL);
            } else {
                // The colour half alone; stb wants a constant alpha there.
                for (int i = 0; i < 16; ++i) block[i * 4 + 3] = 0xFF;
                stb_compress_dxt_block(colour, block, 0, STB_DXT_HIGHQUAL);
            }
            out.insert(out.end(), encoded, encoded + BlockBytes(format));
        }
}

void DecodeDxt(Format format, const uint8_t* blocks, uint32_t width, uint32_t height,
               uint8_t* rgba) {
    uint8_t block[64];
    const uint32_t stride = BlockBytes(format);
    for (uint32_t by = 0; by < (height + 3) / 4; ++by)
        for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx, blocks += stride) {
            if (format == Format::kDxt1) {
                DecodeColours(blocks, true, block);
            } else {
                DecodeColours(blocks + 8, false, block);
                if (format == Format::kDxt3) {
                    for (int i = 0; i < 16; ++i) {
                        const int nibble = (blocks[i / 2] >> (4 * (i % 2))) & 0xF;
                        block[i * 4 + 3] = static_cast<uint8_t>(nibble * 17);
                    }
                } else {
                    DecodeInterpolatedAlpha(blocks, block);
                }
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                    std::memcpy(rgba + ((size_t{by} * 4 + y) * width + bx * 4 + x) * 4,
                                block + (y * 4 + x) * 4, 4);
        }
}

}  // namespace txd
