// The page's C++ (tools/editor), built natively and called as the page's
// script calls it: re-skinning and saving dictionaries, their edited mark and
// what they lack, the HUD state the studio draws, and sessions: played on or
// again from the attach, their errors, and the one-click events put in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "hud_studio.h"
#include "script.h"
#include "session_play.h"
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

// ---- Sessions ---------------------------------------------------------------------------

// The page's screen drawn whole at 1280x720, as a hash of its pixels.
uint64_t Screen() {
    const uint8_t* rgba = EditorDraw(0, 0, 1280, 720);
    uint64_t hash = 14695981039346656037u;
    for (size_t i = 0; i < size_t{1280} * 720 * 4; ++i) hash = (hash ^ rgba[i]) * 1099511628211u;
    return hash;
}

class PageSession : public PageCode {
protected:
    void SetUp() override {
        PageCode::SetUp();
        int size = 0;
        const char* shipped = EditorShippedLayout(&size);
        const std::string layout(shipped, static_cast<size_t>(size));
        ASSERT_EQ(std::string(EditorOpen(layout.data(), size)), "");
        EditorBackground(1280, 720, nullptr);
    }
};

TEST_F(PageSession, AMomentPlayedOnToIsTheMomentPlayedAgainFromTheAttach) {
    const struct {
        const char* name;
        const char* script;
    } cases[] = {
        {"the built-in session", ""},
        {"a script of the player's own beside the new widescreen fix",
         "widescreen new\nframe first\nwait 4000\nhealth 30\nkey phone on\nwait 100\nkey phone off\nwait 1000\n"
         "frame phone\nwanted 2\nwait 5700\nframe second look\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::string(StudioSessionSet(c.script)), "");
        const studio::SessionTimes times = studio::SessionInfo();
        ASSERT_FALSE(times.frames.empty());
        // Each frame's moment, and moments inside the waits between.
        std::vector<uint64_t> moments = {0, 150};
        for (const studio::SessionFrame& f : times.frames) moments.insert(moments.end(), {f.atMs, f.atMs + 37});
        std::sort(moments.begin(), moments.end());
        // Played on as the page plays it, a frame of the screen at a time.
        std::vector<uint64_t> forward;
        double at = 0;
        StudioPlayTo(0);
        for (uint64_t moment : moments) {
            for (; at + 16.7 < static_cast<double>(moment); at += 16.7) StudioPlayTo(at);
            Screen();  // a redraw of the page's own between
            StudioPlayTo(static_cast<double>(moment));
            EXPECT_EQ(StudioPlayNow(), static_cast<double>(moment));
            forward.push_back(Screen());
        }
        // Each again from the attach, last first.
        for (size_t i = moments.size(); i-- > 0;) {
            StudioPlayTo(static_cast<double>(moments[i]));
            EXPECT_EQ(Screen(), forward[i]) << "the HUD " << moments[i]
                                            << " ms after the attach differs when dragged back to it";
        }
        // Not one picture throughout.
        EXPECT_GT(std::set<uint64_t>(forward.begin(), forward.end()).size(), moments.size() / 2);
    }
}

TEST_F(PageSession, AStateShownAfterASessionIsDrawnAsBeforeIt) {
    EditorGauge(14, 6);
    StudioState(3, 0, 31, 30, 120, 0, 1, 0, 0);
    const uint64_t before = Screen();
    ASSERT_EQ(std::string(StudioSessionSet("widescreen new\nhud off\nkey phone on\nwanted 5\nwait 8000\nframe a\n")), "");
    StudioPlayTo(9000);
    ASSERT_NE(Screen(), before);
    StudioState(3, 0, 31, 30, 120, 0, 1, 0, 0);
    EXPECT_EQ(Screen(), before) << "the session's widescreen fix, hidden HUD or ring stay in the state";
}

TEST_F(PageSession, AScriptWithAnErrorNamesItsLineAsThePreviewDoesAndTheSessionStays) {
    ASSERT_EQ(std::string(StudioSessionSet("wait 1000\nframe mine\n")), "");
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 100\nhealth lots\n", "line 2: health needs a number, not 'lots'"},
        {"# a comment\r\n\r\nmoney +50\r\n", "line 3: money takes the new total, not a change: write the amount the "
                                             "player then has (money 1000 after money 0 shows +1000), without a '+'"},
        {"frame a\nwait 3600001\n", "line 2: wait needs milliseconds, 0 to 3600000, not '3600001'"},
        {"jump\n", "line 1: unknown command 'jump'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(std::string(StudioSessionSet(c.script)), c.error);
        EXPECT_EQ(session::CheckScript(c.script).error, c.error) << "the preview reads it otherwise";
        EXPECT_EQ(std::string(StudioSessionInfo()), "{\"lengthMs\":2800,\"frames\":[{\"label\":\"mine\",\"atMs\":2800}]}")
            << "the session before did not stay";
    }
}

TEST_F(PageSession, AnEventGoesIntoTheScriptAtItsMoment) {
    // A script of the player's own starts 1800 ms after the attach.
    const struct {
        const char* name;
        const char* script;
        double atMs;
        const char* what;
        const char* edited;
    } cases[] = {
        {"a wait split in two", "health 50\nwait 1000\nframe a\n", 2300, "hurt",
         "health 50\nwait 500\nhealth 25\nwait 500\nframe a\n"},
        {"after the lines of its moment", "wait 1000\nframe a\nmoney 9\nwait 10\n", 2800, "money",
         "wait 1000\nframe a\nmoney 250\nmoney 9\nwait 10\n"},
        {"CRLF kept, a comment kept on its wait", "money 100\r\n  wait 1000 # a second\r\nframe a\r\n", 2050, "money",
         "money 100\r\n  wait 250 # a second\r\nmoney 350\r\n  wait 750\r\nframe a\r\n"},
        {"past the end, appended", "wait 1000\nframe a", 3800, "wanted+1", "wait 1000\nframe a\nwait 1000\nwanted 1\n"},
        {"wanted no lower than 0", "wanted 0\nwait 100\n", 1850, "wanted-1", "wanted 0\nwait 50\nwanted 0\nwait 50\n"},
        {"health no lower than 0", "health 10\nwait 100\n", 1900, "hurt", "health 10\nwait 100\nhealth 0\n"},
        {"health as a script writes it", "health 45.3\nwait 100\n", 1900, "hurt", "health 45.3\nwait 100\nhealth 20.3\n"},
        {"the next weapon with an icon, its ammo", "weapon 31\nammo 20 80\nwait 100\n", 1900, "weapon",
         "weapon 31\nammo 20 80\nwait 100\nweapon 32\nammo 20 80\n"},
        {"the phone key held for a tenth of a second", "wait 1000\nframe a\n", 2000, "phone",
         "wait 200\nkey phone on\nwait 100\nkey phone off\nwait 700\nframe a\n"},
        {"before the script starts, at its start", "health 90\nwait 100\n", 1000, "hurt", "health 75\nhealth 90\nwait 100\n"},
        {"a word that is no event", "wait 1000\n", 2000, "jump", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::string(StudioSessionSet(c.script)), "");
        EXPECT_EQ(std::string(StudioSessionEvent(c.atMs, c.what)), c.edited);
    }
    // The built-in session's text, with the event at its place in it.
    ASSERT_EQ(std::string(StudioSessionSet("")), "");
    const std::string edited = StudioSessionEvent(1000, "money");
    const std::string builtIn = session::DefaultScript();
    const size_t frame = builtIn.find("frame no player\n") + 16;
    EXPECT_EQ(edited, builtIn.substr(0, frame) + "money 250\n" + builtIn.substr(frame));
}

}  // namespace
