// Start-up as a new player meets it, against the shipped Veldrane.asi: a
// missing hud.txd, a locked dictionary, no gta_sa.exe, a decimal point, a lost
// Radar.ini, Radar.Move, and the log naming another plug-in's hook.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"
#include "txd.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;
const char* const OtherPluginPath = PE_FIXTURE_PATH;
const char* const OtherCopyPath = VELDRANE_OTHER_COPY_PATH;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The 42 layout sites: 30 float operands and 12 colour bytes.
struct LayoutSite {
    uint32_t site;
    uint32_t size;
    const char* key;
    char axis;  // 'X' or 'Y' for a position, 0 otherwise
};
constexpr LayoutSite LayoutSites[] = {
    {0x58A79B, 4, "Radar.Ring.Part1.X", 'X'}, {0x58A7C7, 4, "Radar.Ring.Part1.Y", 'Y'},
    {0x58A7E9, 4, "Radar.Ring.Part1.X-Scale", 0}, {0x58A801, 4, "Radar.Ring.Part1.Y-Scale", 0},
    {0x58A836, 4, "Radar.Ring.Part2.X", 'X'}, {0x58A868, 4, "Radar.Ring.Part2.Y", 'Y'},
    {0x58A840, 4, "Radar.Ring.Part2.X-Scale", 0}, {0x58A8AB, 4, "Radar.Ring.Part2.Y-Scale", 0},
    {0x58A8E9, 4, "Radar.Ring.Part3.X", 'X'}, {0x58A913, 4, "Radar.Ring.Part3.Y", 'Y'},
    {0x58A921, 4, "Radar.Ring.Part3.X-Scale", 0}, {0x58A943, 4, "Radar.Ring.Part3.Y-Scale", 0},
    {0x58A98A, 4, "Radar.Ring.Part4.X", 'X'}, {0x58A9C7, 4, "Radar.Ring.Part4.Y", 'Y'},
    {0x58A99D, 4, "Radar.Ring.Part4.X-Scale", 0}, {0x58A9D5, 4, "Radar.Ring.Part4.Y-Scale", 0},
    {0x5834D4, 4, "Radar.Main.X", 'X'}, {0x583500, 4, "Radar.Main.Y", 'Y'},
    {0x5834C2, 4, "Radar.Main.X-scale", 0}, {0x5834F6, 4, "Radar.Main.Y-scale", 0},
    {0x58A449, 4, "Radar.RingPlane.X-scale", 0}, {0x58A469, 4, "Radar.RingPlane.X", 'X'},
    {0x58A47D, 4, "Radar.RingPlane.Y-scale", 0}, {0x58A499, 4, "Radar.RingPlane.Y", 'Y'},
    {0x58A514, 1, "Radar.RingPlane.Color.Red", 0}, {0x58A50D, 1, "Radar.RingPlane.Color.Green", 0},
    {0x58A506, 1, "Radar.RingPlane.Color.Blue", 0}, {0x58A4FF, 1, "Radar.RingPlane.Color.Alpha", 0},
    {0x58A5F0, 4, "Radar.ZPosBar.BackTexture.X-scale", 0}, {0x58A5E2, 4, "Radar.ZPosBar.BackTexture.X", 'X'},
    {0x58A632, 4, "Radar.ZPosBar.BackTexture.Y-scale", 0}, {0x58A60E, 4, "Radar.ZPosBar.BackTexture.Y", 'Y'},
    {0x58A5DF, 1, "Radar.ZPosBar.BackTexture.Color.Red", 0}, {0x58A5D7, 1, "Radar.ZPosBar.BackTexture.Color.Green", 0},
    {0x58A5D5, 1, "Radar.ZPosBar.BackTexture.Color.Blue", 0}, {0x58A5D3, 1, "Radar.ZPosBar.BackTexture.Color.Alpha", 0},
    {0x58A6E6, 4, "Radar.ZPosBar.Bar.X", 'X'}, {0x58A71E, 4, "Radar.ZPosBar.Bar.Y", 'Y'},
    {0x58A753, 1, "Radar.ZPosBar.Bar.Color.Red", 0}, {0x58A74A, 1, "Radar.ZPosBar.Bar.Color.Green", 0},
    {0x58A741, 1, "Radar.ZPosBar.Bar.Color.Blue", 0}, {0x58A73C, 1, "Radar.ZPosBar.Bar.Color.Alpha", 0},
};

// A value of the shipped Radar.ini, read with its decimal comma.
float ShippedValue(const std::string& ini, const std::string& key) {
    const size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) throw std::runtime_error("the shipped Radar.ini lacks " + key);
    std::string value = ini.substr(at + key.size() + 2);
    value = value.substr(0, value.find_first_of("\r\n"));
    for (char& ch : value) ch = ch == ',' ? '.' : ch;
    return std::stof(value);
}

class StartupMends : public ::testing::Test {
protected:
    void SetUp() override { sim::MapHostImage(); }
    // A game folder with the shipped Main.ini and Radar.ini (Radar.ini replaced when given).
    void Install(const std::string* radarIni = nullptr) {
        game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
        game.Write("Veldrane/Radar.ini", radarIni ? *radarIni : ReadText(std::string(DataFolder) + "/Radar.ini"));
    }
    void LoadAndAttach() {
        std::string error;
        ASSERT_TRUE(dll.Load(AsiPath, error)) << error;
        ASSERT_TRUE(dll.Attach());
    }
    std::string Log() const { return ReadText(game.path() + "/Veldrane/Veldrane.log"); }
    test::GameFolder game;
    sim::ShippedDll dll;
};

TEST_F(StartupMends, WithoutHudTxdTheGameKeepsAndLoadsItsOwnHudDictionary) {
    Install();
    game.MakeDirectory("models");
    txd::Dictionary hud;
    hud.textures.push_back({"radardisc", 2, 2, std::vector<uint8_t>(16, 0x80)});
    std::string error;
    ASSERT_TRUE(txd::WriteFile(game.path() + "/models/hud.txd", hud, error)) << error;
    const uint32_t operand = sim::HostGet<uint32_t>(0x5BA860);
    LoadAndAttach();
    EXPECT_EQ(sim::HostGet<uint32_t>(0x5BA860), operand) << "the host's HUD dictionary path was replaced";
    std::string failure;
    ASSERT_TRUE(sim::LoadHostHudDictionary(&failure)) << failure;
    ASSERT_FALSE(sim::TxdSlots().empty());
    EXPECT_EQ(sim::TxdSlots().back().path, "MODELS\\HUD.TXD");
    EXPECT_NE(Log().find("dictionary Veldrane\\hud.txd missing: the game keeps its own HUD dictionary"), std::string::npos);
}

TEST_F(StartupMends, ALockedDictionaryIsSkipped) {
    Install();
    test::WritePluginDictionaries(game);
    sim::HoldFileWithoutSharing("Veldrane\\weapon.txd");
    LoadAndAttach();
    const sim::SiteRun load = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
    EXPECT_EQ(load.failure, "");
    std::vector<std::string> slots;
    for (const sim::TxdSlot& slot : sim::TxdSlots()) slots.push_back(slot.name);
    EXPECT_EQ(slots, (std::vector<std::string>{"nheal", "armor", "wnted", "rings", "about"}));
    sim::RunFor(1000);
    EXPECT_NE(Log().find("dictionary Veldrane\\weapon.txd cannot be opened (held by another program): skipped"),
              std::string::npos)
        << Log();
}

TEST_F(StartupMends, AMissingExecutableShowsTheMessageAndEndsTheProcess) {
    test::GameFolder noExecutable(0);
    std::string error;
    ASSERT_TRUE(dll.Load(AsiPath, error)) << error;
    EXPECT_FALSE(dll.Attach());
    EXPECT_TRUE(sim::ProcessEnded());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].caption, "[SA] Veldrane. ERROR !");
    EXPECT_NE(sim::MessageBoxes()[0].text.find("\r  C:\\GAME\r"), std::string::npos);
    EXPECT_NE(sim::MessageBoxes()[0].text.find("ChechExeVersion=0 in Veldrane\\Main.ini"), std::string::npos);
    EXPECT_TRUE(sim::ProtectCalls().empty());
    EXPECT_TRUE(sim::Threads().empty());
}

TEST_F(StartupMends, ADecimalPointReadsAsTheComma) {
    const std::string ini = "[MAIN]\nRadar.Main.X=40.6\nRadar.Main.Y=40,6\nRadar.Main.X-scale=1.5E1\n";
    Install(&ini);
    LoadAndAttach();
    EXPECT_EQ(test::Bits(test::OperandFloat(0x5834D4)), 0x42226666u);
    EXPECT_EQ(test::Bits(test::OperandFloat(0x583500)), 0x42226666u);
    EXPECT_EQ(test::OperandFloat(0x5834C2), 15.0f);
}

TEST_F(StartupMends, AMissingRadarIniLeavesAllFortyTwoLayoutSitesAsTheGameHasThem) {
    game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
    std::map<uint32_t, std::vector<uint8_t>> before;
    for (const LayoutSite& s : LayoutSites) before[s.site] = sim::HostBytes(s.site, s.size);
    ASSERT_EQ(before.size(), 42u);
    LoadAndAttach();
    for (const LayoutSite& s : LayoutSites) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(sim::HostBytes(s.site, s.size), before[s.site]) << "the game's element was changed";
    }
    EXPECT_EQ(test::OperandFloat(0x58F11F), 632.0f) << "the fixed patches still apply";
    EXPECT_NE(Log().find("Radar.ini missing, every key missing: C:\\GAME\\Veldrane\\Radar.ini"), std::string::npos);
}

TEST_F(StartupMends, RadarMoveMovesEveryElement) {
    const std::string shipped = ReadText(std::string(DataFolder) + "/Radar.ini");
    const struct {
        const char* name;
        const char* from;
        const char* to;
        float x, y;
    } cases[] = {
        {"right", "Radar.Move.X=0", "Radar.Move.X=25", 25.0f, 0.0f},
        {"down", "Radar.Move.Y=0", "Radar.Move.Y=-12.5", 0.0f, -12.5f},
    };
    // The shipped file's own values.
    std::map<uint32_t, float> shippedValues;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string moved = shipped;
        const size_t at = moved.find(c.from);
        ASSERT_NE(at, std::string::npos) << "the shipped Radar.ini lacks " << c.from;
        moved.replace(at, std::strlen(c.from), c.to);
        for (const LayoutSite& s : LayoutSites) {
            if (s.size == 4) shippedValues[s.site] = ShippedValue(shipped, s.key);
        }
        const float ringX = ShippedValue(shipped, "Radar.MainBlackRing.X");
        const float ringY = ShippedValue(shipped, "Radar.MainBlackRing.Y");
        const int bits = test::RunInChild([&] {
            test::GameFolder folder;
            folder.Write("Veldrane/Radar.ini", moved);
            test::WritePluginDictionaries(folder);
            sim::ShippedDll shippedDll;
            std::string error;
            if (!shippedDll.Load(AsiPath, error) || !shippedDll.Attach()) _exit(1);
            int status = 0;
            // The black ring, drawn by the plug-in itself: left and top edges at
            // X - 4 and 448 - Y - 4 on the simulated 640 x 448 screen.
            sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            sim::RunFor(6000);
            uint32_t ring = 0;
            for (const sim::TextureLookup& lookup : sim::TextureLookups()) ring = lookup.name == "ring" ? lookup.handle : ring;
            bool drawn = false;
            for (const sim::SpriteDraw& sprite : sim::DrawFrame().draws.sprites) {
                if (sprite.handle != ring || ring == 0) continue;
                drawn = true;
                if (std::fabs(sprite.left - (ringX + c.x - 4.0f)) > 1e-3f ||
                    std::fabs(sprite.top - (448.0f - ringY - c.y - 4.0f)) > 1e-3f) {
                    std::fprintf(stderr, "black ring at %g, %g\n", sprite.left, sprite.top);
                    status |= 4;
                }
            }
            if (!drawn) status |= 8;
            for (const LayoutSite& s : LayoutSites) {
                if (s.size != 4) continue;
                const float move = s.axis == 'X' ? c.x : s.axis == 'Y' ? c.y : 0.0f;
                if (test::OperandFloat(s.site) != shippedValues[s.site] + move) {
                    std::fprintf(stderr, "%s: %g, not %g\n", s.key, test::OperandFloat(s.site), shippedValues[s.site] + move);
                    status |= 2;
                }
            }
            return status;
        });
        ASSERT_GE(bits, 0) << "the case crashed";
        EXPECT_EQ(bits & 1, 0) << "the plug-in did not start";
        EXPECT_EQ(bits & 2, 0) << "not every element of the game's radar moved by exactly Radar.Move (see above)";
        EXPECT_EQ(bits & 4, 0) << "the black ring did not move by exactly Radar.Move (see above)";
        EXPECT_EQ(bits & 8, 0) << "the black ring was not drawn";
    }
}

TEST_F(StartupMends, TheLogNamesAnotherPluginHookingTheSamePlace) {
    Install();
    // Another plug-in, loaded first, has hooked the radar's drawing.
    sim::PeImage other;
    std::string error;
    ASSERT_TRUE(sim::LoadPe(OtherPluginPath, sim::ResolveWindowsImport, nullptr, other, error)) << error;
    const auto otherStart = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(other.base));
    sim::RegisterModule("C:\\GAME\\OtherHud.asi", otherStart, other.size);
    const uint32_t target = otherStart + 0x1000;
    uint8_t jump[5] = {0xE9};
    const uint32_t displacement = target - (0x58AA2A + 5);
    std::memcpy(jump + 1, &displacement, 4);
    sim::HostWrite(0x58AA2A, jump, 5);

    LoadAndAttach();
    const std::string log = Log();
    std::ostringstream expected;
    expected << "code 58AA2A: already jumps to " << std::hex << std::uppercase << std::setw(8) << std::setfill('0')
             << target << " in C:\\GAME\\OtherHud.asi: another plug-in hooks this place; Veldrane's hook is written over it\r\n";
    EXPECT_NE(log.find(expected.str()), std::string::npos) << log;
    EXPECT_TRUE(dll.image().Contains(sim::ShippedDll::BranchTarget(0x58AA2A))) << "Veldrane's hook was not written";
    EXPECT_EQ(log.rfind("Veldrane 1.1.0, started 2026-12-16 10:00:00 local time\r\n", 0), 0u);
}

// Copies of Veldrane in one game, of this build and of another version with
// another layout (Veldrane-0.9.0.asi): whichever loads first runs; each later
// one writes nothing, starts nothing and names itself, and the first copy's
// log names every later copy with its version and path, and itself.
TEST(Copies, EveryLaterCopyOfAnyVersionStandsDownAndTheFirstCopysLogNamesEach) {
    struct Copy {
        const char* file;
        const char* windowsPath;
        const char* version;
    };
    const Copy current{AsiPath, "C:\\GAME\\Veldrane.asi", "1.1.0"};
    const Copy older{OtherCopyPath, "C:\\GAME\\scripts\\Veldrane.asi", "0.9.0"};
    const Copy third{AsiPath, "C:\\GAME\\plugins\\Veldrane.asi", "1.1.0"};
    const struct {
        const char* name;
        std::vector<Copy> copies;  // in load order
    } cases[] = {
        {"this build first, an older one in scripts\\ second", {current, older}},
        {"an older build first, this one second", {{OtherCopyPath, "C:\\GAME\\Veldrane.asi", "0.9.0"},
                                                  {AsiPath, "C:\\GAME\\scripts\\Veldrane.asi", "1.1.0"}}},
        {"this build in the game folder and again in scripts\\", {current, {AsiPath, "C:\\GAME\\scripts\\Veldrane.asi", "1.1.0"}}},
        {"three copies: the third leaves the second's record", {current, older, third}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&] {
            test::GameFolder game;
            game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
            game.Write("Veldrane/Radar.ini", ReadText(std::string(DataFolder) + "/Radar.ini"));
            test::WritePluginDictionaries(game);
            sim::MapHostImage();
            std::vector<sim::PeImage> images(c.copies.size());
            int status = 0;
            for (size_t i = 0; i < c.copies.size(); ++i) {
                std::string error;
                if (!sim::LoadPe(c.copies[i].file, sim::ResolveWindowsImport, nullptr, images[i], error)) return 1;
                sim::RegisterModule(c.copies[i].windowsPath, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(images[i].base)),
                                    images[i].size);
                const std::vector<uint8_t> hookBytes = sim::HostBytes(0x58AA2A, 5);
                const size_t protects = sim::ProtectCalls().size();
                const size_t threads = sim::Threads().size();
                const std::string logBefore = game.ReadLog();
                const sim::PeImage& image = images[i];
                if (!sim::Notify([&image](DWORD reason) { return sim::CallEntry(image, reason); }, DLL_PROCESS_ATTACH)) {
                    return 1;
                }
                if (i == 0) continue;
                if (sim::ProtectCalls().size() != protects || sim::HostBytes(0x58AA2A, 5) != hookBytes) status |= 2;
                if (sim::Threads().size() != threads) status |= 4;
                if (game.ReadLog() != logBefore) status |= 8;
            }
            const uint32_t hook = sim::ShippedDll::BranchTarget(0x58AA2A);
            if (hook - reinterpret_cast<uintptr_t>(images[0].base) >= images[0].size) status |= 16;
            sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            sim::RunFor(2000);
            if (sim::TxdSlots().size() != 6) status |= 32;
            const std::string log = game.ReadLog();
            if (log.rfind(std::string("Veldrane ") + c.copies[0].version + ", started", 0) != 0) status |= 64;
            for (size_t i = 1; i < c.copies.size(); ++i) {
                const std::string line = std::string("another copy of Veldrane stood down (patched nothing, started no "
                                                     "thread): version \"") + c.copies[i].version + "\" from " +
                                         c.copies[i].windowsPath;
                if (!test::HasLogLine(log, line)) {
                    std::fprintf(stderr, "no line \"%s\"\n", line.c_str());
                    status |= 128;
                }
            }
            const std::string own = std::string("this copy runs: version \"") + c.copies[0].version + "\" from " +
                                    c.copies[0].windowsPath + "; keep only one copy";
            if (!test::HasLogLine(log, own)) status |= 128;
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            // Detach of a copy that stood down touches nothing of the first one's.
            const sim::PeImage& later = images[1];
            sim::Notify([&later](DWORD reason) { return sim::CallEntry(later, reason); }, DLL_PROCESS_DETACH);
            if (!sim::SuspendCalls().empty()) status |= 2;
            return status;
        });
        ASSERT_GE(bits, 0) << "the start crashed";
        EXPECT_EQ(bits & 1, 0) << "a copy could not be loaded or ended the process";
        EXPECT_EQ(bits & 2, 0) << "a later copy wrote host code or suspended threads";
        EXPECT_EQ(bits & 4, 0) << "a later copy started a thread";
        EXPECT_EQ(bits & 8, 0) << "a later copy wrote over the first one's log";
        EXPECT_EQ(bits & 16, 0) << "the hook is not the first copy's";
        EXPECT_EQ(bits & 32, 0) << "the dictionaries were loaded more or less than once";
        EXPECT_EQ(bits & 64, 0) << "the log is not the first copy's";
        EXPECT_EQ(bits & 128, 0) << "the first copy's log does not name every copy (above)";
    }
}

// The other build is another layout indeed: its hook lies at another offset.
TEST(Copies, TheOtherBuildHasAnotherLayout) {
    std::vector<std::string> offsets;
    for (const char* path : {AsiPath, OtherCopyPath}) {
        char name[] = "/tmp/hook-offset-XXXXXX";
        const int file = mkstemp(name);
        ASSERT_GE(file, 0);
        close(file);
        const int status = test::RunInChild([path, &name] {
            test::GameFolder game;
            sim::ShippedDll copy;
            std::string error;
            if (!copy.Load(path, error) || !copy.Attach()) return 1;
            const uint32_t hook = sim::ShippedDll::BranchTarget(0x58AA2A) - reinterpret_cast<uintptr_t>(copy.image().base);
            std::ofstream(name) << hook;
            return 0;
        });
        ASSERT_EQ(status, 0);
        offsets.push_back(ReadText(name));
        unlink(name);
    }
    EXPECT_NE(offsets[0], offsets[1]) << "both builds hook at the same offset";
}

// Comments written after the values (in Cyrillic, each byte logged as \xHH)
// make every line of the layout long; the layout's lines then pass the log's
// 8 KB buffer, and none may be lost.
TEST_F(StartupMends, ALongRadarIniLosesNoLineOfTheLog) {
    const std::string shipped = ReadText(std::string(DataFolder) + "/Radar.ini");
    std::string ini;
    std::vector<std::string> keys;
    std::istringstream lines(shipped);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        if (!line.empty() && line[0] != ';' && equals != std::string::npos) {
            keys.push_back(line.substr(0, equals));
            // "the game's own value", in Russian: each byte is logged as \\xHH.
            line += "   ; \xD1\x81\xD0\xB2\xD0\xBE\xD1\x91 \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8"
                    "\xD0\xB5 \xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B";
        }
        ini += line + "\r\n";
    }
    ASSERT_GE(keys.size(), 46u);
    Install(&ini);
    LoadAndAttach();
    const std::string log = Log();
    ASSERT_GT(log.size(), 8192u) << "the case no longer passes the buffer's size";
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_NE(log.find("\r\nRadar.ini " + key + " "), std::string::npos) << "the key's line was lost";
    }
    EXPECT_NE(log.find("\r\nstart-up done\r\n"), std::string::npos);
    EXPECT_EQ(log.find("log full"), std::string::npos);
}

}  // namespace
