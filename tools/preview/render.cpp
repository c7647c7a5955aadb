#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "png.h"

// File-local stb_truetype: another tool compiles its own copy, and static
// symbols keep the two from ever clashing in one link.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace preview {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

Rgba Unpack(uint32_t word) {  // the host's colour word: r in the low byte
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
            static_cast<uint8_t>(word >> 24)};
}

bool Valid(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
}

// Pixel loops stay in integers: under qemu-i386 every x87 instruction is emulated
// in software, and float per pixel made a frame take seconds.

// Non-premultiplied "over", as the game's alpha blending does it on an opaque back
// buffer. `coverage` (0..255) scales the colour's own alpha.
void Blend(Image& image, int x, int y, Rgba c, int coverage = 255) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    if (x < image.clipLeft || y < image.clipTop || x >= image.clipRight || y >= image.clipBottom) return;
    const int a = (c.a * coverage + 127) / 255;
    if (a <= 0) return;
    uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    const uint8_t src[3] = {c.r, c.g, c.b};
    if (p[3] == 255) {
        for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((src[i] * a + p[i] * (255 - a) + 127) / 255);
        return;
    }
    // A translucent destination: weights in 1/65025ths.
    const int keep = p[3] * (255 - a);
    const int out = a * 255 + keep;
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((src[i] * a * 255 + p[i] * keep + out / 2) / out);
    p[3] = static_cast<uint8_t>((out + 127) / 255);
}

void FillRect(Image& image, int x0, int y0, int x1, int y1, Rgba c) {
    x0 = std::max({x0, 0, image.clipLeft}), y0 = std::max({y0, 0, image.clipTop});
    x1 = std::min({x1, image.width, image.clipRight}), y1 = std::min({y1, image.height, image.clipBottom});
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Blend(image, x, y, c);
}

// Pixels whose centres lie in [lo, hi), clamped to [0, limit). Doubles: a
// degenerate rectangle from a faulty plug-in may hold huge values.
void CentreSpan(double lo, double hi, int limit, int& first, int& end) {
    const double f = std::clamp(std::ceil(lo - 0.5), 0.0, static_cast<double>(limit));
    const double e = std::clamp(std::ceil(hi - 0.5), 0.0, static_cast<double>(limit));
    first = static_cast<int>(f);
    end = static_cast<int>(e);
}

bool Usable(const sim::TexturePixels* t) {
    return t && t->width > 0 && t->height > 0 &&
           t->rgba.size() == static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4;
}

// Where one screen pixel samples along one texture axis: the lower texel and the
// weight (0..256) of the next.
struct Texel {
    int index, weight;
};

// `fraction`: the pixel centre's distance from the rectangle's start edge over its
// signed extent. Clamped at both borders, as the game's textures address with clamping.
Texel Locate(double fraction, int size) {
    const double f = std::clamp(fraction * size - 0.5, 0.0, size - 1.0);
    const int index = static_cast<int>(f);
    return {index, static_cast<int>(std::lround((f - index) * 256.0))};
}

// Bilinear filtering of non-premultiplied texels, as Direct3D samples them.
Rgba Sample(const sim::TexturePixels& t, Texel u, Texel v) {
    const int x1 = std::min(u.index + 1, t.width - 1), y1 = std::min(v.index + 1, t.height - 1);
    const uint8_t* p00 = &t.rgba[(static_cast<size_t>(v.index) * t.width + u.index) * 4];
    const uint8_t* p01 = &t.rgba[(static_cast<size_t>(v.index) * t.width + x1) * 4];
    const uint8_t* p10 = &t.rgba[(static_cast<size_t>(y1) * t.width + u.index) * 4];
    const uint8_t* p11 = &t.rgba[(static_cast<size_t>(y1) * t.width + x1) * 4];
    uint8_t out[4];
    for (int c = 0; c < 4; ++c) {
        const int top = p00[c] * (256 - u.weight) + p01[c] * u.weight;
        const int bottom = p10[c] * (256 - u.weight) + p11[c] * u.weight;
        out[c] = static_cast<uint8_t>((top * (256 - v.weight) + bottom * v.weight + 32768) >> 16);
    }
    return {out[0], out[1], out[2], out[3]};
}

void DrawPlaceholder(Image& image, int x0, int y0, int x1, int y1) {
    FillRect(image, x0, y0, x1, y1, {255, 0, 255, 255});
    // A dark rim, so a placeholder over a magenta-ish texture is still told apart.
    const Rgba rim{64, 0, 64, 255};
    FillRect(image, x0, y0, x1, std::min(y0 + 1, y1), rim);
    FillRect(image, x0, std::max(y1 - 1, y0), x1, y1, rim);
    FillRect(image, x0, y0, std::min(x0 + 1, x1), y1, rim);
    FillRect(image, std::max(x1 - 1, x0), y0, x1, y1, rim);
}

void DrawSprite(Image& image, const sim::SpriteDraw& s, const sim::TexturePixels* texture) {
    const double left = s.left, right = s.right, top = s.top, bottom = s.bottom;
    const double w = right - left, h = bottom - top;
    if (!(std::fabs(w) > 0.0) || !(std::fabs(h) > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return;
    int x0, x1, y0, y1;
    CentreSpan(std::min(left, right), std::max(left, right), image.width, x0, x1);
    CentreSpan(std::min(top, bottom), std::max(top, bottom), image.height, y0, y1);
    if (!Usable(texture)) {
        DrawPlaceholder(image, x0, y0, x1, y1);
        return;
    }
    // Each pixel's sample depends on the pixel alone: those the clip leaves out are not worked out.
    x0 = std::max(x0, image.clipLeft), x1 = std::min(x1, image.clipRight);
    y0 = std::max(y0, image.clipTop), y1 = std::min(y1, image.clipBottom);
    // Measured from the rectangle's own left and top, so a flipped rectangle flips the image.
    std::vector<Texel> across;
    for (int x = x0; x < x1; ++x) across.push_back(Locate((x + 0.5 - left) / w, texture->width));
    for (int y = y0; y < y1; ++y) {
        const Texel v = Locate((y + 0.5 - top) / h, texture->height);
        for (int x = x0; x < x1; ++x) {
            Rgba c = Sample(*texture, across[x - x0], v);
            c.r = static_cast<uint8_t>(c.r * s.r / 255), c.g = static_cast<uint8_t>(c.g * s.g / 255);
            c.b = static_cast<uint8_t>(c.b * s.b / 255), c.a = static_cast<uint8_t>(c.a * s.a / 255);
            Blend(image, x, y, c);
        }
    }
}

// ---- Text ----------------------------------------------------------------------

struct Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    float capUnits = 0;  // height of 'H' in font units
};

struct Glyph {
    int x0 = 0, y0 = 0, width = 0, height = 0;  // offset from pen and baseline
    std::vector<uint8_t> coverage;
};

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Font files and rasterised glyphs live for the whole process: a preview renders
// many frames at the same few sizes, and under emulation rasterising is the slow part.
class FontCache {
public:
    std::mutex mutex;

    const Face* Load(const std::string& path) {
        auto it = faces_.find(path);
        if (it != faces_.end()) return it->second.get();
        std::unique_ptr<Face> face = Read(path);
        return faces_.emplace(path, std::move(face)).first->second.get();  // a failure is kept too
    }

    const Glyph& Get(const Face* face, float sx, float sy, int codepoint) {
        const auto key = std::make_tuple(face, Bits(sx), Bits(sy), codepoint);
        auto it = glyphs_.find(key);
        if (it != glyphs_.end()) return it->second;
        Glyph g;
        int w = 0, h = 0, xo = 0, yo = 0;
        unsigned char* bitmap = stbtt_GetCodepointBitmap(&face->info, sx, sy, codepoint, &w, &h, &xo, &yo);
        if (bitmap && w > 0 && h > 0) {
            g.x0 = xo, g.y0 = yo, g.width = w, g.height = h;
            g.coverage.assign(bitmap, bitmap + static_cast<size_t>(w) * h);
        }
        if (bitmap) stbtt_FreeBitmap(bitmap, nullptr);
        return glyphs_.emplace(key, std::move(g)).first->second;
    }

private:
    static std::unique_ptr<Face> Read(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return nullptr;
        auto face = std::make_unique<Face>();
        unsigned char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) face->data.insert(face->data.end(), buffer, buffer + n);
        std::fclose(f);
        if (face->data.empty()) return nullptr;
        const int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
        if (offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) return nullptr;
        int x0, y0, x1, y1;
        if (!stbtt_GetCodepointBox(&face->info, 'H', &x0, &y0, &x1, &y1) || y1 <= y0) return nullptr;
        face->capUnits = static_cast<float>(y1 - y0);
        return face;
    }

    std::map<std::string, std::unique_ptr<Face>> faces_;
    std::map<std::tuple<const Face*, uint32_t, uint32_t, int>, Glyph> glyphs_;
};

FontCache& Fonts() {
    static FontCache cache;
    return cache;
}

// How one line of text is set, in the game's terms (see render.h).
struct TextLayout {
    float scaleX = 0, scaleY = 0;  // pixels per font unit
    int orientation = 1;           // 0 centred, 1 left, 2 right
    float extraAdvance = 0;        // pixels added after every character
    int outlineDx = 0, outlineDy = 0;
    Rgba fill{255, 255, 255, 255}, outline{0, 0, 0, 255};
};

// Byte string to codepoints, leaving out "~x~" tokens as the game prints nothing for them.
std::vector<int> Codepoints(const std::string& text) {
    std::vector<int> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~') {
            const size_t close = text.find('~', i + 1);
            if (close == std::string::npos) break;
            i = close;
            continue;
        }
        out.push_back(static_cast<unsigned char>(text[i]));
    }
    return out;
}

struct Placed {
    const Glyph* glyph;
    int x, y;  // top-left of its bitmap
};

// Returns the width the line advances by; `placed` gets each glyph's position
// relative to the pen start and the baseline.
float Lay(FontCache& cache, const Face* face, const std::vector<int>& codepoints, const TextLayout& layout,
          std::vector<Placed>& placed) {
    const float sy = 14.0f * layout.scaleY / face->capUnits;
    // The game's HUD font is narrow; DejaVu Bold is squeezed to about its widths,
    // so that texts the game keeps apart do not run together here.
    const float sx = 18.0f * layout.scaleX / face->capUnits;
    float pen = 0;
    int previous = 0;
    for (int cp : codepoints) {
        if (previous) pen += sx * stbtt_GetCodepointKernAdvance(&face->info, previous, cp);
        const Glyph& g = cache.Get(face, sx, sy, cp);
        if (!g.coverage.empty()) placed.push_back({&g, static_cast<int>(std::lround(pen)) + g.x0, g.y0});
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&face->info, cp, &advance, &bearing);
        pen += sx * advance + layout.extraAdvance;
        previous = cp;
    }
    return pen;
}

// Coverage grown by an ellipse of radii dx, dy pixels: each pixel takes the largest coverage
// within the ellipse around it, weighted by how much of the offset's pixel lies inside, so the
// outer edge stays smooth. The game's eight copies at the ellipse's corners cover the same
// ground around its thick glyphs; around thinner ones they would leave holes.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& mask, int width, int height, int dx, int dy) {
    struct Offset {
        int x, y, weight;  // weight 0..256
    };
    std::vector<Offset> offsets;
    const float rx = static_cast<float>(std::max(dx, 1)), ry = static_cast<float>(std::max(dy, 1));
    for (int j = -dy - 1; j <= dy + 1; ++j)
        for (int i = -dx - 1; i <= dx + 1; ++i) {
            const float length = std::sqrt(static_cast<float>(i * i + j * j));
            const float r = std::sqrt((i / rx) * (i / rx) + (j / ry) * (j / ry));
            // Pixels from the offset out to the ellipse along its ray; full weight on and inside it.
            const float inside = r > 0 ? length / r - length : 1.0f;
            const int weight = static_cast<int>(std::lround(std::clamp(1.0f + inside, 0.0f, 1.0f) * 256));
            if (weight > 0) offsets.push_back({i, j, weight});
        }
    std::vector<uint8_t> out(mask.size(), 0);
    for (const Offset& o : offsets)
        for (int y = std::max(0, o.y); y < std::min(height, height + o.y); ++y) {
            const uint8_t* from = &mask[static_cast<size_t>(y - o.y) * width];
            uint8_t* to = &out[static_cast<size_t>(y) * width];
            for (int x = std::max(0, o.x); x < std::min(width, width + o.x); ++x) {
                const int v = (from[x - o.x] * o.weight) >> 8;
                if (v > to[x]) to[x] = static_cast<uint8_t>(v);
            }
        }
    return out;
}

// Where a line's glyphs land: the pen's start and the baseline in pixels, and
// the box of the glyphs and their outline relative to them.
struct Extent {
    int penX = 0, baseline = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
};
Extent PlaceLine(FontCache& cache, const Face* face, const std::vector<int>& codepoints, float x, float y,
                 const TextLayout& layout, std::vector<Placed>& placed) {
    Extent e;
    const float width = Lay(cache, face, codepoints, layout, placed);
    if (placed.empty()) return e;
    const float start = layout.orientation == 2 ? x - width : layout.orientation == 0 ? x - width / 2 : x;
    e.penX = static_cast<int>(std::lround(start));
    e.baseline = static_cast<int>(std::lround(y + 17.0f * layout.scaleY));
    e.minX = placed[0].x, e.minY = placed[0].y, e.maxX = e.minX, e.maxY = e.minY;
    for (const Placed& p : placed) {
        e.minX = std::min(e.minX, p.x), e.minY = std::min(e.minY, p.y);
        e.maxX = std::max(e.maxX, p.x + p.glyph->width), e.maxY = std::max(e.maxY, p.y + p.glyph->height);
    }
    e.minX -= layout.outlineDx, e.maxX += layout.outlineDx, e.minY -= layout.outlineDy, e.maxY += layout.outlineDy;
    return e;
}

// `y` is the top of the game's 20-unit glyph cell; the baseline sits at unit 17.
void DrawText(Image& image, const std::string& fontFile, const std::string& text, float x, float y,
              const TextLayout& layout) {
    if (!(layout.scaleX > 0) || !(layout.scaleY > 0)) return;
    // Far off screen, nothing shows; beyond this, pixel positions would overflow an int.
    if (!(std::fabs(x) < 1e6f) || !(std::fabs(y) < 1e6f)) return;
    const std::vector<int> codepoints = Codepoints(text);
    if (codepoints.empty()) return;
    // A scale no screen can hold would rasterise glyphs of gigabytes: show the fault instead.
    if (layout.scaleY > 4096.0f / 14.0f || layout.scaleX > 4096.0f / 28.0f) {
        const int left = std::max(0, static_cast<int>(x) - 32), top = std::max(0, static_cast<int>(y));
        DrawPlaceholder(image, left, top, std::min(left + 64, image.width), std::min(top + 64, image.height));
        return;
    }

    FontCache& cache = Fonts();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const Face* face = cache.Load(fontFile);
    if (!face) {
        // No font: a magenta bar where the text would be, so the mistake shows.
        const float width = codepoints.size() * 20.0f * layout.scaleX;
        const float left = layout.orientation == 2 ? x - width : layout.orientation == 0 ? x - width / 2 : x;
        DrawPlaceholder(image, static_cast<int>(left), static_cast<int>(y + 3 * layout.scaleY),
                        static_cast<int>(left + width), static_cast<int>(y + 17 * layout.scaleY));
        return;
    }

    std::vector<Placed> placed;
    const Extent extent = PlaceLine(cache, face, codepoints, x, y, layout, placed);
    if (placed.empty()) return;
    const int minX = extent.minX, minY = extent.minY, penX = extent.penX, baseline = extent.baseline;
    const int dx = layout.outlineDx, dy = layout.outlineDy;
    const int mw = extent.maxX - minX, mh = extent.maxY - minY;

    // Coverage of the fill in one mask, so overlapping glyphs do not blend twice.
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * mh, 0);
    for (const Placed& p : placed) {
        const Glyph& g = *p.glyph;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                uint8_t& m = mask[static_cast<size_t>(p.y - minY + gy) * mw + (p.x - minX + gx)];
                m = std::max(m, g.coverage[static_cast<size_t>(gy) * g.width + gx]);
            }
    }
    auto maskAt = [&](int mx, int my) -> int {
        if (mx < 0 || my < 0 || mx >= mw || my >= mh) return 0;
        return mask[static_cast<size_t>(my) * mw + mx];
    };

    const int ox = penX + minX, oy = baseline + minY;
    if (dx || dy) {
        // The outline in the drop colour, under the fill.
        const std::vector<uint8_t> outline = Dilate(mask, mw, mh, dx, dy);
        for (int my = 0; my < mh; ++my)
            for (int mx = 0; mx < mw; ++mx) {
                const int edge = outline[static_cast<size_t>(my) * mw + mx];
                if (edge) Blend(image, ox + mx, oy + my, layout.outline, edge);
            }
    }
    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx) {
            const int fill = maskAt(mx, my);
            if (fill) Blend(image, ox + mx, oy + my, layout.fill, fill);
        }
}

float TextWidth(const std::string& fontFile, const std::string& text, const TextLayout& layout) {
    FontCache& cache = Fonts();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const Face* face = cache.Load(fontFile);
    if (!face) return 0;
    std::vector<Placed> placed;
    return Lay(cache, face, Codepoints(text), layout, placed);
}

// Our own labels: natural proportions, `capPixels` tall capitals whose top is at `capTop`.
TextLayout LabelLayout(float capPixels, int orientation, Rgba fill) {
    TextLayout l;
    l.scaleY = capPixels / 14.0f;
    l.scaleX = l.scaleY / 2.0f;
    l.orientation = orientation;
    l.outlineDx = l.outlineDy = 1;
    l.fill = fill;
    l.outline = {0, 0, 0, 200};
    return l;
}

void DrawLabel(Image& image, const std::string& fontFile, const std::string& text, float x, float capTop,
               const TextLayout& layout) {
    DrawText(image, fontFile, text, x, capTop - 3.0f * layout.scaleY, layout);
}

// The game's font settings of a text, on a screen of width x height.
TextLayout GameTextLayout(const sim::TextDraw& t, int width, int height) {
    TextLayout l;
    l.scaleX = t.font.scaleX;
    l.scaleY = t.font.scaleY;
    l.orientation = t.font.orientation;
    l.extraAdvance = t.font.edge * t.font.scaleX;
    if (t.font.edge != 0) {
        // Offsets in screen factors, at least a pixel so a thin edge still shows.
        const float e = static_cast<float>(std::abs(t.font.edge));
        l.outlineDx = std::max(1, static_cast<int>(std::lround(e * width / 640.0f)));
        l.outlineDy = std::max(1, static_cast<int>(std::lround(e * height / 448.0f)));
    }
    l.fill = Unpack(t.font.colour);
    l.outline = Unpack(t.font.dropColour);
    return l;
}

void DrawGameText(Image& image, const sim::TextDraw& t, const std::string& fontFile) {
    DrawText(image, fontFile, t.text, t.x, t.y, GameTextLayout(t, image.width, image.height));
}

void Checkerboard(Image& image, int x0, int y0, int size) {
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const uint8_t v = ((x / 8 + y / 8) % 2) ? 150 : 110;
            Blend(image, x0 + x, y0 + y, {v, v, v, 255});
        }
}

struct Tap {
    int source;
    uint32_t weight;  // in 1/4096ths of the output pixel
};

// For each output index, the source indices it covers and their share of it; the
// shares of one output sum to exactly 4096.
std::vector<std::vector<Tap>> AreaTaps(int from, int to) {
    std::vector<std::vector<Tap>> taps(to);
    const double k = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double lo = d * k, hi = (d + 1) * k;
        uint32_t given = 0;
        for (int s = static_cast<int>(lo); s < std::min(from, static_cast<int>(std::ceil(hi))); ++s) {
            const double share = (std::min(hi, s + 1.0) - std::max(lo, static_cast<double>(s))) / k;
            const auto w = static_cast<uint32_t>(std::lround(share * 4096.0));
            if (w) taps[d].push_back({s, w}), given += w;
        }
        if (taps[d].empty()) taps[d].push_back({std::min(static_cast<int>(lo), from - 1), 0});
        taps[d].back().weight += 4096 - given;
    }
    return taps;
}

// Area-averaged resampling for thumbnails, separable and alpha-weighted, so
// transparent pixels lend no colour.
Image Resize(const Image& src, int width, int height) {
    const auto across = AreaTaps(src.width, width), down = AreaTaps(src.height, height);
    // Per source row and output column: colour times alpha, and alpha, times 4096.
    std::vector<uint32_t> rows(static_cast<size_t>(src.height) * width * 4, 0);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* line = &src.rgba[static_cast<size_t>(y) * src.width * 4];
        uint32_t* out = &rows[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, out += 4)
            for (const Tap& t : across[x]) {
                const uint8_t* p = line + t.source * 4;
                const uint32_t a = p[3] * t.weight;
                out[0] += p[0] * a, out[1] += p[1] * a, out[2] += p[2] * a, out[3] += a;
            }
    }
    Image image;
    image.width = width, image.height = height;
    image.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    std::vector<uint64_t> sum(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        for (const Tap& t : down[y]) {
            const uint32_t* in = &rows[static_cast<size_t>(t.source) * width * 4];
            for (size_t i = 0; i < sum.size(); ++i) sum[i] += static_cast<uint64_t>(in[i]) * t.weight;
        }
        uint8_t* q = &image.rgba[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x, q += 4) {
            const uint64_t* c = &sum[static_cast<size_t>(x) * 4];
            if (c[3])
                for (int i = 0; i < 3; ++i) q[i] = static_cast<uint8_t>((c[i] + c[3] / 2) / c[3]);
            q[3] = static_cast<uint8_t>((c[3] + (1u << 23)) >> 24);
        }
    }
    return image;
}

}  // namespace

Image Blank(int width, int height) {
    Image image;
    if (width <= 0 || height <= 0) return image;
    image.width = width, image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const float t = height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f;
        const int base = static_cast<int>(std::lround(190.0f - 45.0f * t));
        for (int x = 0; x < width; ++x) {
            const uint8_t v = static_cast<uint8_t>((x % 64 == 0 || y % 64 == 0) ? base - 14 : base);
            uint8_t* p = &image.rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return image;
}

bool TextBox(const sim::TextDraw& text, const std::string& fontFile, int width, int height, PixelBox& box) {
    const TextLayout layout = GameTextLayout(text, width, height);
    if (!(layout.scaleX > 0) || !(layout.scaleY > 0)) return false;
    if (!(std::fabs(text.x) < 1e6f) || !(std::fabs(text.y) < 1e6f)) return false;
    if (layout.scaleY > 4096.0f / 14.0f || layout.scaleX > 4096.0f / 28.0f) return false;
    const std::vector<int> codepoints = Codepoints(text.text);
    if (codepoints.empty()) return false;
    FontCache& cache = Fonts();
    std::lock_guard<std::mutex> lock(cache.mutex);
    const Face* face = cache.Load(fontFile);
    if (!face) return false;
    std::vector<Placed> placed;
    const Extent e = PlaceLine(cache, face, codepoints, text.x, text.y, layout, placed);
    if (placed.empty()) return false;
    box = {static_cast<float>(e.penX + e.minX), static_cast<float>(e.baseline + e.minY),
           static_cast<float>(e.penX + e.maxX), static_cast<float>(e.baseline + e.maxY)};
    return true;
}

void DrawRecord(Image& image, const sim::DrawRecord& record, const std::string& fontFile,
                const TextureLookup& lookup) {
    if (!Valid(image)) return;
    size_t sprite = 0, text = 0;
    auto drawSprite = [&] {
        const sim::SpriteDraw& s = record.sprites[sprite++];
        DrawSprite(image, s, lookup ? lookup(s.handle) : nullptr);
    };
    auto drawText = [&] { DrawGameText(image, record.texts[text++], fontFile); };
    for (const sim::HostCall& call : record.calls) {
        if (call.routine == "DrawSprite" && sprite < record.sprites.size()) drawSprite();
        else if (call.routine == "PrintString" && text < record.texts.size()) drawText();
    }
    // Draws the calls did not account for (a record built by hand): sprites first.
    while (sprite < record.sprites.size()) drawSprite();
    while (text < record.texts.size()) drawText();
}

void DrawRingStrip(Image& image, const uint32_t handles[4], const std::string& fontFile, int cell,
                   const TextureLookup& lookup) {
    if (!Valid(image) || cell <= 0) return;
    static const char* const kNames[4] = {"health 1", "health 2", "armour 1", "armour 2"};
    const int margin = 8, gap = 6;
    const float capPixels = std::clamp(cell * 0.16f, 8.0f, 14.0f);
    const int captionHeight = static_cast<int>(std::ceil(capPixels)) + 8;
    const TextLayout caption = LabelLayout(capPixels, 0, {255, 255, 255, 255});
    // Small cells get slots as wide as their captions, so the captions never run together.
    float widest = 0;
    for (const char* name : kNames) widest = std::max(widest, TextWidth(fontFile, name, caption));
    const int slot = std::max(cell, static_cast<int>(std::ceil(widest)) + 4);
    const int panelWidth = 4 * slot + 5 * gap;
    const int panelHeight = cell + captionHeight + 2 * gap;
    // Top left, under the caption: the one corner the HUD leaves free (the radar
    // is bottom left, the phone bottom right, the weapon and money top right).
    const int panelLeft = margin, panelTop = margin + 32;
    FillRect(image, panelLeft, panelTop, panelLeft + panelWidth, panelTop + panelHeight, {0, 0, 0, 140});

    for (int i = 0; i < 4; ++i) {
        const int left = panelLeft + gap + i * (slot + gap) + (slot - cell) / 2, top = panelTop + gap;
        Checkerboard(image, left, top, cell);
        if (handles[i] == 0) {
            DrawLabel(image, fontFile, "none", left + cell / 2.0f, top + (cell - capPixels) / 2.0f, caption);
        } else {
            sim::SpriteDraw s{handles[i], static_cast<float>(left), static_cast<float>(top + cell),
                              static_cast<float>(left + cell), static_cast<float>(top), 255, 255, 255, 255};
            DrawSprite(image, s, lookup ? lookup(handles[i]) : nullptr);
        }
        DrawLabel(image, fontFile, kNames[i], left + cell / 2.0f, top + cell + 5.0f, caption);
    }
}

void DrawCaption(Image& image, const std::string& text, const std::string& fontFile) {
    if (!Valid(image) || text.empty()) return;
    const float capPixels = std::max(10.0f, image.height / 60.0f);
    const TextLayout layout = LabelLayout(capPixels, 1, {255, 255, 255, 255});
    const float width = TextWidth(fontFile, text, layout);
    const int pad = static_cast<int>(std::lround(capPixels * 0.5f));
    // A dark band behind it, readable over any frame.
    FillRect(image, 0, 0, static_cast<int>(std::ceil(width)) + 4 * pad, static_cast<int>(std::ceil(capPixels)) + 3 * pad,
             {0, 0, 0, 120});
    DrawLabel(image, fontFile, text, 2.0f * pad, 1.5f * pad, layout);
}

Image Annotated(const Image& game, const std::string& caption, const uint32_t ringQuarters[4],
                const std::string& fontFile, const TextureLookup& lookup) {
    if (!Valid(game)) return game;
    Image band;
    band.width = game.width;
    band.height = kAnnotationBand;
    band.rgba.assign(static_cast<size_t>(band.width) * band.height * 4, 0);
    for (size_t i = 3; i < band.rgba.size(); i += 4) band.rgba[i] = 255;
    FillRect(band, 0, 0, band.width, band.height, {24, 24, 28, 255});
    DrawCaption(band, caption, fontFile);
    DrawRingStrip(band, ringQuarters, fontFile, 64, lookup);
    Image out = game;
    out.height = game.height + band.height;
    out.rgba.insert(out.rgba.end(), band.rgba.begin(), band.rgba.end());
    return out;
}

namespace {

// A thumbnail's size: as wide as the box unless that makes it taller than the box.
void FitInBox(int width, int height, int boxWidth, int boxHeight, int& thumbWidth, int& thumbHeight) {
    const double scale = std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    thumbWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth);
    thumbHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight);
}

struct SheetGrid {
    int thumbWidth, columns, cellHeight, rows;  // rows: the most that fit
};

// Room is always kept for the line that counts left-out frames, so that how
// many frames fit does not depend on whether any are left out.
SheetGrid Grid(int columns, int thumbWidth, int thumbHeight) {
    SheetGrid grid;
    grid.thumbWidth = std::clamp(thumbWidth, 1, kSheetMaxWidth - 2 * kSheetPadding);
    const int widest = (kSheetMaxWidth - kSheetPadding) / (grid.thumbWidth + kSheetPadding);
    grid.columns = std::clamp(columns, 1, widest);
    grid.cellHeight = std::min(thumbHeight, grid.thumbWidth) + kSheetCaptionHeight;
    grid.rows = std::max(1, (kSheetMaxHeight - kSheetPadding - kSheetCaptionHeight) / (grid.cellHeight + kSheetPadding));
    return grid;
}

}  // namespace

Image Thumbnail(const Image& frame, int boxWidth, int boxHeight) {
    if (!Valid(frame) || boxWidth <= 0 || boxHeight <= 0) return {};
    int width, height;
    FitInBox(frame.width, frame.height, boxWidth, boxHeight, width, height);
    return Resize(frame, width, height);
}

int SheetCapacity(int frameWidth, int frameHeight, int columns, int thumbWidth) {
    if (frameWidth <= 0 || frameHeight <= 0) return 0;
    const int box = Grid(columns, thumbWidth, 1).thumbWidth;
    int width, height;
    FitInBox(frameWidth, frameHeight, box, box, width, height);
    const SheetGrid grid = Grid(columns, thumbWidth, height);
    return grid.columns * grid.rows;
}

Image ContactSheet(const std::vector<std::pair<std::string, Image>>& frames, int columns, int thumbWidth,
                   const std::string& fontFile, int leftOut) {
    const int box = Grid(columns, thumbWidth, 1).thumbWidth;
    int thumbHeight = 0;
    for (const auto& frame : frames) {
        if (!Valid(frame.second)) continue;
        int width, height;
        FitInBox(frame.second.width, frame.second.height, box, box, width, height);
        thumbHeight = std::max(thumbHeight, height);
    }
    const SheetGrid grid = Grid(columns, box, thumbHeight);
    const int count = static_cast<int>(std::min<size_t>(frames.size(), static_cast<size_t>(grid.columns) * grid.rows));
    leftOut = std::max(leftOut, 0) + static_cast<int>(frames.size() - count);
    const int cols = std::min(grid.columns, count);
    const int rows = cols ? (count + cols - 1) / cols : 0;

    Image sheet;
    sheet.width = cols * box + (cols + 1) * kSheetPadding;
    sheet.height = rows * grid.cellHeight + (rows + 1) * kSheetPadding + (leftOut ? kSheetCaptionHeight : 0);
    sheet.rgba.resize(static_cast<size_t>(sheet.width) * sheet.height * 4);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 40;
        sheet.rgba[i + 3] = 255;
    }

    const TextLayout caption = LabelLayout(11.0f, 1, {230, 230, 230, 255});
    for (int i = 0; i < count; ++i) {
        const int left = kSheetPadding + (i % cols) * (box + kSheetPadding);
        const int top = kSheetPadding + (i / cols) * (grid.cellHeight + kSheetPadding);
        const Image thumb = Thumbnail(frames[i].second, box, box);
        for (int y = 0; y < thumb.height; ++y)
            for (int x = 0; x < thumb.width; ++x) {
                const uint8_t* p = &thumb.rgba[(static_cast<size_t>(y) * thumb.width + x) * 4];
                Blend(sheet, left + x, top + y, {p[0], p[1], p[2], p[3]});
            }
        DrawLabel(sheet, fontFile, frames[i].first, static_cast<float>(left), top + thumbHeight + 5.0f, caption);
    }
    if (leftOut) {
        const std::string note = std::to_string(leftOut) + (leftOut == 1 ? " more frame is" : " more frames are") +
                                 " not on this sheet";
        DrawLabel(sheet, fontFile, note, static_cast<float>(kSheetPadding),
                  rows * (grid.cellHeight + kSheetPadding) + kSheetPadding + 5.0f, caption);
    }
    return sheet;
}

bool SavePng(const std::string& path, const Image& image, std::string& error) {
    if (!Valid(image)) {
        error = "image has no pixels or a pixel buffer of the wrong size";
        return false;
    }
    // A new file renamed over the name: a link there is replaced, never written through.
    return txd::SavePngRgba(path, image.width, image.height, image.rgba.data(), error, txd::Existing::kReplace);
}

}  // namespace preview
