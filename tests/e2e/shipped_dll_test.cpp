// The bytes a player installs: Veldrane.asi from the product build, mapped by
// the PE loader, with dist/Veldrane as its data folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "session.h"
#include "sim/shipped_dll.h"
#include "support/plugin_env.h"
#include "txd.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;

// Radar.ini as the plug-in must read it: key -> text of the value.
std::map<std::string, std::string> ShippedLayout() {
    std::map<std::string, std::string> values;
    std::ifstream in(std::string(DataFolder) + "/Radar.ini");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == ';' || line[0] == '[' || equals == std::string::npos) continue;
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

float CommaFloat(std::string text) {
    for (char& c : text) c = c == ',' ? '.' : c;
    return std::stof(text);
}

class ShippedDll : public ::testing::Test {
protected:
    void Load() {
        std::string error;
        ASSERT_TRUE(dll.Load(AsiPath, error)) << error;
    }
    sim::ShippedDll dll;
};

TEST_F(ShippedDll, AttachAppliesTheShippedLayoutAndWritesTheHooksIntoTheImage) {
    test::GameFolder game;
    for (const char* file : {"Main.ini", "Radar.ini"}) {
        std::ifstream in(std::string(DataFolder) + "/" + file);
        std::stringstream content;
        content << in.rdbuf();
        game.Write(std::string("Veldrane/") + file, content.str());
    }
    // The player's own copy of the game's HUD pictures.
    txd::Dictionary hud;
    hud.textures.push_back({"radardisc", 2, 2, std::vector<uint8_t>(16, 0x80)});
    std::string hudError;
    ASSERT_TRUE(txd::WriteFile(game.path() + "/Veldrane/hud.txd", hud, hudError)) << hudError;
    Load();
    ASSERT_TRUE(dll.Attach());

    // Float keys: each operand points at a cell inside the image holding the file's value.
    const std::map<std::string, std::string> layout = ShippedLayout();
    const struct {
        const char* key;
        uint32_t site;
    } floats[] = {{"Radar.Ring.Part1.X", 0x58A79B}, {"Radar.Ring.Part4.Y-Scale", 0x58A9D5},
                  {"Radar.Main.X", 0x5834D4},       {"Radar.Main.Y-scale", 0x5834F6},
                  {"Radar.RingPlane.Y", 0x58A499},  {"Radar.ZPosBar.Bar.Y", 0x58A71E}};
    for (const auto& f : floats) {
        SCOPED_TRACE(f.key);
        ASSERT_EQ(layout.count(f.key), 1u) << "the shipped Radar.ini lacks the key";
        EXPECT_TRUE(dll.image().Contains(sim::HostGet<uint32_t>(f.site)));
        EXPECT_EQ(test::OperandFloat(f.site), CommaFloat(layout.at(f.key)));
    }
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A4FF), std::stoi(layout.at("Radar.RingPlane.Color.Alpha")));
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A789), 0x96);
    EXPECT_EQ(test::OperandFloat(0x58F11F), 632.0f);
    EXPECT_EQ(test::OperandFloat(0x58DD0F), -500.0f);

    for (uint32_t site : {0x58AA2Au, 0x58EC28u, 0x58944Du, 0x58947Bu, 0x5BD765u}) {
        SCOPED_TRACE(site);
        EXPECT_EQ(sim::HostGet<uint8_t>(site), site == 0x5BD765 ? 0xE8 : 0xE9);
        EXPECT_TRUE(dll.image().Contains(sim::ShippedDll::BranchTarget(site)));
    }
    const auto path = reinterpret_cast<const char*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(0x5BA860)));
    EXPECT_TRUE(dll.image().Contains(sim::HostGet<uint32_t>(0x5BA860)));
    EXPECT_STREQ(path, "Veldrane\\hud.txd");
    EXPECT_EQ(sim::Threads().size(), 9u) << "the about thread, the seven workers and the watcher; the log has no thread";
    for (const sim::ThreadInfo& t : sim::Threads()) EXPECT_FALSE(t.started);

    sim::RunFor(1000);
    test::ScriptedPlayer::Present(true);
    sim::RunFor(3000);
    dll.Detach();
    EXPECT_EQ(sim::SuspendCalls().size(), 9u) << "seven workers, the running about thread and the watcher";
    for (const sim::SuspendCall& call : sim::SuspendCalls()) EXPECT_TRUE(call.valid);
}

TEST_F(ShippedDll, AnUnsupportedExecutableEndsTheProcessWithTheMessageAndNothingWritten) {
    test::GameFolder game(test::UsExecutableSize + 1);
    Load();
    EXPECT_FALSE(dll.Attach());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].caption, "[SA] Veldrane. ERROR !");
    EXPECT_TRUE(sim::ProtectCalls().empty());
    EXPECT_TRUE(sim::Threads().empty());
}

class Session : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        result = new session::Result(session::Run({AsiPath, DataFolder, 1280, 720}));
    }
    static const session::Moment& At(const std::string& label) {
        const session::Moment* m = result->Find(label);
        if (m == nullptr) throw std::runtime_error("no moment " + label);
        return *m;
    }
    static std::vector<uint32_t> Sprites(const std::string& label) {
        std::vector<uint32_t> handles;
        for (const sim::SpriteDraw& s : At(label).frame.draws.sprites) handles.push_back(s.handle);
        return handles;
    }
    static std::vector<std::string> Texts(const std::string& label) {
        std::vector<std::string> texts;
        for (const sim::TextDraw& t : At(label).frame.draws.texts) texts.push_back(t.text);
        return texts;
    }
    static uint32_t H(const std::string& name) { return session::Handle(*result, name); }
    static session::Result* result;
};
session::Result* Session::result = nullptr;

TEST_F(Session, RunsWithEveryContractHeldAndEveryTextureLoaded) {
    ASSERT_EQ(result->error, "");
    EXPECT_EQ(sim::TxdSlots().size(), 6u);
    EXPECT_EQ(result->handles.size(), 20u + 20 + 7 + 3 + 44 + 4);
    for (const auto& [name, handle] : result->handles) EXPECT_NE(handle, 0u) << name;
    for (const session::Moment& m : result->moments) {
        EXPECT_TRUE(m.frame.failures.empty()) << m.label << ": " << m.frame.failures.front();
        for (const sim::SpriteDraw& s : m.frame.draws.sprites) {
            EXPECT_NE(sim::TextureForHandle(s.handle), nullptr) << m.label << ": drew a handle that is no texture";
        }
    }
    EXPECT_TRUE(sim::Violations().empty());
}

TEST_F(Session, FramesShowWhatThePlayerWouldSee) {
    EXPECT_EQ(Sprites("no player"), (std::vector<uint32_t>{H("misc/ring")})) << "only the ring before a player";

    EXPECT_EQ(Sprites("player appears"),
              (std::vector<uint32_t>{H("wanted/w0"), H("misc/ring"), H("weapon/unarmed"), H("about/about1")}));

    const session::Moment& ring = At("ring shows health and armour");
    EXPECT_EQ(ring.ringQuarters[0], H("health/h10"));
    EXPECT_EQ(ring.ringQuarters[1], H("health/h10"));
    EXPECT_EQ(ring.ringQuarters[2], H("armour/h10"));
    EXPECT_EQ(ring.ringQuarters[3], H("armour/h0"));

    EXPECT_EQ(Sprites("hit").at(1), H("misc/ringh"));
    const session::Moment& after = At("after the hit");
    EXPECT_EQ(Sprites("after the hit").at(1), H("misc/ring"));
    EXPECT_EQ(after.ringQuarters[0], H("health/h9"));
    EXPECT_EQ(after.ringQuarters[1], H("health/h0"));
    EXPECT_EQ(after.ringQuarters[2], H("armour/h4"));
    EXPECT_EQ(after.ringQuarters[3], H("armour/h0"));

    EXPECT_EQ(Texts("money +250"), (std::vector<std::string>{"+$250"}));
    EXPECT_EQ(At("money +250").moneyOperands[0], 40.0f);
    EXPECT_EQ(Texts("money -50"), (std::vector<std::string>{"-$50"}));
    EXPECT_TRUE(Texts("money change over").empty());
    EXPECT_EQ(At("money change over").moneyOperands[0], -100.0f);

    EXPECT_EQ(Sprites("weapon m4").at(2), H("weapon/m4"));
    EXPECT_EQ(Texts("weapon m4"), (std::vector<std::string>{"120", "30"}));
    EXPECT_EQ(At("weapon m4").weaponOperands[0], 20.0f);
    EXPECT_EQ(Sprites("weapon icon timed out").at(2), H("weapon/dummy"));
    EXPECT_TRUE(Texts("weapon icon timed out").empty());
    EXPECT_EQ(At("weapon icon timed out").weaponOperands[0], -80.0f);

    EXPECT_EQ(Sprites("wanted 2").at(0), H("wanted/w2"));
    EXPECT_EQ(Sprites("wanted 2 flashing").at(0), H("wanted/w0"));

    const session::Moment& full = At("full HUD");
    EXPECT_EQ(full.fullHudOperands[0], 475.0f);
    EXPECT_EQ(full.fullHudOperands[1], 250.0f);
    EXPECT_EQ(full.fullHudOperands[2], 490.0f);
    EXPECT_EQ(full.fullHudOperands[3], 247.0f);
    EXPECT_EQ(full.moneyOperands[0], 475.0f);

    const std::vector<uint32_t> phone = Sprites("phone up");
    ASSERT_GE(phone.size(), 4u);
    EXPECT_EQ(phone[3], H("misc/phone"));
    EXPECT_EQ(Texts("phone up"), (std::vector<std::string>{"12:34"}));
    EXPECT_EQ(Sprites("phone gone").size(), 3u);
}

}  // namespace

namespace {

TEST(SessionScript, AWrongLineIsReportedWithItsNumberAndStopsTheSession) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 100\nfly away\n", "line 2: unknown command 'fly'"},
        {"# comment\n\nwait -5\n", "line 3: wait needs milliseconds"},
        {"key jump on\n", "line 1: key fullhud|phone|circle|l2|r2|triangle on|off"},
        {"weapon 31 40\n", "line 1: the weapon slot is 0 to 12"},
        {"frame\n", "line 1: frame needs a label"},
        // Trailing junk, in a number or as a word of its own.
        {"wait 500abc\n", "line 1: wait needs milliseconds, 0 to 3600000, not '500abc'"},
        {"frame a\nmoney 12junk\n", "line 2: money needs a 32-bit number"},
        {"wait 500 abc\n", "line 1: wait needs milliseconds, 0 to 3600000; 'abc' is one word too many"},
        {"health 45x\n", "line 1: health needs a number, not '45x'"},
        {"health nan\n", "line 1: health needs a number, not 'nan'"},
        {"maxima 100 100 100\n", "line 1: maxima needs two bytes"},
        {"player on off\n", "line 1: player on|off"},
        {"key phone on now\n", "line 1: key fullhud|phone|circle|l2|r2|triangle on|off"},
        {"ammo 1 2 3\n", "line 1: ammo needs one or two 32-bit numbers"},
        {"money 2147483648\n", "line 1: money needs a 32-bit number"},
        {"wait 3600000\nframe a\nwait 1\n", "line 3: the waits add up to more than 3600000 ms"},
        // Every line end counts: CR alone, CRLF, LF, and a mix.
        {"wait 1\rwait 2\rfly\r", "line 3: unknown command 'fly'"},
        {"wait 1\r\nwait 2\r\nfly\r\n", "line 3: unknown command 'fly'"},
        {"wait 1\r\n\rwait 2\n\nfly", "line 5: unknown command 'fly'"},
        // What is echoed is cut short and shows control characters escaped.
        {"fr\x1b[2Jame x\n", "line 1: unknown command 'fr\\x1B[2Jame'"},
        {"wait 1\tx\n", "line 1: wait needs milliseconds, 0 to 3600000; 'x' is one word too many"},
        // Where a session starts is its first command or nothing.
        {"start now\n", "line 1: start attach|defaults"},
        {"# first\nwait 10\nstart attach\n", "line 3: start comes first, before every other command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        session::Options options{AsiPath, DataFolder, 640, 448, c.script};
        const session::Result result = session::Run(options);
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
        EXPECT_TRUE(result.moments.empty());
    }
    // A long unknown command is not echoed in full.
    const std::string huge = "frame a\n" + std::string(1 << 20, 'z') + "\n";
    const session::ScriptCheck check = session::CheckScript(huge);
    EXPECT_EQ(check.error.rfind("line 2: unknown command 'zzz", 0), 0u) << check.error.substr(0, 80);
    EXPECT_LT(check.error.size(), 120u);
}

TEST(SessionScript, CountsFramesAndTakesCommentsAndBlanks) {
    const struct {
        const char* script;
        int frames;
    } cases[] = {
        {"", 15},  // the built-in session
        {"wait 10\n", 0},
        {"frame one\r\rframe two\r", 2},
        {"  wait  +10  # ten\n\tframe #1 of 2\nmoney -5\nhealth 45.5\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const session::ScriptCheck check = session::CheckScript(c.script);
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(check.frames, c.frames);
    }
}

// A script starts with a player in the game, maxima 100/100 and the money
// loaded: health alone fills the ring as far as it says, and the first money
// change shows.
TEST(SessionScript, StartsWithAPlayerAndFullMaxima) {
    session::Options options{AsiPath, DataFolder, 640, 448,
                             "health 45\narmour 100\nmoney 250\nwait 5500\nframe ring\n"};
    const session::Result result = session::Run(options);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.moments.size(), 1u);
    const session::Moment& ring = result.moments[0];
    // 45 of 100 is 9 twentieths: the first health quarter with 9, the second empty.
    EXPECT_EQ(ring.ringQuarters[0], session::Handle(result, "health/h9"));
    EXPECT_EQ(ring.ringQuarters[1], session::Handle(result, "health/h0"));
    EXPECT_EQ(ring.ringQuarters[2], session::Handle(result, "armour/h10"));
    EXPECT_EQ(ring.ringQuarters[3], session::Handle(result, "armour/h10"));
    bool shown = false;
    for (const sim::TextDraw& text : ring.frame.draws.texts) shown = shown || text.text.find("250") != std::string::npos;
    EXPECT_TRUE(shown) << "the first money change of a script is shown";
}

// The built-in session's text, saved as a script of the player's own (as the
// page saves one with an event put in), plays as the built-in session does:
// from the attach, with no player, not from the defaults 1.5 s later.
TEST(SessionScript, TheBuiltInSessionsTextPlaysAsTheBuiltInSession) {
    const session::Result text = session::Run({AsiPath, DataFolder, 640, 448, session::DefaultScript()});
    ASSERT_EQ(text.error, "");
    // Each frame at the game's start (300 ms after the attach) and the waits before it.
    std::vector<std::pair<std::string, uint64_t>> expected;
    uint64_t at = 300;
    std::istringstream lines(session::DefaultScript());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("wait ", 0) == 0) at += std::stoul(line.substr(5));
        if (line.rfind("frame ", 0) == 0) expected.emplace_back(line.substr(6), at);
    }
    ASSERT_EQ(text.moments.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(text.moments[i].label, expected[i].first);
        EXPECT_EQ(text.moments[i].timeMs, expected[i].second) << expected[i].first;
    }
    // No player yet: nothing of the player's HUD, only the radar's ring.
    EXPECT_EQ(text.moments[0].frame.draws.sprites.size(), 1u);
    EXPECT_TRUE(text.moments[0].frame.draws.texts.empty());
}

TEST(SessionScript, RunsAScriptOfItsOwn) {
    session::Options options{AsiPath, DataFolder, 640, 448,
                             "player on\nmaxima 100 100\nhealth 100\nweapon 24\nwait 2000\nframe eagle\n"
                             "wait 4000\nframe ring\n"};
    const session::Result result = session::Run(options);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.moments.size(), 2u);
    const std::vector<sim::SpriteDraw>& sprites = result.moments[0].frame.draws.sprites;
    ASSERT_GE(sprites.size(), 3u);
    EXPECT_EQ(sprites[2].handle, session::Handle(result, "weapon/desert_eagle"));
    EXPECT_EQ(result.moments[1].ringQuarters[0], session::Handle(result, "health/h10"));
}

}  // namespace

namespace {

float Through(uint32_t site) {
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
    return value;
}

// Beside a stand-in for each version of the widescreen fix, the shipped DLL names
// what it changed and its black ring keeps its margins around the radar that the
// host draws, scaled with it: each edge within one pixel.
TEST(ShippedDllBesideAWidescreenFix, LogsTheChangesAndKeepsTheBlackRingAroundTheRadar) {
    const struct {
        const char* version;
        float across, upDown;  // how the radar's drawn size changes
        const char* line;      // one the log must hold
    } cases[] = {
        {"old", 640.0f / (16.0f / 9.0f * 448.0f), 1.0f,
         "code 58A793: multiplier now points into WidescreenFix.asi: another plug-in scales the radar across by 0,8036"},
        {"new", 0.75f * 15.0f / 14.0f, 15.0f / 14.0f,
         "host 859520: shared factor changed: another plug-in scales all that uses it, Veldrane's sprites too, across by 0,75"},
    };
    for (const auto& c : cases) {
        for (const auto& size : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
            SCOPED_TRACE(std::string(c.version) + " at " + std::to_string(size.first) + "x" + std::to_string(size.second));
            sim::LayHostDefaults();  // the game as it starts: no other plug-in's changes from the case before
            char folder[] = "/tmp/veldrane-widescreen-XXXXXX";
            ASSERT_NE(mkdtemp(folder), nullptr);
            session::Options options;
            options.asiPath = AsiPath;
            options.dataFolder = DataFolder;
            options.width = size.first;
            options.height = size.second;
            options.gameFolder = folder;
            options.script = std::string("widescreen ") + c.version + "\nframe first\nwait 6000\nframe beside the fix\n";
            struct { float left, top, right, bottom; } radar{}, ring{};
            std::vector<sim::SpriteDraw> drawn;
            options.onMoment = [&](const session::Moment& moment) {
                if (moment.label != "beside the fix") return std::string();
                const float fx = size.first * Through(0x5834BC), fy = size.second * Through(0x5834EE);
                radar.left = Through(0x5834D4) * fx;
                radar.top = size.second - Through(0x583500) * fy;
                radar.right = radar.left + Through(0x5834C2) * fx;
                radar.bottom = radar.top + Through(0x5834F6) * fy;
                drawn = moment.frame.draws.sprites;
                return std::string();
            };
            const session::Result result = session::Run(options);
            ASSERT_EQ(result.error, "");
            bool ringDrawn = false;
            for (const sim::SpriteDraw& s : drawn) {
                if (s.handle != session::Handle(result, "misc/ring")) continue;
                ring = {s.left, s.top, s.right, s.bottom};
                ringDrawn = true;
            }
            ASSERT_TRUE(ringDrawn) << "no black ring drawn";
            const float px = size.first / 640.0f * c.across, py = size.second / 448.0f * c.upDown;
            EXPECT_NEAR(ring.left, radar.left - 18.0f * px, 1.0f);
            EXPECT_NEAR(ring.right, radar.right + 18.0f * px, 1.0f);
            EXPECT_NEAR(ring.top, radar.top - 15.25f * py, 1.0f);
            EXPECT_NEAR(ring.bottom, radar.bottom + 15.25f * py, 1.0f);

            std::ifstream in(std::string(folder) + "/Veldrane/Veldrane.log", std::ios::binary);
            std::stringstream log;
            log << in.rdbuf();
            EXPECT_NE(log.str().find(c.line), std::string::npos) << log.str();
            EXPECT_NE(log.str().find("black ring follows the radar"), std::string::npos) << log.str();
            std::filesystem::remove_all(folder);
        }
    }
}

}  // namespace
