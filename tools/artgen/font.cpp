/*
 * Loads TrueType files, then measures and rasterises UTF-8 text with them. Load must succeed
 * before the measuring and drawing calls, which all read the parsed font it leaves behind. Width
 * and Draw decode text and apply kerning and advances in the same way, so a measured width matches
 * where the drawn pen ends up. Draw alone works in pixels, through the mask's frame.
 */
#include "font.h"

#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace artgen {

namespace {

// Next code point of UTF-8 `s` from `i`; malformed bytes come out as U+FFFD.
int NextCodepoint(std::string_view s, size_t& i) {
    // The index moves past at least the lead byte on each call, so callers' loops end even on
    // malformed text.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i++);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || i + extra > s.size()) return 0xFFFD;
    // Keeps the lead byte's payload bits: C3 A9 has one extra byte, so C3 & 1F gives 3, and (3 <<
    // 6) | 29 gives U+00E9.
    int cp = c & (0x3F >> extra);
    for (; extra > 0; --extra) {
        // The offending byte is not consumed; the next call reads it as a new start.
        if ((b(i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(i++) & 0x3F);
    }
    return cp;
}

}  // namespace

// Defined here, where stbtt_fontinfo is complete, because unique_ptr needs the full type to delete
// it.
Font::Font() = default;
Font::~Font() = default;
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;

bool Font::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open font " + path;
        return false;
    }
    // The parsed info points into these bytes, so they must live as long as it does. Moving a Font
    // keeps the vector's heap buffer, and with it those pointers.
    data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    info_ = std::make_unique<stbtt_fontinfo>();
    const int offset = stbtt_GetFontOffsetForIndex(data_.data(), 0);
    if (offset < 0 || !stbtt_InitFont(info_.get(), data_.data(), offset)) {
        error = "not a TrueType font: " + path;
        info_.reset();
        return false;
    }
    // At 2048 units per em this is 1/2048, so an advance of 1024 units at size 16 is 8.
    emScale_ = stbtt_ScaleForMappingEmToPixels(info_.get(), 1.f);
    int x0, y0, x1, y1;
    capHeight_ = stbtt_GetCodepointBox(info_.get(), 'H', &x0, &y0, &x1, &y1) ? y1 * emScale_ : 0.73f;
    return true;
}

// Nothing is rounded or hinted, so the width grows in proportion to the size; the slides rely on
// that to shrink text to fit.
float Font::Width(std::string_view text, float size) const {
    float width = 0;
    int previous = 0;
    for (size_t i = 0; i < text.size();) {
        const int cp = NextCodepoint(text, i);
        int advance, bearing;
        stbtt_GetCodepointHMetrics(info_.get(), cp, &advance, &bearing);
        if (previous) width += stbtt_GetCodepointKernAdvance(info_.get(), previous, cp) * emScale_ * size;
        width += advance * emScale_ * size;
        previous = cp;
    }
    return width;
}

float Font::CapHeight(float size) const { return capHeight_ * size; }

void Font::Draw(Mask& mask, std::string_view text, Vec2 origin, float size) const {
    const Frame& f = mask.frame();
    const float scaleX = emScale_ * size * f.sx, scaleY = emScale_ * size * f.sy;
    float penX = origin.x * f.sx;
    const float baseY = origin.y * f.sy;
    // Floor, not a cast, keeps the fraction within 0 to 1 left of or above the mask too: -0.25
    // becomes pixel -1 plus 0.75.
    const int iy = static_cast<int>(std::floor(baseY));
    const float shiftY = baseY - iy;
    std::vector<unsigned char> glyph;
    int previous = 0;
    for (size_t i = 0; i < text.size();) {
        const int cp = NextCodepoint(text, i);
        if (previous) penX += stbtt_GetCodepointKernAdvance(info_.get(), previous, cp) * scaleX;
        previous = cp;
        const int ix = static_cast<int>(std::floor(penX));
        const float shiftX = penX - ix;
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(info_.get(), cp, scaleX, scaleY, shiftX, shiftY, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A space has an empty box: nothing to draw, but the pen still advances below.
        if (w > 0 && h > 0) {
            glyph.assign(static_cast<size_t>(w) * h, 0);
            stbtt_MakeCodepointBitmapSubpixel(info_.get(), glyph.data(), w, h, w, scaleX, scaleY, shiftX, shiftY, cp);
            for (int gy = 0; gy < h; ++gy) {
                for (int gx = 0; gx < w; ++gx) {
                    const int tx = ix + x0 + gx, ty = iy + y0 + gy;
                    if (!mask.Contains(tx, ty)) continue;
                    float& m = mask.At(tx, ty);
                    // The maximum, not a sum, so overlapping glyph boxes neither erase each other
                    // nor push coverage past 1.
                    m = std::max(m, glyph[static_cast<size_t>(gy) * w + gx] / 255.f);
                }
            }
        }
        int advance, bearing;
        stbtt_GetCodepointHMetrics(info_.get(), cp, &advance, &bearing);
        penX += advance * scaleX;
    }
}

bool LoadFonts(const std::string& dir, Fonts& out, std::string& error) {
    // An empty directory stays empty, so the names resolve against the working directory.
    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    return out.regular.Load(base + kRegularFontFile, error) && out.bold.Load(base + kBoldFontFile, error);
}

}  // namespace artgen
