// The page's C++ (tools/editor), built natively and called as the page's
// script calls it: re-skinning and saving dictionaries, their edited mark and
// what they lack, and the HUD state the studio draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "hud_studio.h"
#include "page_start.h"
#include "png.h"
#include "sim/host.h"
#include "sim/host_state.h"
#include "textures/textures.h"
#include "txd.h"
#include "workers/ring_slots.h"

namespace {

constexpr int Health = 0, Armour = 1, Misc = 3, Weapon = 4;

class PageCode : public testing::Test {
protected:
    void SetUp() override { root = page_native::StartPage(); }

    // A PNG file's bytes of width x height, each pixel `rgba`.
    std::vector<uint8_t> Png(int width, int height, std::vector<uint8_t> rgba) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        const std::string file = root + "/picture.png";
        std::string error;
        EXPECT_TRUE(txd::SavePngRgba(file, width, height, pixels.data(), error)) << error;
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(txd::ReadBytes(file, bytes, error)) << error;
        return bytes;
    }
    std::string Replace(int dictionary, int texture, const std::vector<uint8_t>& png, const char* name = "mine.png") {
        return StudioReplaceTexture(dictionary, texture, name, png.data(), static_cast<int>(png.size()));
    }
    std::vector<uint8_t> Saved(int dictionary) {
        int size = 0;
        const uint8_t* bytes = StudioSaveDictionary(dictionary, &size);
        return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{};
    }
    std::vector<uint8_t> Shipped(const char* file) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(txd::ReadBytes(std::string(VELDRANE_DATA_DIR) + "/" + file, bytes, error)) << error;
        return bytes;
    }
    // The dictionaries as the panel lists them.
    std::string Listed() { return StudioDictionaries(); }

    std::string root;
};

TEST_F(PageCode, AReplacedTextureIsSavedAsEditedWithItsNewPixels) {
    const std::vector<uint8_t> shipped = Shipped("misc.txd");
    txd::Dictionary before;
    std::string error;
    ASSERT_TRUE(txd::Read(shipped.data(), shipped.size(), before, error)) << error;
    const txd::Texture& ring = before.textures[0];
    ASSERT_EQ(Listed().find("\"edited\":true"), std::string::npos) << "nothing edited at the start";
    // The same size, other pixels: a change, saved as the txd tool builds it.
    ASSERT_EQ(Replace(Misc, 0, Png(ring.width, ring.height, {255, 0, 0, 255})), "");
    EXPECT_NE(Listed().find("{\"file\":\"misc.txd\",\"edited\":true"), std::string::npos)
        << "the panel does not mark misc.txd as changed: " << Listed();
    const std::vector<uint8_t> saved = Saved(Misc);
    ASSERT_NE(saved, shipped) << "Save gives back the dictionary as opened: the new ring is lost";
    txd::Dictionary after;
    ASSERT_TRUE(txd::Read(saved.data(), saved.size(), after, error)) << error;
    ASSERT_EQ(after.textures.size(), before.textures.size());
    const std::vector<uint8_t>& red = after.textures[0].rgba;
    EXPECT_TRUE(red[0] > 240 && red[1] < 16 && red[2] < 16) << "the saved ring is not the red picture";
    EXPECT_NE(red, ring.rgba) << "the saved ring still has the old pixels";
    // Stored as `veldrane-txd build` stores a new picture: opaque, so DXT1, not
    // the old ring's DXT3 as if nothing had changed.
    ASSERT_EQ(ring.format, txd::Format::kDxt3);
    EXPECT_EQ(after.textures[0].format, txd::Format::kDxt1) << "the new ring is stored in the old one's format";
    // The other textures keep their stored bytes.
    for (size_t t = 1; t < after.textures.size(); ++t) EXPECT_EQ(after.textures[t].stored, before.textures[t].stored);
    // The HUD draws the new ring at once.
    EXPECT_EQ(sim::TextureForHandle(RingTexture)->rgba, red);
}

TEST_F(PageCode, OpeningADictionaryClearsTheMarkAndSavesItsOwnBytes) {
    ASSERT_EQ(Replace(Misc, 0, Png(256, 256, {0, 0, 255, 255})), "");
    const std::vector<uint8_t> shipped = Shipped("misc.txd");
    ASSERT_STREQ(StudioOpenDictionary("MISC.TXD", shipped.data(), static_cast<int>(shipped.size())), "");
    EXPECT_EQ(Listed().find("\"edited\":true"), std::string::npos);
    EXPECT_EQ(Saved(Misc), shipped);
}

TEST_F(PageCode, ARefusedPictureChangesNothingAndSaysWhy) {
    const std::vector<uint8_t> shipped = Shipped("misc.txd");
    std::vector<uint8_t> giant = Png(1, 1, {0, 0, 0, 255});
    giant.resize(33);
    for (int at : {16, 20}) giant[at] = 0, giant[at + 1] = 1, giant[at + 2] = 0, giant[at + 3] = 0;
    std::vector<uint8_t> large = Png(4, 4, {0, 0, 0, 255});
    large.resize(16 * 1024 * 1024 + 200 * 1024);
    const struct {
        const char* name;
        std::vector<uint8_t> png;
        const char* says;
    } cases[] = {
        {"a header of 65536 x 65536", giant, "'big.png': 65536x65536 is too large (at most 2048 on each side)"},
        {"16.2 MB", large, "it is 16.2 MB, and a texture's PNG may be at most 16 MB"},
        {"not a power of two", Png(100, 64, {0, 0, 0, 255}), "not a power of two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string said = Replace(Misc, 0, c.png, "big.png");
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(said.find("/tmp"), std::string::npos) << said;
        EXPECT_EQ(Saved(Misc), shipped);
    }
}

TEST_F(PageCode, ADictionaryIsKnownByItsNameAsABrowserRenamesADownload) {
    const struct {
        const char* name;
        int index;
    } cases[] = {{"weapon.txd", Weapon}, {"WEAPON.TXD", Weapon}, {"weapon (1).txd", Weapon}, {"weapon(12).txd", Weapon},
                 {"misc (3).TXD", Misc},  {"weapon (x).txd", -1},    {"weapon ().txd", -1},    {"hud (1).txd", -1},
                 {"(1).txd", -1}};
    for (const auto& c : cases) EXPECT_EQ(StudioDictionaryIndex(c.name), c.index) << c.name;
}

TEST_F(PageCode, TheTexturesADictionaryLacksAreListed) {
    const std::vector<uint8_t> shipped = Shipped("misc.txd");
    txd::Dictionary misc;
    std::string error;
    ASSERT_TRUE(txd::Read(shipped.data(), shipped.size(), misc, error));
    misc.textures.erase(misc.textures.begin() + 2);  // the phone
    std::vector<uint8_t> lacking;
    ASSERT_TRUE(txd::Write(misc, lacking, error)) << error;
    ASSERT_STREQ(StudioOpenDictionary("misc.txd", lacking.data(), static_cast<int>(lacking.size())), "");
    const std::string listed = Listed();
    EXPECT_NE(listed.find("{\"file\":\"misc.txd\",\"edited\":false,\"lacks\":[\"phone\"]"), std::string::npos) << listed;
    EXPECT_NE(listed.find("{\"file\":\"wanted.txd\",\"edited\":false,\"lacks\":[]"), std::string::npos) << listed;
}

TEST_F(PageCode, TheRingShowsHealthOnItsHealthQuartersAndArmourOnItsArmourQuarters) {
    const struct {
        int health, armour;
    } cases[] = {{20, 0}, {0, 20}, {7, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.health) + " health, " + std::to_string(c.armour) + " armour");
        uint32_t quarters[4];
        studio::RingQuarters(c.health, c.armour, quarters);
        const RingSlots h = HealthRingSlots(c.health), a = ArmourRingSlots(c.armour);
        const int slots[4] = {h.first, h.second, a.first, a.second};
        for (int q = 0; q < 4; ++q) {
            const sim::TexturePixels* t = sim::TextureForHandle(quarters[q]);
            ASSERT_NE(t, nullptr);
            const bool health = q < 2;
            EXPECT_NE(t->dictionary.find(health ? "health.txd" : "armour.txd"), std::string::npos)
                << "quarter " << q << " is drawn from " << t->dictionary;
            EXPECT_EQ(t->name, DictionaryTextureName(health ? Health : Armour, slots[q])) << "quarter " << q;
        }
    }
}

TEST_F(PageCode, TheStateTheStudioDrawsIsTheOneAskedFor) {
    const struct {
        const char* name;
        int moneyChange;
        char sign;
    } cases[] = {{"the largest gain", 2147483647, '+'}, {"the largest loss", -2147483647, '-'}, {"a gain", 1250, '+'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StudioState(3, 0, 31, 30, 120, c.moneyChange, 0, 0, 0);
        EXPECT_EQ(MoneyDelta, c.moneyChange < 0 ? -c.moneyChange : c.moneyChange);
        EXPECT_EQ(sim::HostGet<char>(host::MoneyFormat), c.sign);
        EXPECT_EQ(CurrentWantedTexture, WantedTextures[3]) << "the wanted panel does not show 3 stars";
    }
    StudioState(0, 0, -1, 30, 120, 0, 0, 0, 1);
    EXPECT_EQ(CurrentRingTexture, RingHitTexture) << "hurt, the black ring does not flash";
    StudioState(0, 0, -1, 30, 120, 0, 0, 0, 0);
    EXPECT_EQ(CurrentRingTexture, RingTexture);
}

// The radar map as the player sees it beside each version of the widescreen
// fix: both take their factors from the screen's width over its height, so a
// 21:9 screen narrows it more than a 16:9 one, and 4:3 leaves the new version
// nothing to narrow. A size picked after the fix is followed, as the fix
// follows a change of resolution in the game.
TEST_F(PageCode, TheRadarIsSeenAsTheWidescreenFixDrawsItOnEveryScreenShape) {
    int size = 0;
    const char* shipped = EditorShippedLayout(&size);
    const std::string layout(shipped, static_cast<size_t>(size));
    ASSERT_STREQ(EditorOpen(layout.data(), size), "");
    const struct {
        int width, height;
    } screens[] = {{1920, 1080}, {2560, 1080}, {1366, 768}, {1680, 1050}, {1024, 768}, {1280, 1024}, {3000, 1000}};
    for (int fix : {0, 1, 2}) {
        for (bool fixFirst : {false, true}) {
            for (const auto& screen : screens) {
                const float aspect = static_cast<float>(screen.width) / static_cast<float>(screen.height);
                SCOPED_TRACE(std::string(fix == 0 ? "the game as it is" : fix == 1 ? "the old fix" : "the new fix") +
                             (fixFirst ? ", chosen before the size " : ", chosen at ") + std::to_string(screen.width) +
                             "x" + std::to_string(screen.height));
                EditorScreenFix(0);
                EditorBackground(fixFirst ? 1920 : screen.width, fixFirst ? 1080 : screen.height, nullptr);
                EditorScreenFix(fix);
                EditorBackground(screen.width, screen.height, nullptr);
                EditorState(0);
                const double* n = EditorNumbers();  // the radar map's 21 numbers first
                const double x = n[0], y = n[1], w = n[2], h = n[3];
                // Across: the old version 640 / (aspect x 448), the new one (4/3) / aspect
                // and the map's size times 15/14 through Veldrane's cells.
                const double across = fix == 0 ? 1.0 : fix == 1 ? 640.0 / (aspect * 448.0) : (4.0 / 3.0) / aspect;
                const double size = fix == 2 ? 15.0 / 14.0 : 1.0;
                const double seen[4] = {x * across, y, (x + w * size) * across, y - h * size};
                const char* edge[4] = {"left", "top", "right", "bottom"};
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(n[13 + k], seen[k], 0.01) << "the page shows the radar map's " << edge[k]
                                                          << " edge elsewhere than the fix puts it";
                }
                EXPECT_NEAR(n[17], across, 1e-4) << "a unit of Radar.Main.X moves the map by another distance";
            }
        }
    }
    EditorScreenFix(0);
}

}  // namespace
