// A contact sheet of every generated texture, for looking the art over.
#include <algorithm>
#include <string>

#include "art.h"

namespace artgen {

namespace {

constexpr int kSheetWidth = 1480;  // ten ring quarters or five icons a row
constexpr int kPad = 20, kGap = 16;
constexpr int kLabelHeight = 18, kHeadingHeight = 30;
constexpr int kChecker = 8;
constexpr float kLabelSize = 12, kHeadingSize = 18;

// Small textures are shown enlarged so their edges can be judged.
int ZoomFor(const txd::Texture& t) { return std::max(t.width, t.height) <= 128 ? 2 : 1; }

struct Cell {
    const txd::Texture* texture;
    std::string label;
    int x, y, zoom;
    int height;  // shown height: the slides are shown at their on-screen aspect, not squeezed
};

int ShownHeight(const std::string& label, const txd::Texture& t, int zoom) {
    if (label == "about") return static_cast<int>(t.width * zoom / kAboutAspect + 0.5f);
    return t.height * zoom;
}

}  // namespace

txd::Texture MakeContactSheet(const std::vector<SheetEntry>& entries, const Fonts& fonts) {
    // Lay out first: the sheet's height depends on it.
    std::vector<Cell> cells;
    std::vector<std::pair<std::string, int>> headings;
    int y = kPad;
    for (const SheetEntry& e : entries) {
        headings.emplace_back(e.label, y);
        y += kHeadingHeight;
        int x = kPad, rowHeight = 0;
        for (const txd::Texture& t : e.dictionary->textures) {
            const int zoom = ZoomFor(t);
            const int shown = ShownHeight(e.label, t, zoom);
            const int w = t.width * zoom, h = shown + kLabelHeight;
            if (x > kPad && x + w > kSheetWidth - kPad) {
                x = kPad;
                y += rowHeight + kGap;
                rowHeight = 0;
            }
            cells.push_back({&t, e.label + "/" + t.name, x, y, zoom, shown});
            x += std::max(w, 110) + kGap;
            rowHeight = std::max(rowHeight, h);
        }
        y += rowHeight + kGap * 2;
    }

    // Composed in 8 bits: a float canvas of the whole sheet would be tens of megabytes.
    txd::Texture sheet;
    sheet.name = "sheet";
    sheet.width = static_cast<uint16_t>(kSheetWidth);
    sheet.height = static_cast<uint16_t>(y);
    sheet.rgba.resize(static_cast<size_t>(kSheetWidth) * y * 4);
    auto put = [&](int px, int py, Colour c) {
        if (px < 0 || py < 0 || px >= kSheetWidth || py >= y || c.a <= 0) return;
        uint8_t* o = &sheet.rgba[(static_cast<size_t>(py) * kSheetWidth + px) * 4];
        for (int k = 0; k < 3; ++k) {
            const float src = k == 0 ? c.r : k == 1 ? c.g : c.b;
            o[k] = static_cast<uint8_t>(src * 255 * c.a + o[k] * (1 - c.a) + 0.5f);
        }
        o[3] = 255;
    };
    for (int py = 0; py < y; ++py)
        for (int px = 0; px < kSheetWidth; ++px) {
            uint8_t* o = &sheet.rgba[(static_cast<size_t>(py) * kSheetWidth + px) * 4];
            o[0] = 214, o[1] = 217, o[2] = 222, o[3] = 255;
        }
    // Text is drawn on a small canvas of its own, then laid on the sheet.
    const Colour ink = Rgb(24, 26, 30);
    auto label = [&](const Font& font, const std::string& text, int x, int baseline, float size) {
        Canvas c(static_cast<int>(font.Width(text, size)) + 8, static_cast<int>(size * 1.6f));
        DrawText(c, font, text, {2, size * 1.2f}, size, ink);
        const int top = baseline - static_cast<int>(size * 1.2f);
        for (int py = 0; py < c.Height(); ++py)
            for (int px = 0; px < c.Width(); ++px) put(x - 2 + px, top + py, c.At(px, py));
    };
    for (const auto& [text, top] : headings)
        label(fonts.bold, text + ".txd", kPad, top + static_cast<int>(kHeadingSize) + 2, kHeadingSize);
    for (const Cell& c : cells) {
        const txd::Texture& t = *c.texture;
        for (int py = 0; py < c.height; ++py) {
            // Zoomed rows are repeated, so edges can be judged; stretched ones are blended.
            int r0 = py / c.zoom, r1 = r0;
            float w = 0;
            if (c.height != t.height * c.zoom) {
                const float at = std::clamp((py + 0.5f) * t.height / c.height - 0.5f, 0.f, t.height - 1.f);
                r0 = static_cast<int>(at), r1 = std::min(r0 + 1, t.height - 1), w = at - r0;
            }
            for (int px = 0; px < t.width * c.zoom; ++px) {
                put(c.x + px, c.y + py,
                    ((px / kChecker + py / kChecker) % 2) ? Rgb(112, 114, 120) : Rgb(168, 170, 176));
                const uint8_t* s0 = &t.rgba[(static_cast<size_t>(r0) * t.width + px / c.zoom) * 4];
                const uint8_t* s1 = &t.rgba[(static_cast<size_t>(r1) * t.width + px / c.zoom) * 4];
                put(c.x + px, c.y + py, Mix(Rgb(s0[0], s0[1], s0[2], s0[3]), Rgb(s1[0], s1[1], s1[2], s1[3]), w));
            }
        }
        label(fonts.regular, c.label, c.x, c.y + c.height + static_cast<int>(kLabelSize) + 1, kLabelSize);
    }
    return sheet;
}

}  // namespace artgen
