#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "png.h"

namespace {

const std::string kFont = PREVIEW_TEST_FONT;

struct Colour {
    int r, g, b;
};

preview::Image Solid(int width, int height, Colour c) {
    preview::Image image;
    image.width = width, image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = static_cast<uint8_t>(c.r), image.rgba[i + 1] = static_cast<uint8_t>(c.g);
        image.rgba[i + 2] = static_cast<uint8_t>(c.b), image.rgba[i + 3] = 255;
    }
    return image;
}

Colour At(const preview::Image& image, int x, int y) {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

void ExpectNear(Colour actual, Colour expected, int tolerance = 4) {
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

// Textures handed to the renderer in place of the simulated host's store.
class Textures {
public:
    void Add(uint32_t handle, int width, int height, std::vector<uint8_t> rgba) {
        sim::TexturePixels t;
        t.dictionary = "test", t.name = "t" + std::to_string(handle);
        t.width = static_cast<uint16_t>(width), t.height = static_cast<uint16_t>(height);
        t.rgba = std::move(rgba);
        store_[handle] = std::move(t);
    }
    preview::TextureLookup Lookup() const {
        return [this](uint32_t handle) -> const sim::TexturePixels* {
            auto it = store_.find(handle);
            return it == store_.end() ? nullptr : &it->second;
        };
    }

private:
    std::map<uint32_t, sim::TexturePixels> store_;
};

constexpr uint32_t kQuad = 0x0D000010;  // 2x2: red, green / blue, white
constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

Textures QuadTexture() {
    Textures t;
    t.Add(kQuad, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    return t;
}

sim::SpriteDraw Sprite(uint32_t handle, float left, float top, float right, float bottom, uint8_t alpha = 255) {
    return {handle, left, bottom, right, top, 255, 255, 255, alpha};
}

sim::DrawRecord Sprites(std::vector<sim::SpriteDraw> sprites) {
    sim::DrawRecord record;
    record.sprites = std::move(sprites);
    return record;
}

// The ammo text's font state at 1280x720: scale 0.4 x 0.8 times the screen factors.
sim::FontState AmmoFont(int orientation, int edge, uint32_t colour, uint32_t drop) {
    sim::FontState f{};
    f.scaleX = 0.4f * 1280.0f / 640.0f;
    f.scaleY = 0.8f * 720.0f / 448.0f;
    f.orientation = orientation;
    f.edge = edge;
    f.colour = colour;
    f.dropColour = drop;
    f.style = 3;
    return f;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // right and bottom exclusive
    bool Empty() const { return right < 0; }
};

template <typename Pred>
Box InkBox(const preview::Image& image, Pred inked) {
    Box box;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (inked(At(image, x, y))) {
                box.left = std::min(box.left, x), box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

bool Bright(Colour c) { return c.r > 96 || c.g > 96 || c.b > 96; }

// ---- Sprites -------------------------------------------------------------------

TEST(PreviewSprite, TextureLandsInItsRectangleWithItsColours) {
    const Textures textures = QuadTexture();
    preview::Image image = Solid(128, 140, kBlack);
    preview::DrawRecord(image, Sprites({Sprite(kQuad, 10, 20, 110, 120)}), kFont, textures.Lookup());

    // Texel centres fall at 35 and 85 across, 45 and 95 down. Pixels 34 and 85 (44 and 95)
    // have their centres half a pixel nearer the border, where clamped filtering reads one texel.
    struct Case {
        int x, y;
        Colour expected;
    } cases[] = {
        {34, 44, kRed},   {85, 44, kGreen},  {34, 95, kBlue},   {85, 95, kWhite},  // the four texels
        {10, 20, kRed},   {109, 119, kWhite},                                      // corners, inside
        {9, 70, kBlack},  {110, 70, kBlack}, {60, 19, kBlack},  {60, 120, kBlack}, // just outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
        ExpectNear(At(image, c.x, c.y), c.expected);
    }
}

TEST(PreviewSprite, FlippedRectangleFlipsTheImage) {
    const Textures textures = QuadTexture();
    struct Case {
        const char* name;
        float left, top, right, bottom;
        Colour topLeft, topRight, bottomLeft;
    } cases[] = {
        {"upright", 10, 20, 110, 120, kRed, kGreen, kBlue},
        {"mirrored left-right", 110, 20, 10, 120, kGreen, kRed, kWhite},
        {"upside down", 10, 120, 110, 20, kBlue, kWhite, kRed},
        {"both", 110, 120, 10, 20, kWhite, kBlue, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview::Image image = Solid(128, 140, kBlack);
        preview::DrawRecord(image, Sprites({Sprite(kQuad, c.left, c.top, c.right, c.bottom)}), kFont,
                            textures.Lookup());
        ExpectNear(At(image, 34, 44), c.topLeft);
        ExpectNear(At(image, 85, 44), c.topRight);
        ExpectNear(At(image, 34, 95), c.bottomLeft);
        ExpectNear(At(image, 9, 44), kBlack);
    }
}

TEST(PreviewSprite, AlphaBlendsOverTheBackground) {
    struct Case {
        const char* name;
        uint8_t texelAlpha, tintAlpha;
        Colour expected;
    } cases[] = {
        {"opaque", 255, 255, {255, 0, 0}},
        {"half-transparent texel", 128, 255, {178, 50, 50}},
        {"half-transparent tint", 255, 128, {178, 50, 50}},
        {"transparent texel", 0, 255, {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Textures textures;
        textures.Add(7, 1, 1, {255, 0, 0, c.texelAlpha});
        preview::Image image = Solid(40, 40, {100, 100, 100});
        preview::DrawRecord(image, Sprites({Sprite(7, 0, 0, 40, 40, c.tintAlpha)}), kFont, textures.Lookup());
        ExpectNear(At(image, 20, 20), c.expected, 2);
    }
}

TEST(PreviewSprite, TextureItCannotShowDrawsMagentaPlaceholder) {
    struct Case {
        const char* name;
        uint32_t handle;
    } cases[] = {
        {"unknown handle", 0x0D0000FF},
        {"pixels missing", 9},
    };
    Textures textures;
    textures.Add(9, 4, 4, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview::Image image = Solid(60, 60, kBlack);
        preview::DrawRecord(image, Sprites({Sprite(c.handle, 10, 10, 50, 50)}), kFont, textures.Lookup());
        ExpectNear(At(image, 30, 30), {255, 0, 255});
        ExpectNear(At(image, 5, 30), kBlack);
        ExpectNear(At(image, 55, 30), kBlack);
    }
}

// ---- Text ----------------------------------------------------------------------

sim::DrawRecord OneText(float x, float y, const std::string& text, const sim::FontState& font) {
    sim::DrawRecord record;
    record.texts.push_back({x, y, text, font});
    return record;
}

TEST(PreviewText, AlignsPerOrientationAndSitsBelowY) {
    const float x = 300, y = 60;
    struct Case {
        const char* name;
        int orientation;
    } cases[] = {{"centred", 0}, {"left", 1}, {"right", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::FontState font = AmmoFont(c.orientation, 0, 0xFFFFFFFF, 0xFF000000);
        preview::Image image = Solid(500, 160, kBlack);
        preview::DrawRecord(image, OneText(x, y, "1234", font), kFont);
        const Box ink = InkBox(image, Bright);
        ASSERT_FALSE(ink.Empty());
        switch (c.orientation) {
        case 2:
            EXPECT_LE(ink.right, x);
            EXPECT_GE(ink.right, x - 6);
            break;
        case 1:
            EXPECT_GE(ink.left, x);
            EXPECT_LE(ink.left, x + 6);
            break;
        default:
            EXPECT_NEAR((ink.left + ink.right) / 2.0, x, 4);
        }
        // Capitals (and digits) fill units 3 to 17 of the 20-unit glyph cell.
        EXPECT_NEAR(ink.top, y + 3 * font.scaleY, 2);
        EXPECT_NEAR(ink.bottom, y + 17 * font.scaleY, 2);
    }
}

TEST(PreviewText, WidthFollowsScaleX) {
    struct Case {
        const char* name;
        float widthFactor;
    } cases[] = {{"as the ammo", 1.0f}, {"twice as wide", 2.0f}, {"half as wide", 0.5f}};
    int reference = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FontState font = AmmoFont(1, 0, 0xFFFFFFFF, 0xFF000000);
        font.scaleX *= c.widthFactor;
        preview::Image image = Solid(600, 100, kBlack);
        preview::DrawRecord(image, OneText(10, 20, "1234", font), kFont);
        const Box ink = InkBox(image, Bright);
        ASSERT_FALSE(ink.Empty());
        if (!reference) reference = ink.right - ink.left;
        EXPECT_NEAR(ink.right - ink.left, reference * c.widthFactor, reference * 0.08);
    }
}

TEST(PreviewText, OutlineUsesDropColourOffsetByScreenFactors) {
    // Fill green, drop red: colour words hold red in the low byte.
    const uint32_t green = 0xFF00FF00, red = 0xFF0000FF;
    auto reddish = [](Colour c) { return c.r > 160 && c.g < 60 && c.b < 60; };
    auto greenish = [](Colour c) { return c.g > 160 && c.r < 60 && c.b < 60; };
    auto bluish = [](Colour c) { return c.b > 96; };
    struct Case {
        const char* name;
        int width, height, edge;
        int dx, dy;  // edge * width / 640, edge * height / 448, rounded
    } cases[] = {
        {"no edge", 640, 448, 0, 0, 0},
        {"edge 2 at 640x448", 640, 448, 2, 2, 2},
        {"edge 2 at 1280x720", 1280, 720, 2, 4, 3},
        {"edge 1 at 1920x1080", 1920, 1080, 1, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left-aligned, one character: the edge's extra advance does not move the glyph.
        const sim::DrawRecord plain = OneText(300, 100, "8", AmmoFont(1, 0, green, red));
        const sim::DrawRecord edged = OneText(300, 100, "8", AmmoFont(1, c.edge, green, red));
        preview::Image reference = Solid(c.width, c.height, kBlack);
        preview::Image image = Solid(c.width, c.height, kBlack);
        preview::DrawRecord(reference, plain, kFont);
        preview::DrawRecord(image, edged, kFont);
        const Box fill = InkBox(reference, greenish);
        const Box outline = InkBox(image, reddish);
        const Box filled = InkBox(image, greenish);
        ASSERT_FALSE(fill.Empty());
        ASSERT_FALSE(filled.Empty());
        EXPECT_TRUE(InkBox(image, bluish).Empty());
        // The fill is drawn over the outline, not under it.
        EXPECT_GE(filled.left, fill.left);
        EXPECT_LE(filled.right, fill.right);
        if (c.edge == 0) {
            EXPECT_TRUE(outline.Empty());
            continue;
        }
        ASSERT_FALSE(outline.Empty());
        EXPECT_EQ(outline.left, fill.left - c.dx);
        EXPECT_EQ(outline.right, fill.right + c.dx);
        EXPECT_EQ(outline.top, fill.top - c.dy);
        EXPECT_EQ(outline.bottom, fill.bottom + c.dy);
    }
}

TEST(PreviewText, OutlineHasNoGapsWithinTheEdgeOfTheFill) {
    // The outline is the fill's coverage grown by the edge: every pixel that close to a fully
    // covered fill pixel is inked. Copies of the text at eight offsets leave background showing
    // between a thin stroke and its copy, and inside the small holes of digits.
    const uint32_t green = 0xFF00FF00, red = 0xFF0000FF;
    struct Case {
        const char* name;
        int width, height, edge;
        int dx, dy;
    } cases[] = {
        {"edge 2 at 1280x720", 1280, 720, 2, 4, 3},
        {"edge 2 at 1920x1080", 1920, 1080, 2, 6, 5},
        {"edge 1 at 1280x720", 1280, 720, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview::Image image = Solid(c.width, c.height, kBlack);
        preview::DrawRecord(image, OneText(100, 100, "$1280 4:57", AmmoFont(1, c.edge, green, red)), kFont);
        int gaps = 0, filled = 0;
        for (int y = c.dy; y < c.height - c.dy; ++y)
            for (int x = c.dx; x < c.width - c.dx; ++x) {
                const Colour p = At(image, x, y);
                if (!(p.g > 230 && p.r < 25)) continue;
                ++filled;
                for (int j = -c.dy; j <= c.dy; ++j)
                    for (int i = -c.dx; i <= c.dx; ++i) {
                        if (i * i * c.dy * c.dy + j * j * c.dx * c.dx > c.dx * c.dx * c.dy * c.dy) continue;
                        const Colour q = At(image, x + i, y + j);
                        gaps += q.r + q.g < 220;
                    }
            }
        ASSERT_GT(filled, 100);
        EXPECT_EQ(gaps, 0) << "background shows inside the outline";
    }
}

TEST(PreviewText, MissingFontShowsMagentaWhereTheTextWouldBe) {
    preview::Image image = Solid(400, 120, kBlack);
    preview::DrawRecord(image, OneText(300, 30, "1234", AmmoFont(2, 2, 0xFFFFFFFF, 0xFF000000)),
                        "/nonexistent/font.ttf");
    const Box magenta = InkBox(image, [](Colour p) { return p.r > 200 && p.g < 60 && p.b > 200; });
    ASSERT_FALSE(magenta.Empty());
    EXPECT_LE(magenta.right, 300);
    EXPECT_GT(magenta.top, 30);
}

TEST(PreviewRecord, DrawsInTheOrderTheHostWasAsked) {
    Textures textures;
    textures.Add(5, 1, 1, {0, 0, 255, 255});
    struct Case {
        const char* name;
        std::vector<std::string> order;
        bool textVisible;
    } cases[] = {
        {"text, then a sprite over it", {"PrintString", "DrawSprite"}, false},
        {"sprite, then text over it", {"DrawSprite", "PrintString"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DrawRecord record = OneText(100, 20, "42", AmmoFont(1, 0, 0xFFFFFFFF, 0xFF000000));
        record.sprites.push_back(Sprite(5, 0, 0, 300, 100));
        for (const std::string& routine : c.order) record.calls.push_back({routine, {}, ""});
        record.calls.insert(record.calls.begin(), {"SetScale", {}, ""});
        preview::Image image = Solid(300, 100, kBlack);
        preview::DrawRecord(image, record, kFont, textures.Lookup());
        EXPECT_EQ(!InkBox(image, [](Colour p) { return p.r > 96; }).Empty(), c.textVisible);
    }
}

// The page judges what the HUD's texts cover from TextBox: it must hold every
// pixel the drawing paints, and not much more.
TEST(PreviewText, TextBoxHoldsEveryPixelTheTextPaints) {
    const uint32_t green = 0xFF00FF00, red = 0xFF0000FF;
    struct Case {
        const char* name;
        int width, height, orientation, edge;
        const char* text;
    } cases[] = {
        {"right, edged, at 1280x720", 1280, 720, 2, 2, "30-120"},
        {"left, plain, at 1280x720", 1280, 720, 1, 0, "$1250"},
        {"centred, edged, at 1920x1080", 1920, 1080, 0, 2, "-$40 ~w~4:57"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::FontState font = AmmoFont(c.orientation, c.edge, green, red);
        font.scaleX *= c.width / 1280.0f, font.scaleY *= c.height / 720.0f;
        const sim::DrawRecord record = OneText(c.width / 2.0f, 200, c.text, font);
        preview::Image image = Solid(c.width, c.height, kBlack);
        preview::DrawRecord(image, record, kFont);
        const Box ink = InkBox(image, [](Colour p) { return p.r + p.g + p.b > 0; });
        ASSERT_FALSE(ink.Empty());
        preview::PixelBox box{};
        ASSERT_TRUE(preview::TextBox(record.texts[0], kFont, c.width, c.height, box));
        EXPECT_LE(box.left, ink.left);
        EXPECT_LE(box.top, ink.top);
        EXPECT_GE(box.right, ink.right);
        EXPECT_GE(box.bottom, ink.bottom);
        EXPECT_GE(box.left, ink.left - 2);
        EXPECT_GE(box.top, ink.top - 2);
        EXPECT_LE(box.right, ink.right + 2);
        EXPECT_LE(box.bottom, ink.bottom + 2);
    }
    preview::PixelBox box{};
    EXPECT_FALSE(preview::TextBox(OneText(10, 10, "~w~", AmmoFont(2, 2, green, red)).texts[0], kFont, 1280, 720, box))
        << "a text that prints nothing covers nothing";
    EXPECT_FALSE(preview::TextBox(OneText(10, 10, "12", AmmoFont(2, 2, green, red)).texts[0], "/no/such/font.ttf", 1280,
                                  720, box));
}

// ---- Overlays and sheets -------------------------------------------------------------

TEST(PreviewOverlay, RingStripShowsTheFourQuartersInOrderAtTopLeft) {
    const Colour colours[4] = {kRed, kGreen, kBlue, {255, 255, 0}};
    Textures textures;
    const uint32_t handles[4] = {21, 22, 23, 24};
    for (int i = 0; i < 4; ++i)
        textures.Add(handles[i], 1, 1,
                     {static_cast<uint8_t>(colours[i].r), static_cast<uint8_t>(colours[i].g),
                      static_cast<uint8_t>(colours[i].b), 255});
    preview::Image image = preview::Blank(1280, 720);
    preview::DrawRingStrip(image, handles, kFont, 64, textures.Lookup());

    int previousRight = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "quarter " << i);
        const Box cell = InkBox(image, [&](Colour p) {
            return std::abs(p.r - colours[i].r) < 4 && std::abs(p.g - colours[i].g) < 4 &&
                   std::abs(p.b - colours[i].b) < 4;
        });
        ASSERT_FALSE(cell.Empty());
        EXPECT_EQ(cell.right - cell.left, 64);
        EXPECT_EQ(cell.bottom - cell.top, 64);
        EXPECT_GE(cell.left, previousRight);
        EXPECT_LT(cell.bottom, 720 / 2);
        EXPECT_LT(cell.right, 1280 / 2);
        previousRight = cell.right;
    }
}

// The caption and the strip go into a band of their own, so a frame never shows them over the
// game's picture (at 640x360 they covered the slide titles), and the whole strip fits.
TEST(PreviewOverlay, AnnotationsGoBelowTheGamePictureAndLeaveItUntouched) {
    Textures textures;
    const uint32_t handles[4] = {21, 22, 23, 24};
    for (uint32_t handle : handles) textures.Add(handle, 1, 1, {255, 0, 255, 255});
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{1280, 720}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        const preview::Image game = preview::Blank(width, height);
        const preview::Image out = preview::Annotated(game, "slide 1  (3.000 s)", handles, kFont, textures.Lookup());
        ASSERT_EQ(out.width, width);
        ASSERT_EQ(out.height, height + preview::kAnnotationBand);
        EXPECT_TRUE(std::equal(game.rgba.begin(), game.rgba.end(), out.rgba.begin())) << "the game's picture changed";
        preview::Image band;
        band.width = width;
        band.height = preview::kAnnotationBand;
        band.rgba.assign(out.rgba.begin() + game.rgba.size(), out.rgba.end());
        EXPECT_FALSE(InkBox(band, [](Colour p) { return p.r > 240 && p.g > 240 && p.b > 240; }).Empty())
            << "no caption";
        const Box strip = InkBox(band, [](Colour p) { return p.r > 250 && p.g < 8 && p.b > 250; });
        ASSERT_FALSE(strip.Empty());
        EXPECT_LT(strip.bottom, preview::kAnnotationBand - 20) << "the strip's labels are cut off";
    }
}

TEST(PreviewOverlay, CaptionStaysInTheTopLeftCorner) {
    const preview::Image blank = preview::Blank(1280, 720);
    preview::Image image = blank;
    preview::DrawCaption(image, "ammo_text  t=1.250 s", kFont);
    Box changed;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (std::memcmp(&image.rgba[(y * image.width + x) * 4], &blank.rgba[(y * image.width + x) * 4], 4)) {
                changed.left = std::min(changed.left, x), changed.top = std::min(changed.top, y);
                changed.right = std::max(changed.right, x + 1), changed.bottom = std::max(changed.bottom, y + 1);
            }
    ASSERT_FALSE(changed.Empty());
    EXPECT_EQ(changed.left, 0);
    EXPECT_EQ(changed.top, 0);
    EXPECT_LT(changed.bottom, 48);
    EXPECT_LT(changed.right, 1280 / 2);
    EXPECT_FALSE(InkBox(image, [](Colour p) { return p.r > 240 && p.g > 240 && p.b > 240; }).Empty());
}

TEST(PreviewSheet, SizeAndPlacementFollowFrameCount) {
    const int thumb = 80, thumbHeight = 56;  // 320x224 frames
    const int pad = preview::kSheetPadding, cell = thumbHeight + preview::kSheetCaptionHeight;
    struct Case {
        int frames, columns, expectColumns, expectRows;
    } cases[] = {{1, 4, 1, 1}, {4, 4, 4, 1}, {5, 4, 4, 2}, {8, 4, 4, 2}, {9, 4, 4, 3}, {3, 1, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames in " << c.columns << " columns");
        std::vector<std::pair<std::string, preview::Image>> frames;
        for (int i = 0; i < c.frames; ++i)
            frames.emplace_back("frame " + std::to_string(i), Solid(320, 224, {20 * i + 40, 200 - 10 * i, 90}));
        const preview::Image sheet = preview::ContactSheet(frames, c.columns, thumb, kFont);
        EXPECT_EQ(sheet.width, c.expectColumns * thumb + (c.expectColumns + 1) * pad);
        EXPECT_EQ(sheet.height, c.expectRows * cell + (c.expectRows + 1) * pad);
        ASSERT_EQ(sheet.rgba.size(), static_cast<size_t>(sheet.width) * sheet.height * 4);
        for (int i = 0; i < c.frames; ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            const int x = pad + (i % c.expectColumns) * (thumb + pad) + thumb / 2;
            const int y = pad + (i / c.expectColumns) * (cell + pad) + thumbHeight / 2;
            ExpectNear(At(sheet, x, y), {20 * i + 40, 200 - 10 * i, 90}, 1);
        }
    }
}

// Frames many or tall enough to make a sheet beyond any size a 32-bit process
// can hold: the sheet stays within its bounds, shows the frames that fit, and
// the preview is told beforehand how many that is.
TEST(PreviewSheet, StaysWithinItsBoundsAndSaysWhatItLeftOut) {
    const struct {
        int width, height, frames, columns, thumb, leftOut;
    } cases[] = {
        {64, 4320, 9, 1, 1000, 0},  // tall frames: thumbnails fit a square box
        {64, 64, 40, 1, 200, 0},      // many frames
        {64, 64, 5, 4, 100, 4395},    // frames the caller kept back
        {64, 4320, 1, 4, 100000, 0},  // a thumbnail wider than any sheet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.width << "x" << c.height);
        std::vector<std::pair<std::string, preview::Image>> frames;
        for (int i = 0; i < c.frames; ++i) frames.emplace_back("f", Solid(c.width, c.height, {200, 60, 60}));
        const int capacity = preview::SheetCapacity(c.width, c.height, c.columns, c.thumb);
        const preview::Image sheet = preview::ContactSheet(frames, c.columns, c.thumb, kFont, c.leftOut);
        ASSERT_GT(capacity, 0);
        EXPECT_LE(sheet.width, preview::kSheetMaxWidth);
        EXPECT_LE(sheet.height, preview::kSheetMaxHeight);
        ASSERT_EQ(sheet.rgba.size(), static_cast<size_t>(sheet.width) * sheet.height * 4);
        const int shown = std::min(c.frames, capacity);
        const int box = std::min(c.thumb, preview::kSheetMaxWidth - 2 * preview::kSheetPadding);
        const int thumbHeight = std::min(box, static_cast<int>(std::lround(static_cast<double>(c.height) * std::min(
                                                                             1.0 * box / c.width, 1.0 * box / c.height))));
        const int cell = thumbHeight + preview::kSheetCaptionHeight + preview::kSheetPadding;
        const int columns = std::min({c.columns, shown, (preview::kSheetMaxWidth - preview::kSheetPadding) / (box + preview::kSheetPadding)});
        const int rows = (shown + columns - 1) / columns;
        const bool note = shown < c.frames || c.leftOut > 0;
        EXPECT_EQ(sheet.height, rows * cell + preview::kSheetPadding + (note ? preview::kSheetCaptionHeight : 0));
        // The last frame shown is drawn; the note's band is below it.
        const int last = shown - 1;
        ExpectNear(At(sheet, preview::kSheetPadding + (last % columns) * (box + preview::kSheetPadding) + 2,
                      preview::kSheetPadding + (last / columns) * cell + thumbHeight / 2),
                   {200, 60, 60}, 1);
        // Light text in the band under the last row: the line saying how many are left out.
        bool text = false;
        for (int y = rows * cell + preview::kSheetPadding; y < sheet.height; ++y)
            for (int x = 0; x < sheet.width; ++x) {
                const Colour p = At(sheet, x, y);
                text = text || (p.r > 150 && p.g > 150 && p.b > 150);
            }
        EXPECT_EQ(text, note);
    }
}

TEST(PreviewPng, SavedFileHoldsThePixels) {
    preview::Image image = Solid(3, 2, {10, 20, 30});
    image.rgba[4 * 4 + 0] = 250;  // one pixel of the second row differs
    image.rgba[4 * 4 + 3] = 128;
    const std::string path =
        (std::filesystem::temp_directory_path() / ("preview_png_" + std::to_string(::getpid()) + ".png")).string();
    std::string error;
    ASSERT_TRUE(preview::SavePng(path, image, error)) << error;
    txd::Texture loaded;
    ASSERT_TRUE(txd::LoadPng(path, loaded, error)) << error;
    std::remove(path.c_str());
    EXPECT_EQ(loaded.width, 3);
    EXPECT_EQ(loaded.height, 2);
    EXPECT_EQ(loaded.rgba, image.rgba);

    preview::Image broken;
    broken.width = 4, broken.height = 4;
    EXPECT_FALSE(preview::SavePng(path, broken, error));
}

}  // namespace
