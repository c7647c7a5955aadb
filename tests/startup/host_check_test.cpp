// Start options and the host executable check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/overlay_state.h"
#include "startup/plugin.h"
#include "support/in_child.h"
#include "support/plugin_env.h"

namespace {

struct CheckCase {
    const char* name;
    const char* mainIni;  // null: no Main.ini
    uint32_t executableSize;  // 0: no gta_sa.exe
    bool executableIsDirectory;
    bool runs;      // attach completes
    bool message;   // a message is shown
    bool about;     // the about thread is started
};

TEST(HostCheck, StartOptionsAndExecutableSizes) {
    const CheckCase cases[] = {
        {"no Main.ini: size tested, slides on", nullptr, test::UsExecutableSize, false, true, false, true},
        {"no Main.ini, wrong size", nullptr, test::UsExecutableSize + 1, false, false, true, false},
        {"check 0: no test even without the executable", "[MAIN]\nChechExeVersion=0\n", 0, false, true, false, true},
        {"check 2: no test", "[MAIN]\nChechExeVersion=2\n", 0, false, true, false, true},
        {"check 1.0 is not an integer: default, check runs", "[MAIN]\nChechExeVersion=1.0\n", 0, false, false, true, false},
        {"check 0x1 is 1", "[MAIN]\nChechExeVersion=0x1\n", 0, false, false, true, false},
        {"US build passes", "[MAIN]\nChechExeVersion=1\n", test::UsExecutableSize, false, true, false, true},
        {"compact build passes", "[MAIN]\nChechExeVersion=1\n", test::CompactExecutableSize, false, true, false, true},
        {"compact + 1 byte", "[MAIN]\nChechExeVersion=1\n", test::CompactExecutableSize + 1, false, false, true, false},
        {"retail 1.0 US is refused", nullptr, 14405632, false, false, true, false},
        {"a directory named gta_sa.exe is missing", nullptr, 0, true, false, true, false},
        {"no executable", nullptr, 0, false, false, true, false},
        {"slides off", "[MAIN]\nShowAboutAtStart=0\n", test::UsExecutableSize, false, true, false, false},
        {"slides 7", "[MAIN]\nShowAboutAtStart=7\n", test::UsExecutableSize, false, true, false, true},
        {"negative counts as 0", "[main]\nshowaboutatstart=-3\n", test::UsExecutableSize, false, true, false, false},
        {"garbage is the default", "[MAIN]\nShowAboutAtStart=yes\n", test::UsExecutableSize, false, true, false, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case in a child process: ending the process is the behaviour under test.
        const int bits = test::RunInChild([&] {
            test::GameFolder game(c.executableSize);
            if (c.executableIsDirectory) game.MakeDirectory("gta_sa.exe");
            if (c.mainIni) game.Write("Veldrane/Main.ini", c.mainIni);
            const bool completed = test::Attach();
            const bool aboutStarted = AboutThreadHandle != nullptr;
            int status = 0;
            if (completed != c.runs) status |= 1;
            if (!sim::MessageBoxes().empty() != c.message) status |= 2;
            if (aboutStarted != c.about) status |= 4;
            if (!completed) {
                // Nothing was written into host code and no thread was started.
                if (!sim::ProtectCalls().empty() || !sim::Threads().empty()) status |= 8;
                if (sim::ExitCode() != 0) status |= 16;
            }
            return status;
        });
        ASSERT_GE(bits, 0) << "the case crashed";
        EXPECT_EQ(bits & 1, 0) << (c.runs ? "the process ended" : "the process went on");
        EXPECT_EQ(bits & 2, 0) << (c.message ? "no message" : "an unexpected message");
        EXPECT_EQ(bits & 4, 0) << (c.about ? "the about slides did not start" : "the about slides started");
        EXPECT_EQ(bits & 8, 0) << "host code was written or a thread started before the process ended";
        EXPECT_EQ(bits & 16, 0) << "ExitProcess was not given 0";
    }
}

// The game that runs is the process's own executable: its size is checked,
// whatever gta_sa.exe the current directory holds or lacks (an ASI loader sets
// it to scripts\ while it loads Veldrane from there).
TEST(HostCheck, TheRunningExecutableIsCheckedWhereverTheCurrentDirectoryIs) {
    const struct {
        const char* name;
        const char* running;      // the executable's file name in C:\GAME
        uint32_t runningSize;
        uint32_t gtaSaSize;       // of a gta_sa.exe in the current directory; 0: none
        const char* current;      // the current directory at the attach, below C:\GAME; "": C:\GAME
        bool runs;
        const char* hostCheckLine;
    } cases[] = {
        {"a renamed 1.0 US executable", "gta-sa.exe", test::UsExecutableSize, 0, "", true,
         "host check: 1.0 US, accepted: gta-sa.exe in C:\\GAME, 14383616 bytes"},
        {"another build running beside a 1.0 US gta_sa.exe", "gta-sa.exe", test::UsExecutableSize + 1,
         test::UsExecutableSize, "", false, "host check: not a supported build: gta-sa.exe in C:\\GAME, 14383617 bytes"},
        {"the current directory at scripts\\", "gta_sa.exe", test::CompactExecutableSize, 0, "scripts", true,
         "host check: 1.0 US compact, accepted: gta_sa.exe in C:\\GAME, 5189632 bytes"},
        {"the current directory at scripts\\, a wrong gta_sa.exe there", "gta_sa.exe", test::UsExecutableSize,
         test::UsExecutableSize - 1, "scripts", true, "host check: 1.0 US, accepted: gta_sa.exe in C:\\GAME, 14383616 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&c] {
            test::GameFolder game(0);
            const std::string current = c.current[0] != '\0' ? game.path() + "/" + c.current : game.path();
            std::filesystem::create_directories(current);
            std::ofstream(game.path() + "/" + c.running).close();
            std::filesystem::resize_file(game.path() + "/" + c.running, c.runningSize);
            if (c.gtaSaSize != 0) {
                std::ofstream(current + "/gta_sa.exe").close();
                std::filesystem::resize_file(current + "/gta_sa.exe", c.gtaSaSize);
            }
            sim::SetHostExecutableName(c.running);
            if (c.current[0] != '\0' && !sim::SetCurrentDirectoryTo(c.current)) return 64;
            const bool completed = test::Attach();
            int status = completed == c.runs ? 0 : 1;
            const std::string log = game.ReadLog();
            if (!test::HasLogLine(log, c.hostCheckLine)) {
                std::fprintf(stderr, "%s\n", log.c_str());
                status |= 2;
            }
            return status;
        });
        ASSERT_GE(bits, 0) << "the case crashed";
        EXPECT_EQ(bits & 64, 0) << "the folder could not be made the current directory";
        EXPECT_EQ(bits & 1, 0) << (c.runs ? "the game was closed" : "the game went on");
        EXPECT_EQ(bits & 2, 0) << "the log lacks: " << c.hostCheckLine;
    }
}

TEST(HostCheck, TheVersionMessageReadsExactly) {
    test::GameFolder game(test::UsExecutableSize - 1);
    EXPECT_FALSE(test::Attach());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK)) << "OK button only, no icon";
    EXPECT_EQ(box.caption, "[SA] Veldrane. ERROR !");
    const std::string expectedStart =
        "Sorry, but this version of gta_sa.exe is not supported .\r"
        "Try to turn of `ChechExeVersion` param in the ini file .\r"
        " Supported versions : \r"
        "  - 1.0us (14383616 bytes) \r"
        "  - 1.0us compact (5189632 bytes) \r"
        "\r";
    ASSERT_EQ(box.text.substr(0, expectedStart.size()), expectedStart);
    const std::string contact = box.text.substr(expectedStart.size());
    EXPECT_EQ(contact.find('\n'), std::string::npos) << "lines end with a carriage return alone";
    const size_t split = contact.find('\r');
    ASSERT_NE(split, std::string::npos) << "two contact lines";
    EXPECT_EQ(contact.find('\r', split + 1), std::string::npos) << "exactly two contact lines, no trailing break";
    EXPECT_EQ(contact[0], ' ');
    EXPECT_EQ(contact[split + 1], ' ') << "contact lines are indented";
}

TEST(HostCheck, AMissingExecutableIsNamedWithItsFolderAndTheWayToSwitchTheCheckOff) {
    test::GameFolder game(0);
    EXPECT_FALSE(test::Attach());
    EXPECT_TRUE(sim::ProcessEnded());
    EXPECT_EQ(sim::ExitCode(), 0u);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(box.caption, "[SA] Veldrane. ERROR !");
    for (const char* part : {"gta_sa.exe was not found", "\r  C:\\GAME\r", "ChechExeVersion=0 in Veldrane\\Main.ini",
                             "\r\r   Veldrane HUD plug-in\r"}) {
        EXPECT_NE(box.text.find(part), std::string::npos) << "the message lacks \"" << part << "\":\n" << box.text;
    }
    EXPECT_EQ(box.text.find('\n'), std::string::npos) << "lines end with a carriage return alone";
    EXPECT_TRUE(sim::ProtectCalls().empty());
}

// Wherever the current directory is, the message names the folder the game
// runs from, which was searched, and does not tell the player to start the
// game from elsewhere.
TEST(HostCheck, AMissingExecutableIsLookedForInTheGamesOwnFolder) {
    test::GameFolder game(0);
    game.MakeDirectory("scripts");
    ASSERT_TRUE(sim::SetCurrentDirectoryTo("scripts"));
    EXPECT_FALSE(test::Attach());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const std::string text = sim::MessageBoxes()[0].text;
    EXPECT_NE(text.find("gta_sa.exe was not found .\rIt was looked for in the folder the game runs from :\r  C:\\GAME\r"),
              std::string::npos) << text;
    for (const char* blame : {"scripts", "started in", "Start the game from"}) {
        EXPECT_EQ(text.find(blame), std::string::npos) << "the message says \"" << blame << "\":\n" << text;
    }
}

TEST(HostCheck, AnExecutableThatCannotBeOpenedIsTreatedAsUnsupported) {
    test::GameFolder game(test::UsExecutableSize);
    sim::HoldFileWithoutSharing("gta_sa.exe");
    EXPECT_FALSE(test::Attach());
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_TRUE(sim::ProcessEnded());
    EXPECT_TRUE(sim::ProtectCalls().empty());
}

}  // namespace
