// The shipped DLL in game folders named outside the ANSI code page: both INI
// files are read, and the log names them in UTF-8.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;

TEST(ShippedGameFolderName, ReadsBothIniFilesFromACyrillicOrCjkFolder) {
    const char* const folders[] = {"C:\\Игры\\GTA San Andreas", "C:\\游戏"};
    for (const std::string folder : folders) {
        SCOPED_TRACE(folder);
        const int exitStatus = test::RunInChild([&] {
            test::GameFolder game;
            game.NameInWindows(folder);
            game.Write("Veldrane/Main.ini", "; options\r\n[MAIN]\r\nShowAboutAtStart=0\r\n");
            game.Write("Veldrane/Radar.ini", "; layout\r\n[MAIN]\r\nRadar.Move.X=3\r\n");
            sim::ShippedDll dll;
            std::string error;
            if (!dll.Load(AsiPath, error) || !dll.Attach()) _exit(1);
            const std::string log = game.ReadLog();
            const std::string lines[] = {
                "Main.ini read from " + folder + "\\Veldrane\\Main.ini",
                "Main.ini ShowAboutAtStart = 0 (file)",
                "host running " + folder + "\\gta_sa.exe",
                "Radar.ini read from " + folder + "\\Veldrane\\Radar.ini",
                "Radar.ini Radar.Move.X = 3 (file)",
            };
            int status = 0;
            for (const std::string& line : lines) {
                if (!test::HasLogLine(log, line)) status |= 2;
            }
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            return status;
        });
        ASSERT_GE(exitStatus, 0) << "the start crashed";
        EXPECT_EQ(exitStatus & 1, 0) << "the shipped DLL did not load or start";
        EXPECT_EQ(exitStatus & 2, 0) << "a line is missing from the log (above)";
    }
}

}  // namespace
