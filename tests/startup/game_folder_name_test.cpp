// A game folder whose name has characters outside the ANSI code page: both INI
// files are read as in any other folder, and the log names their paths in UTF-8.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/in_child.h"
#include "support/plugin_env.h"

namespace {

// Every folder reads the same values; a value with bytes beyond ASCII is shown
// byte for byte as the ANSI profile function gives it, whatever the folder.
TEST(GameFolderName, BothIniFilesAreReadFromAFolderOfAnyName) {
    const char* const folders[] = {
        "C:\\GAME",
        "C:\\Jeux\\Café",                 // within code page 1252: the ANSI path worked too
        "C:\\Игры\\GTA San Andreas",      // Cyrillic, outside it
        "D:\\游戏\\圣安地列斯",            // CJK, outside it
        "C:\\Users\\Ærøskøbing\\😀 GTA",  // beyond UTF-16's first plane
    };
    for (const std::string folder : folders) {
        SCOPED_TRACE(folder);
        const int exitStatus = test::RunInChild([&] {
            test::GameFolder game;
            game.NameInWindows(folder);
            game.Write("Veldrane/Main.ini", "; options\r\n[MAIN]\r\nShowAboutAtStart=0\r\n");
            game.Write("Veldrane/Radar.ini", "; layout\r\n[MAIN]\r\nRadar.Move.X=3\r\n"
                                             "Radar.Main.Y=\x80\x81\x8D\xE9\xFF\r\n");
            const bool attached = test::Attach();
            const std::string log = game.ReadLog();
            const std::string lines[] = {
                "Main.ini read from " + folder + "\\Veldrane\\Main.ini",
                "Main.ini ShowAboutAtStart = 0 (file)",
                "host running " + folder + "\\gta_sa.exe",
                "host check: 1.0 US, accepted: gta_sa.exe in " + folder + ", 14383616 bytes",
                "Radar.ini read from " + folder + "\\Veldrane\\Radar.ini",
                "Radar.ini Radar.Move.X = 3 (file)",
                "Radar.ini Radar.Main.Y (unreadable \"\\x80\\x81\\x8D\\xE9\\xFF\", the game's own value stays)",
            };
            int status = attached ? 0 : 1;
            for (const std::string& line : lines) {
                if (!test::HasLogLine(log, line)) {
                    std::fprintf(stderr, "no line \"%s\"\n", line.c_str());
                    status |= 2;
                }
            }
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            return status;
        });
        ASSERT_GE(exitStatus, 0) << "the start crashed";
        EXPECT_EQ(exitStatus & 1, 0) << "the start did not complete";
        EXPECT_EQ(exitStatus & 2, 0) << "a line is missing from the log (above)";
    }
}

// The missing-executable message is ANSI text: a character its code page
// lacks shows as '?', where the log has the folder's real name.
TEST(GameFolderName, TheMissingExecutableMessageNamesTheFolderInTheAnsiPage) {
    const int exitStatus = test::RunInChild([&] {
        test::GameFolder game(0);
        game.NameInWindows("C:\\Игры\\Café");
        test::Attach();
        const auto boxes = sim::MessageBoxes();
        const std::string log = game.ReadLog();
        int status = 0;
        if (boxes.size() != 1 || boxes[0].text.find("\r  C:\\????\\Caf\xE9\r") == std::string::npos) status |= 1;
        if (!test::HasLogLine(log, "host check: missing: gta_sa.exe in C:\\Игры\\Café")) status |= 2;
        if (status != 0) std::fprintf(stderr, "%s\n%s\n", boxes.empty() ? "" : boxes[0].text.c_str(), log.c_str());
        return status;
    });
    ASSERT_GE(exitStatus, 0) << "the start crashed";
    EXPECT_EQ(exitStatus & 1, 0) << "the message does not name the folder in the ANSI page";
    EXPECT_EQ(exitStatus & 2, 0) << "the log does not name the folder in UTF-8";
}

}  // namespace

namespace {

// One probe of each file the plug-in reads tells a folder of that name, and a
// file held by another program, from a missing file, and the log says which.
TEST(FileProbe, AFolderOrAHeldFileIsNamedAsSuchForEveryFileTheStartReads) {
    enum class Make { Folder, Held };
    const struct {
        const char* name;
        const char* file;  // under Veldrane\ of the game folder
        Make make;
        const char* line;
    } cases[] = {
        {"Main.ini as a folder", "Main.ini", Make::Folder,
         "Main.ini is a folder, not a file, every key missing: C:\\GAME\\Veldrane\\Main.ini"},
        {"Radar.ini held", "Radar.ini", Make::Held,
         "Radar.ini cannot be opened (held by another program), every key missing: C:\\GAME\\Veldrane\\Radar.ini"},
        {"hud.txd as a folder", "hud.txd", Make::Folder,
         "dictionary Veldrane\\hud.txd is a folder, not a file: the game keeps its own HUD dictionary"},
        {"health.txd as a folder", "health.txd", Make::Folder,
         "dictionary Veldrane\\health.txd is a folder, not a file: skipped, its pictures stay empty"},
        {"health.txd held", "health.txd", Make::Held,
         "dictionary Veldrane\\health.txd cannot be opened (held by another program): skipped, its pictures stay empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int exitStatus = test::RunInChild([&] {
            test::GameFolder game;
            test::WritePluginDictionaries(game, {"health.txd"});
            game.Write("Veldrane/Main.ini", "[MAIN]\r\nShowAboutAtStart=0\r\n");
            game.Write("Veldrane/Radar.ini", "[MAIN]\r\n");
            const std::string relative = std::string("Veldrane/") + c.file;
            if (c.make == Make::Folder) {
                std::remove((game.path() + "/" + relative).c_str());
                game.MakeDirectory(relative);
            } else {
                game.Write(relative, "[MAIN]\r\n");
                sim::HoldFileWithoutSharing(std::string("Veldrane\\") + c.file);
            }
            int status = test::Attach() ? 0 : 1;
            sim::RunFor(300);
            sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            sim::RunFor(3000);
            const std::string log = game.ReadLog();
            if (!test::HasLogLine(log, c.line)) status |= 2;
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            return status;
        });
        ASSERT_GE(exitStatus, 0) << "the start crashed";
        EXPECT_EQ(exitStatus & 1, 0) << "the start did not complete";
        EXPECT_EQ(exitStatus & 2, 0) << "no line: " << c.line;
    }
}

}  // namespace
