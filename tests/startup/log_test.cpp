// Veldrane.log: what a start writes into it, and that it never stands in the way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "startup/log_writer.h"
#include "startup/plugin.h"
#include "support/plugin_env.h"
#include "sim/shipped_dll.h"
#include "txd.h"

namespace {

std::string ReadLog(const test::GameFolder& game) {
    std::ifstream in(game.path() + "/Veldrane/Veldrane.log", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool HasLine(const std::string& log, const std::string& line) {
    return log.find("\r\n" + line + "\r\n") != std::string::npos || log.rfind(line + "\r\n", 0) == 0;
}

bool HasLineStarting(const std::string& log, const std::string& start) {
    return log.find("\r\n" + start) != std::string::npos || log.rfind(start, 0) == 0;
}

// The host runs one frame and sets up its HUD, as it does once the game is loaded.
void HostStarts() {
    sim::RunFor(300);
    EXPECT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");
    for (int i = 0; i < 50; ++i) sim::DrawFrame();
}

TEST(Log, AStartWritesEveryFactAPlayerCanSendOnePerLine) {
    test::GameFolder game;
    test::WritePluginDictionaries(game, {"about.txd", "misc.txd"});
    txd::Dictionary misc;
    misc.textures.push_back({"ring", 2, 2, std::vector<uint8_t>(16, 9)});
    std::string error;
    ASSERT_TRUE(txd::WriteFile(game.path() + "/Veldrane/misc.txd", misc, error)) << error;
    game.Write("Veldrane/Main.ini", "[MAIN]\r\nShowAboutAtStart=yes\r\n");
    game.Write("Veldrane/Radar.ini", "[MAIN]\r\nRadar.Main.X=12.5\r\nRadar.Move.X=2\r\nRadar.Main.Y=1O4\r\n"
                                     "Radar.Main.X-scale=\"" + std::string(60, '9') + "\"\r\n"
                                     "Radar.RingPlane.Color.Red=300\r\nRadar.RingPlane.Color.Blue=7\x01\r\n");
    ASSERT_TRUE(test::Attach());
    HostStarts();
    sim::RunFor(6000);
    const std::string log = ReadLog(game);

    const char* const lines[] = {
        "Veldrane 1.1.0",
        "Main.ini read from C:\\GAME\\Veldrane\\Main.ini",
        "Main.ini Log = 1 (missing, default)",
        "host running C:\\GAME\\gta_sa.exe",
        "Main.ini ChechExeVersion = 1 (missing, default)",
        "host check: gta_sa.exe in C:\\GAME, 14383616 bytes: 1.0 US, accepted",
        "Main.ini ShowAboutAtStart = 1 (unreadable \"yes\", default)",
        "Radar.ini Radar.Move.X = 2 (file)",
        "Radar.ini Radar.Move.Y = 0 (missing, default)",
        "Radar.ini Radar.Main.X = 14,5 (file 12,5, moved by 2)",
        "Radar.ini Radar.Main.Y (unreadable \"1O4\", the game's own value stays)",
        "Radar.ini Radar.Main.X-scale (unreadable \"9999999999999999999999999999999999999999\"..., the game's own value stays)",
        "Radar.ini Radar.Ring.Part1.X (missing, the game's own value stays)",
        "Radar.ini Radar.RingPlane.Color.Red (unreadable \"300\", not 0 to 255, the game's own value stays)",
        "Radar.ini Radar.RingPlane.Color.Blue (unreadable \"7\\x01\", the game's own value stays)",
        "Radar.ini Radar.MainBlackRing.X = 40,6 (missing, built-in value)",
        "code 58A789: 00 -> 96",
        "dictionary Veldrane\\hud.txd missing: the game keeps its own HUD dictionary",
        "start-up done",
        "thread RingSegmentThread started",
        "thread HudStateThread started",
        "thread AboutThread started",
        "hook TextureLoadHook first entered from 5BD765",
        "hook StatusDrawHook first entered from 58AA2A",
        "dictionary Veldrane\\health.txd loaded",
        "dictionary Veldrane\\misc.txd loaded, lacks ringh phone",
        "dictionary Veldrane\\about.txd missing: skipped, its pictures stay empty",
    };
    for (const char* line : lines) EXPECT_TRUE(HasLine(log, line)) << "no line \"" << line << "\" in\n" << log;
    // Every written site with its bytes before and after: the radar map's X operand
    // pointed at the game's constant, and now at a cell of the plug-in's.
    EXPECT_TRUE(HasLineStarting(log, "code 5834D4: 00 8A 85 00 -> ")) << log;
    EXPECT_TRUE(HasLineStarting(log, "code 58AA2A: 00 00 00 00 00 -> E9 ")) << log;
    EXPECT_FALSE(HasLineStarting(log, "code 583500:")) << "a site left as the game has it is not written";
    EXPECT_TRUE(HasLine(log, "hook AmmoTextHook first entered from 58EC28"));
    EXPECT_FALSE(HasLineStarting(log, "hook AmmoCaptureOneHook")) << "never entered";
    if (getenv("VELDRANE_SHOW_LOG")) std::fputs(log.c_str(), stderr);

    // Plain ASCII, CRLF line ends, small.
    EXPECT_LT(log.size(), 16384u);
    for (size_t i = 0; i < log.size(); ++i) {
        const auto c = static_cast<unsigned char>(log[i]);
        ASSERT_TRUE((c >= 0x20 && c <= 0x7E) || (c == '\r' && log[i + 1] == '\n') || (c == '\n' && log[i - 1] == '\r'))
            << "byte " << i << " is " << int(c);
    }

    // Nothing per frame or per poll: the log stands still while the game runs.
    for (int i = 0; i < 200; ++i) sim::DrawFrame();
    sim::RunFor(20000);
    EXPECT_EQ(ReadLog(game), log);
}

TEST(Log, AnotherPluginsHookAtASiteIsNamedAndOverwritten) {
    const uint32_t other = 0x20000000;  // where another plug-in's code lies
    const struct {
        const char* name;
        uint8_t opcode;
        uint32_t target;
        bool registered;
        const char* line;  // "" for none
    } cases[] = {
        {"a jump into another module", 0xE9, other + 0x1234, true,
         "code 58AA2A: already jumps to 20001234 in C:\\GAME\\OtherHud.asi: another plug-in hooks this place; "
         "Veldrane's hook is written over it"},
        {"a call into another module", 0xE8, other + 0x10, true,
         "code 58AA2A: already calls 20000010 in C:\\GAME\\OtherHud.asi: another plug-in hooks this place; "
         "Veldrane's hook is written over it"},
        {"a jump into no module", 0xE9, 0x30000000, false,
         "code 58AA2A: already jumps to 30000000 in no module: another plug-in hooks this place; "
         "Veldrane's hook is written over it"},
        {"the game's own call", 0xE8, 0x588050, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        if (child == 0) {
            test::GameFolder game;
            if (c.registered) sim::RegisterModule("C:\\GAME\\OtherHud.asi", other, 0x10000);
            uint8_t bytes[5] = {c.opcode};
            const uint32_t displacement = c.target - (0x58AA2A + 5);
            std::memcpy(bytes + 1, &displacement, 4);
            sim::HostWrite(0x58AA2A, bytes, 5);
            const bool attached = test::Attach();
            const std::string log = ReadLog(game);
            int status = attached ? 0 : 1;
            if (*c.line != '\0' && !HasLine(log, c.line)) status |= 2;
            if (*c.line == '\0' && log.find("already") != std::string::npos) status |= 4;
            if (sim::HostGet<uint8_t>(0x58AA2A) != 0xE9 || sim::ShippedDll::BranchTarget(0x58AA2A) == c.target) status |= 8;
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            _exit(status);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the case crashed";
        const int bits = WEXITSTATUS(status);
        EXPECT_EQ(bits & 1, 0) << "the start did not complete";
        EXPECT_EQ(bits & 2, 0) << "the log does not name the other plug-in's hook: " << c.line;
        EXPECT_EQ(bits & 4, 0) << "the game's own call was reported as another plug-in's";
        EXPECT_EQ(bits & 8, 0) << "Veldrane's hook was not written";
    }
}

TEST(Log, ItNeverStandsInTheWayOfAStart) {
    const struct {
        const char* name;
        const char* mainIni;
        bool held;          // another program holds Veldrane.log without sharing
        bool logExpected;   // a fresh log is written
    } cases[] = {
        {"on by default, written fresh over an old log", nullptr, false, true},
        {"Log=0: no log, no log thread", "[MAIN]\nLog=0\n", false, false},
        {"Log=5 counts as on", "[MAIN]\nLog=5\n", false, true},
        {"a log that cannot be created", nullptr, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        if (child == 0) {
            test::GameFolder game;
            if (c.mainIni) game.Write("Veldrane/Main.ini", c.mainIni);
            game.Write("Veldrane/Veldrane.log", "an old log\r\n");
            if (c.held) sim::HoldFileWithoutSharing("Veldrane\\Veldrane.log");
            int status = test::Attach() ? 0 : 1;
            const std::string log = ReadLog(game);
            const bool fresh = log.rfind("Veldrane 1.1.0\r\n", 0) == 0 && HasLine(log, "start-up done");
            if (fresh != c.logExpected) status |= 2;
            if (!c.logExpected && log != "an old log\r\n") status |= 4;
            // Every hook is written and every worker started, with or without a log.
            if (sim::HostGet<uint8_t>(0x5BD765) != 0xE8) status |= 8;
            if (sim::Threads().size() != (c.logExpected ? 10u : 9u)) status |= 16;
            sim::RunFor(2000);
            for (const sim::ThreadInfo& t : sim::Threads()) {
                if (!t.started) status |= 32;
            }
            if (!sim::Violations().empty()) status |= 64;
            _exit(status);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the case crashed";
        const int bits = WEXITSTATUS(status);
        EXPECT_EQ(bits & 1, 0) << "the start did not complete";
        EXPECT_EQ(bits & 2, 0) << (c.logExpected ? "no fresh log" : "a log was written");
        EXPECT_EQ(bits & 4, 0) << "the old log was touched";
        EXPECT_EQ(bits & 8, 0) << "a hook is missing";
        EXPECT_EQ(bits & 16, 0) << "wrong number of threads";
        EXPECT_EQ(bits & 32, 0) << "a thread never started";
        EXPECT_EQ(bits & 64, 0) << "the simulator saw a violation";
    }
}

TEST(Log, AGameClosedAtStartLeavesItsReasonInTheLog) {
    const struct {
        const char* name;
        uint32_t size;
        const char* line;
    } cases[] = {
        {"no gta_sa.exe", 0, "host check: gta_sa.exe in C:\\GAME: missing"},
        {"another build", 14405632, "host check: gta_sa.exe in C:\\GAME, 14405632 bytes: not a supported build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        if (child == 0) {
            test::GameFolder game(c.size);
            const bool attached = test::Attach();
            const std::string log = ReadLog(game);
            _exit((attached ? 1 : 0) | (HasLine(log, c.line) ? 0 : 2) | (HasLine(log, "host check: the game is closed") ? 0 : 4));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "the case crashed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.line;
    }
}

}  // namespace
