/*
 * Draws a line of text by collecting its glyph coverage in one mask and filling that mask once, so
 * each pixel is blended at most once even where glyphs overlap.
 */
#include <cmath>

#include "art.h"

namespace artgen {

void DrawText(Canvas& canvas, const Font& font, std::string_view text, Vec2 origin, float size, Colour colour,
              Align align) {
    const float width = font.Width(text, size);
    if (align != Align::Left) origin.x -= width * (align == Align::Centre ? 0.5f : 1.f);
    // A mask over only the pixels the glyphs can reach, not the whole canvas.
    const Frame& f = canvas.frame();
    const int pad = 2;
    // origin.y acts as the baseline: at size 12 the window reaches 13.2 units above it and 4.2
    // below.
    const PixelWindow window{static_cast<int>(std::floor((origin.x - size * 0.25f) * f.sx)) - pad,
                             static_cast<int>(std::floor((origin.y - size * 1.1f) * f.sy)) - pad,
                             static_cast<int>(std::ceil((origin.x + width + size * 0.25f) * f.sx)) + pad,
                             static_cast<int>(std::ceil((origin.y + size * 0.35f) * f.sy)) + pad};
    Mask mask(f, window);
    font.Draw(mask, text, origin, size);
    canvas.Fill(mask, colour);
}

}  // namespace artgen
