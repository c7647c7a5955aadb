// Veldrane.asi loaded by the ASI loader players use (Ultimate ASI Loader, as
// the simulated host models it in sim/asi_loader.h): its order, the current
// directory it sets per folder, and the plug-in wherever a player puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/asi_loader.h"
#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"
#include "veldrane_version.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string Linux(std::string windowsRelative) {
    for (char& c : windowsRelative) c = c == '\\' ? '/' : c;
    return windowsRelative;
}

void PutPlugin(test::GameFolder& game, const std::string& relativePath) {
    const std::filesystem::path file = game.path() + "/" + Linux(relativePath);
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::copy_file(AsiPath, file, std::filesystem::copy_options::overwrite_existing);
}

// The loader's order over a folder of plug-ins (every file a copy of
// Veldrane.asi), the current directory each attach finds, and the one it
// leaves. A second run of the loader loads nothing again: the same paths.
TEST(AsiLoader, LoadsInItsOrderWithTheCurrentDirectoryAtEachFilesFolder) {
    const int status = test::RunInChild([] {
        test::GameFolder game;
        for (const char* file : {"b.asi", "A.asi", "x.ASI", "modloader\\modloader.asi", "scripts\\z.asi",
                                 "scripts\\sub2\\q.asi", "scripts\\Sub1\\p.asi", "scripts\\Sub1\\deep\\r.asi",
                                 "plugins\\w.asi", "plugins\\inner\\v.asi", "other\\o.asi"}) {
            PutPlugin(game, file);
        }
        game.Write("readme.txt", "not a plug-in");
        game.MakeDirectory("folder.asi");
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"C:\\GAME\\modloader\\modloader.asi", "C:\\GAME"},
            {"C:\\GAME\\A.asi", "C:\\GAME"},
            {"C:\\GAME\\b.asi", "C:\\GAME"},
            {"C:\\GAME\\x.ASI", "C:\\GAME"},
            {"C:\\GAME\\scripts\\Sub1\\p.asi", "C:\\GAME\\scripts\\Sub1"},
            {"C:\\GAME\\scripts\\sub2\\q.asi", "C:\\GAME\\scripts\\sub2"},
            {"C:\\GAME\\scripts\\z.asi", "C:\\GAME\\scripts"},
            {"C:\\GAME\\plugins\\inner\\v.asi", "C:\\GAME\\plugins\\inner"},
            {"C:\\GAME\\plugins\\w.asi", "C:\\GAME\\plugins"},
        };
        const auto loaded = sim::RunAsiLoader();
        int bits = 0;
        if (loaded.size() != expected.size()) bits |= 1;
        for (size_t i = 0; i < loaded.size() && i < expected.size(); ++i) {
            if (loaded[i]->path != expected[i].first) bits |= 1;
            if (loaded[i]->directoryDuringAttach != expected[i].second) bits |= 2;
            if (!loaded[i]->attached) bits |= 4;
            std::fprintf(stderr, "%s (current directory %s)%s\n", loaded[i]->path.c_str(),
                         loaded[i]->directoryDuringAttach.c_str(), loaded[i]->error.c_str());
        }
        if (sim::CurrentDirectory() != "C:\\GAME") bits |= 8;
        if (!sim::RunAsiLoader().empty()) bits |= 16;
        return bits;
    });
    ASSERT_GE(status, 0) << "the start crashed";
    EXPECT_EQ(status & 1, 0) << "the plug-ins were not loaded in the loader's order (above)";
    EXPECT_EQ(status & 2, 0) << "an attach did not find the current directory at its file's folder";
    EXPECT_EQ(status & 4, 0) << "a plug-in did not attach";
    EXPECT_EQ(status & 8, 0) << "the game's current directory was not restored after the loader";
    EXPECT_EQ(status & 16, 0) << "a path loaded already was loaded again";
}

// As vorbisFile.dll the loader makes the whole image writable before any
// plug-in loads; as dinput8.dll it leaves it as it is.
TEST(AsiLoader, MakesTheImageWritableOnlyAsVorbisFile) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "vorbisFile.dll" : "dinput8.dll");
        const int status = test::RunInChild([writable] {
            test::GameFolder game;
            sim::AsiLoaderOptions options;
            options.makeImageWritable = writable;
            sim::RunAsiLoader(options);
            const std::vector<sim::ProtectCall> calls = sim::ProtectCalls();
            const bool whole = !calls.empty() && calls[0].address == sim::HostImageStart &&
                               calls[0].size == sim::HostImageEnd - sim::HostImageStart &&
                               calls[0].protection == PAGE_EXECUTE_READWRITE;
            return whole == writable ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
    }
}

// Where a player puts Veldrane.asi and its data folder, under each of the
// loader's ways: the copy loaded first runs, finds its data folder beside
// itself or in the game's folder, says which in its log (written there), checks
// the game's own executable, and hands the game paths that hold once the
// loader has set the current directory back. A later copy stands down and the
// first one's log names both.
struct LoaderCase {
    const char* name;
    std::vector<const char*> plugins;  // where copies of Veldrane.asi lie; loaded in the loader's order
    const char* dataFolder;            // where Veldrane\ lies, below the game folder
    const char* runs;                  // the copy that runs
    const char* dataFolderLine;        // what the log says of the data folder
    const char* gamePath;              // the data folder as the game is given it
};

const LoaderCase LoaderCases[] = {
    {"in the game folder", {"Veldrane.asi"}, "Veldrane", "C:\\GAME\\Veldrane.asi",
     "data folder C:\\GAME\\Veldrane, beside C:\\GAME\\Veldrane.asi", "Veldrane"},
    {"in scripts\\, its data folder beside it", {"scripts\\Veldrane.asi"}, "scripts\\Veldrane",
     "C:\\GAME\\scripts\\Veldrane.asi",
     "data folder C:\\GAME\\scripts\\Veldrane, beside C:\\GAME\\scripts\\Veldrane.asi", "scripts\\Veldrane"},
    {"in scripts\\, its data folder in the game folder", {"scripts\\Veldrane.asi"}, "Veldrane",
     "C:\\GAME\\scripts\\Veldrane.asi",
     "data folder C:\\GAME\\Veldrane, the game's (none beside C:\\GAME\\scripts\\Veldrane.asi)", "Veldrane"},
    {"in plugins\\, its data folder beside it", {"plugins\\Veldrane.asi"}, "plugins\\Veldrane",
     "C:\\GAME\\plugins\\Veldrane.asi",
     "data folder C:\\GAME\\plugins\\Veldrane, beside C:\\GAME\\plugins\\Veldrane.asi", "plugins\\Veldrane"},
    {"in plugins\\, its data folder in the game folder", {"plugins\\Veldrane.asi"}, "Veldrane",
     "C:\\GAME\\plugins\\Veldrane.asi",
     "data folder C:\\GAME\\Veldrane, the game's (none beside C:\\GAME\\plugins\\Veldrane.asi)", "Veldrane"},
    {"in scripts\\Veldrane\\, its data folder beside it", {"scripts\\Veldrane\\Veldrane.asi"},
     "scripts\\Veldrane\\Veldrane", "C:\\GAME\\scripts\\Veldrane\\Veldrane.asi",
     "data folder C:\\GAME\\scripts\\Veldrane\\Veldrane, beside C:\\GAME\\scripts\\Veldrane\\Veldrane.asi",
     "scripts\\Veldrane\\Veldrane"},
    {"in scripts\\Veldrane\\, its data folder in the game folder", {"scripts\\Veldrane\\Veldrane.asi"}, "Veldrane",
     "C:\\GAME\\scripts\\Veldrane\\Veldrane.asi",
     "data folder C:\\GAME\\Veldrane, the game's (none beside C:\\GAME\\scripts\\Veldrane\\Veldrane.asi)",
     "Veldrane"},
    {"two copies, in the game folder and in scripts\\", {"scripts\\Veldrane.asi", "Veldrane.asi"}, "Veldrane",
     "C:\\GAME\\Veldrane.asi", "data folder C:\\GAME\\Veldrane, beside C:\\GAME\\Veldrane.asi", "Veldrane"},
    {"two names in scripts\\", {"scripts\\VeldraneHUD.asi", "scripts\\Veldrane.asi"}, "scripts\\Veldrane",
     "C:\\GAME\\scripts\\Veldrane.asi",
     "data folder C:\\GAME\\scripts\\Veldrane, beside C:\\GAME\\scripts\\Veldrane.asi", "scripts\\Veldrane"},
};

struct LoaderWay {
    const char* name;
    sim::AsiLoaderOptions options;
};
const LoaderWay LoaderWays[] = {
    {"vorbisFile.dll, at the game's first KERNEL32 call", {sim::AsiLoaderOptions::FirstKernelCall, true}},
    {"dinput8.dll, at the game's first KERNEL32 call", {sim::AsiLoaderOptions::FirstKernelCall, false}},
    {"vorbisFile.dll, inside its own DllMain", {sim::AsiLoaderOptions::OwnDllMain, true}},
};

// The game folder of a case: the copies, the shipped INI files and the six
// dictionaries and a hud.txd in the case's data folder.
void PrepareGame(test::GameFolder& game, const LoaderCase& c) {
    for (const char* plugin : c.plugins) PutPlugin(game, plugin);
    game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
    game.Write("Veldrane/Radar.ini", ReadText(std::string(DataFolder) + "/Radar.ini"));
    test::WritePluginDictionaries(game);
    std::filesystem::copy_file(game.path() + "/Veldrane/misc.txd", game.path() + "/Veldrane/hud.txd");
    const std::string data = game.path() + "/" + Linux(c.dataFolder);
    if (data != game.path() + "/Veldrane") {
        std::filesystem::create_directories(std::filesystem::path(data).parent_path());
        std::filesystem::rename(game.path() + "/Veldrane", data);
    }
}

TEST(AsiLoader, VeldraneWhereverAPlayerPutsItRunsFromItsDataFolder) {
    for (const LoaderWay& way : LoaderWays) {
        for (const LoaderCase& c : LoaderCases) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            const int status = test::RunInChild([&c, &way] {
                test::GameFolder game;
                PrepareGame(game, c);
                const auto loaded = sim::RunAsiLoader(way.options);
                int bits = 0;
                if (loaded.size() != c.plugins.size() || sim::ProcessEnded()) bits |= 1;
                for (const sim::MessageBoxCall& box : sim::MessageBoxes()) {
                    std::fprintf(stderr, "message box: %s\n", box.text.c_str());
                    bits |= 1;
                }
                const auto runs = std::find_if(loaded.begin(), loaded.end(),
                                               [&c](const auto& module) { return module->path == c.runs; });
                if (runs == loaded.end() || runs != loaded.begin()) bits |= 2;
                else if (!(*runs)->image.Contains(sim::ShippedDll::BranchTarget(0x58AA2A))) bits |= 2;
                // The game goes on in its own folder and sets up its HUD.
                if (sim::CurrentDirectory() != "C:\\GAME") bits |= 4;
                std::string failure;
                if (!sim::LoadHostHudDictionary(&failure)) {
                    std::fprintf(stderr, "%s\n", failure.c_str());
                    bits |= 8;
                }
                const std::string hudPath =
                    reinterpret_cast<const char*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(0x5BA860)));
                if (hudPath != std::string(c.gamePath) + "\\hud.txd") bits |= 8;
                sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
                sim::RunFor(2000);
                int loadedTxds = 0;
                for (const sim::TxdSlot& slot : sim::TxdSlots()) {
                    if (slot.name == "hud") continue;
                    if (!slot.loaded || slot.path.rfind(std::string(c.gamePath) + "\\", 0) != 0) bits |= 16;
                    ++loadedTxds;
                }
                if (loadedTxds != 6) bits |= 16;
                const std::string log = ReadText(game.path() + "/" + Linux(c.dataFolder) + "/Veldrane.log");
                std::vector<std::string> lines = {c.dataFolderLine,
                                                  "host check: 1.0 US, accepted: gta_sa.exe in C:\\GAME, 14383616 bytes",
                                                  "start-up done"};
                for (size_t i = 1; i < loaded.size(); ++i) {
                    lines.push_back("another copy of Veldrane stood down (patched nothing, started no thread): version \"" +
                                    std::string(VELDRANE_VERSION) + "\" from " + loaded[i]->path);
                }
                if (loaded.size() > 1) {
                    lines.push_back("this copy runs: version \"" + std::string(VELDRANE_VERSION) + "\" from " + c.runs +
                                    "; keep only one copy");
                }
                for (const std::string& line : lines) {
                    if (!test::HasLogLine(log, line)) {
                        std::fprintf(stderr, "no line \"%s\"\n", line.c_str());
                        bits |= 32;
                    }
                }
                if (bits != 0) std::fprintf(stderr, "the log:\n%s\n", log.c_str());
                return bits;
            });
            ASSERT_GE(status, 0) << "the game crashed";
            EXPECT_EQ(status & 1, 0) << "a copy did not load, or the game was closed (message above)";
            EXPECT_EQ(status & 2, 0) << "the hooks are not the first loaded copy's";
            EXPECT_EQ(status & 4, 0) << "the game's current directory was not set back";
            EXPECT_EQ(status & 8, 0) << "the game cannot load the HUD dictionary it was pointed at";
            EXPECT_EQ(status & 16, 0) << "the game did not load the six dictionaries from the data folder used";
            EXPECT_EQ(status & 32, 0) << "the log in the data folder lacks a line (above)";
        }
    }
}

// The game copies each path it is given into a buffer of MAX_PATH bytes: a
// data folder so deep that its paths do not fit is not handed to the game,
// which keeps its own HUD dictionary; Veldrane still runs and says why.
TEST(AsiLoader, ADataFolderTooDeepForTheGamesRoutinesIsNotHandedToIt) {
    const int status = test::RunInChild([] {
        test::GameFolder game;
        // C:\GAME\scripts\<233>\V.asi is 255 characters; scripts\<233>\Veldrane\about.txd is 260.
        const std::string deep = "scripts\\" + std::string(233, 'd');
        const LoaderCase c{"deep", {}, "Veldrane", nullptr, nullptr, nullptr};
        PrepareGame(game, c);
        PutPlugin(game, deep + "\\V.asi");
        std::filesystem::rename(game.path() + "/Veldrane", game.path() + "/" + Linux(deep) + "/Veldrane");
        sim::MapHostImage();
        const uint32_t gamesOwn = sim::HostGet<uint32_t>(0x5BA860);
        const auto loaded = sim::RunAsiLoader();
        int bits = 0;
        if (loaded.size() != 1 || !loaded[0]->attached || !sim::MessageBoxes().empty()) bits |= 1;
        if (sim::HostGet<uint32_t>(0x5BA860) != gamesOwn) bits |= 2;
        sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
        if (!sim::TxdSlots().empty()) bits |= 4;
        const std::string log = ReadText(game.path() + "/" + Linux(deep) + "/Veldrane/Veldrane.log");
        if (!test::HasLogLine(log, "dictionaries: the data folder's path is too long for the game (259 characters at "
                                   "most) or has characters outside Windows' ANSI code page: no dictionary is loaded, "
                                   "the game keeps its own HUD dictionary")) {
            bits |= 8;
        }
        if (!test::HasLogLine(log, "start-up done")) bits |= 8;
        if (bits != 0) std::fprintf(stderr, "%s\n", log.c_str());
        return bits;
    });
    ASSERT_GE(status, 0) << "the game crashed (a path overran the game's buffer?)";
    EXPECT_EQ(status & 1, 0) << "Veldrane did not run, or showed a message";
    EXPECT_EQ(status & 2, 0) << "the game was pointed at a HUD dictionary path it cannot take";
    EXPECT_EQ(status & 4, 0) << "a dictionary path the game cannot take was handed to it";
    EXPECT_EQ(status & 8, 0) << "the log does not say why no dictionary is loaded (above)";
}

// A plug-in whose own path is too long for MAX_PATH cannot tell where it lies,
// nor spell paths from the current directory the loader set (its folder): it
// reads the data folder in the game's folder, checks the game's executable by
// its whole path, and says so.
TEST(AsiLoader, APluginWhosePathIsTooLongToTellReadsTheGamesDataFolder) {
    const int status = test::RunInChild([] {
        test::GameFolder game;
        const LoaderCase c{"long", {}, "Veldrane", nullptr, nullptr, nullptr};
        PrepareGame(game, c);
        // C:\GAME\scripts\<252>\Veldrane.asi is 281 characters, its folder 268.
        const std::string plugin = "C:\\GAME\\scripts\\" + std::string(252, 'l') + "\\Veldrane.asi";
        PutPlugin(game, plugin.substr(8));
        const auto loaded = sim::RunAsiLoader();
        int bits = 0;
        if (loaded.size() != 1 || !loaded[0]->attached || !sim::MessageBoxes().empty()) bits |= 1;
        sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
        if (sim::TxdSlots().size() != 6) bits |= 2;
        const std::string log = game.ReadLog();
        if (!test::HasLogLine(log, "data folder C:\\GAME\\Veldrane, the game's (where Veldrane.asi lies is too long to tell)") ||
            !test::HasLogLine(log, "host check: 1.0 US, accepted: gta_sa.exe in C:\\GAME, 14383616 bytes")) {
            bits |= 4;
        }
        if (bits != 0) std::fprintf(stderr, "%s\n", log.c_str());
        return bits;
    });
    ASSERT_GE(status, 0) << "the game crashed";
    EXPECT_EQ(status & 1, 0) << "Veldrane did not run, or showed a message";
    EXPECT_EQ(status & 2, 0) << "the game did not load the six dictionaries of the game's data folder";
    EXPECT_EQ(status & 4, 0) << "the log does not say which data folder it read and why (above)";
}

}  // namespace
