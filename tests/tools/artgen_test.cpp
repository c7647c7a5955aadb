#include "artgen.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "texture_names.h"
#include "txd.h"

namespace {

namespace fs = std::filesystem;

// All six dictionaries, block-compressed like the game's own, within 2 MB: DXT3 keeps a byte
// per texel, so this catches a size raised by mistake or art left uncompressed.
constexpr uintmax_t kBudgetBytes = 2000000;

// Generated once per process, on first use, into a folder removed at exit.
struct Generated {
    fs::path dir;
    std::map<std::string, txd::Dictionary> byFile;

    Generated() {
        dir = fs::path(testing::TempDir()) / ("artgen_test_" + std::to_string(getpid()));
        fs::remove_all(dir);
        artgen::Options options;
        options.outDir = dir.string();
        std::string error;
        if (!artgen::Generate(options, error)) {
            ADD_FAILURE() << "generation failed: " << error;
            return;
        }
        for (const artgen::DictionaryNames& d : artgen::kDictionaries) {
            const std::string file(d.file);
            txd::Dictionary read;
            if (txd::ReadFile((dir / file).string(), read, error))
                byFile[file] = std::move(read);
            else
                ADD_FAILURE() << file << ": " << error;
        }
    }
    ~Generated() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Generated& Art() {
    static Generated generated;
    return generated;
}

const txd::Texture& Get(const std::string& file, const std::string& name) {
    static const txd::Texture missing;
    const auto it = Art().byFile.find(file);
    if (it == Art().byFile.end()) return missing;
    const txd::Texture* t = txd::Find(it->second, name);
    return t ? *t : missing;
}

struct Pixel {
    uint8_t r, g, b, a;
};
Pixel At(const txd::Texture& t, int x, int y) {
    const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Opaque enough and clearly tinted: a filled ring segment or a lit star, not an outline,
// not an empty segment and not a dim star.
bool Coloured(Pixel p) {
    const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
    return p.a >= 200 && hi - lo >= 80;
}

int CountColoured(const txd::Texture& t, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += Coloured(At(t, x, y));
    return n;
}
int CountColoured(const txd::Texture& t) { return CountColoured(t, 0, 0, t.width, t.height); }

bool PowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

TEST(Artgen, EveryDictionaryHoldsItsTexturesInOrder) {
    for (const artgen::DictionaryNames& d : artgen::kDictionaries) {
        SCOPED_TRACE(std::string(d.file));
        const auto it = Art().byFile.find(std::string(d.file));
        ASSERT_NE(it, Art().byFile.end());
        const std::vector<txd::Texture>& textures = it->second.textures;
        ASSERT_EQ(textures.size(), d.names.size());
        for (size_t i = 0; i < textures.size(); ++i) {
            const txd::Texture& t = textures[i];
            SCOPED_TRACE(t.name);
            EXPECT_EQ(t.name, d.names[i]);
            EXPECT_TRUE(PowerOfTwo(t.width) && PowerOfTwo(t.height)) << t.width << "x" << t.height;
            ASSERT_EQ(t.rgba.size(), size_t{4} * t.width * t.height);
            if (t.name == artgen::kDummyName) continue;
            bool visible = false;
            for (size_t a = 3; a < t.rgba.size() && !visible; a += 4) visible = t.rgba[a] >= 128;
            EXPECT_TRUE(visible) << "nothing drawn";
        }
    }
}

TEST(Artgen, DummyIsFullyTransparent) {
    const txd::Texture& dummy = Get("weapon.txd", std::string(artgen::kDummyName));
    ASSERT_FALSE(dummy.rgba.empty());
    for (size_t i = 3; i < dummy.rgba.size(); i += 4) ASSERT_EQ(dummy.rgba[i], 0) << "pixel " << i / 4;
}

TEST(Artgen, EveryWeaponIconIsADistinctSilhouette) {
    // A silhouette is mostly light tones inside a thin dark outline; a name badge is mostly
    // its dark plate (under a third light).
    std::vector<const txd::Texture*> seen;
    for (size_t slot = 0; slot < artgen::kWeaponIconCount; ++slot) {
        const std::string name(artgen::kWeaponNames[slot]);
        SCOPED_TRACE(name);
        const txd::Texture& t = Get("weapon.txd", name);
        ASSERT_FALSE(t.rgba.empty());
        EXPECT_GE(t.width, 128);
        EXPECT_GE(t.height, 64);
        int opaque = 0, light = 0;
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const Pixel p = At(t, x, y);
                if (p.a < 200) continue;
                ++opaque;
                light += std::max({p.r, p.g, p.b}) >= 120;
            }
        const double area = static_cast<double>(t.width) * t.height;
        EXPECT_GE(opaque, 0.08 * area) << "too little drawn to make out at the icon's size";
        EXPECT_LE(opaque, 0.6 * area) << "a block, not a silhouette";
        EXPECT_GE(light, 0.45 * opaque) << "mostly dark: looks like a badge, not a silhouette";
        for (const txd::Texture* other : seen) EXPECT_NE(t.rgba, other->rgba) << "same picture as " << other->name;
        seen.push_back(&t);
    }
}

TEST(Artgen, SlidesAreSharpOpaqueAndRoundOnAWideScreen) {
    // The status hook's box for a slide, with the host's sprite margin 4 and size factor 0.5:
    // 359 x 262.5 layout units; at 1920x1080 a unit is 3 x 2.41 pixels.
    const double screenW = 359 * 1920 / 640.0, screenH = 262.5 * 1080 / 448.0;
    for (std::string_view name : artgen::kAboutNames) {
        SCOPED_TRACE(std::string(name));
        const txd::Texture& t = Get("about.txd", std::string(name));
        ASSERT_FALSE(t.rgba.empty());
        // At least one texel per two screen pixels each way at 1920x1080.
        EXPECT_GE(t.width, screenW / 2);
        EXPECT_GE(t.height, screenH / 2);
        int translucent = 0;
        for (size_t i = 3; i < t.rgba.size(); i += 4) translucent += t.rgba[i] != 255;
        EXPECT_EQ(translucent, 0) << "a slide with alpha costs twice the bytes";
        // The page dot of the current slide, in the bottom eighth below the text (block
        // compression can lift light text above the threshold): round on screen once the
        // texture is stretched over the box.
        int left = t.width, right = -1, top = t.height, bottom = -1;
        for (int y = t.height * 7 / 8; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x) {
                const Pixel p = At(t, x, y);
                if (std::min({p.r, p.g, p.b}) < 245) continue;
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        ASSERT_GT(right, left);
        const double onScreenW = (right - left) * screenW / t.width, onScreenH = (bottom - top) * screenH / t.height;
        EXPECT_NEAR(onScreenW / onScreenH, 1.0, 0.12) << "the dot shows " << onScreenW << " x " << onScreenH << " pixels";
    }
}

TEST(Artgen, BlackRingIsOpaqueOnlyOnItsBand) {
    for (const char* name : {"ring", "ringh"}) {
        SCOPED_TRACE(name);
        const txd::Texture& t = Get("misc.txd", name);
        ASSERT_FALSE(t.rgba.empty());
        const int w = t.width, h = t.height;
        struct Probe {
            const char* where;
            float fx, fy;  // fraction of the size
            bool opaque;
        };
        // The band spans about 78% to 87% of the half size; 82% is its middle.
        const Probe probes[] = {
            {"centre", 0.5f, 0.5f, false},
            {"inside the band", 0.5f, 0.5f - 0.5f * 0.6f, false},
            {"top-left corner", 0, 0, false},
            {"top-right corner", 0.99f, 0, false},
            {"bottom-left corner", 0, 0.99f, false},
            {"bottom-right corner", 0.99f, 0.99f, false},
            {"band, top", 0.5f, 0.5f - 0.5f * 0.82f, true},
            {"band, bottom", 0.5f, 0.5f + 0.5f * 0.82f, true},
            {"band, left", 0.5f - 0.5f * 0.82f, 0.5f, true},
            {"band, right", 0.5f + 0.5f * 0.82f, 0.5f, true},
        };
        for (const Probe& p : probes) {
            SCOPED_TRACE(p.where);
            const uint8_t alpha = At(t, static_cast<int>(p.fx * w), static_cast<int>(p.fy * h)).a;
            if (p.opaque)
                EXPECT_GE(alpha, 200);
            else
                EXPECT_EQ(alpha, 0);
        }
    }
}

// Whether segment k (0 at the 9 o'clock end, 9 at 12 o'clock) of a ring quarter is filled:
// any coloured pixel on the ray through the segment's middle, across the outer quarter of the
// radius where the band lies. The ring's centre is the texture's bottom-right corner.
bool SegmentFilled(const txd::Texture& t, int k) {
    const double angle = (k + 0.5) * (3.14159265358979 / 2) / 10;
    for (double r = 0.72; r < 1.0; r += 0.01) {
        const int x = static_cast<int>(t.width * (1 - r * std::cos(angle)));
        const int y = static_cast<int>(t.height * (1 - r * std::sin(angle)));
        if (x >= 0 && y >= 0 && x < t.width && y < t.height && Coloured(At(t, x, y))) return true;
    }
    return false;
}

TEST(Artgen, RingQuartersFillFromTheEndsWhereTheirVitalGrows) {
    for (const char* file : {"health.txd", "armour.txd"}) {
        SCOPED_TRACE(file);
        const txd::Texture& none = Get(file, "h0");
        const txd::Texture& half = Get(file, "h5");
        const txd::Texture& full = Get(file, "h10");
        ASSERT_FALSE(none.rgba.empty() || half.rgba.empty() || full.rgba.empty());
        EXPECT_NE(none.rgba, full.rgba);
        EXPECT_LT(CountColoured(none), CountColoured(half));
        EXPECT_LT(CountColoured(half), CountColoured(full));

        // Upright, the picture is the radar's upper-left quarter: h1..h9 fill from its
        // 12 o'clock end, h11..h19 from its 9 o'clock end, where the game's mirrored
        // second quarter carries on from the full first one.
        for (int slot = 0; slot < 20; ++slot) {
            const std::string name = "h" + std::to_string(slot);
            SCOPED_TRACE(name);
            const txd::Texture& t = Get(file, name);
            ASSERT_FALSE(t.rgba.empty());
            for (int k = 0; k < 10; ++k) {
                const bool expected = slot <= 10 ? k >= 10 - slot : k < slot - 10;
                EXPECT_EQ(SegmentFilled(t, k), expected) << "segment " << k;
            }
        }
    }
}

TEST(Artgen, EachWantedLevelLightsOneMoreStar) {
    int previous = -1;
    for (std::string_view name : artgen::kWantedNames) {
        SCOPED_TRACE(std::string(name));
        const int lit = CountColoured(Get("wanted.txd", std::string(name)));
        EXPECT_GT(lit, previous);
        previous = lit;
    }
    EXPECT_EQ(CountColoured(Get("wanted.txd", "w0")), 0);
}

TEST(Artgen, DictionariesFitTheBudget) {
    uintmax_t total = 0;
    for (const artgen::DictionaryNames& d : artgen::kDictionaries) {
        std::error_code ec;
        total += fs::file_size(Art().dir / std::string(d.file), ec);
        ASSERT_FALSE(ec) << d.file;
    }
    EXPECT_LT(total, kBudgetBytes);
}

TEST(Artgen, MissingFontsAreReportedNotDrawnWithout) {
    const fs::path dir = fs::path(testing::TempDir()) / ("artgen_nofont_" + std::to_string(getpid()));
    artgen::Options options;
    options.outDir = dir.string();
    options.fontDir = (dir / "no-such-folder").string();
    std::string error;
    EXPECT_FALSE(artgen::Generate(options, error));
    EXPECT_NE(error.find("DejaVuSans"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "health.txd"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
