// Veldrane.asi loaded by the ASI loader players use (Ultimate ASI Loader, as
// the simulated host models it in sim/asi_loader.h): its order, the current
// directory it sets per folder, and the plug-in wherever a player puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/asi_loader.h"
#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"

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

}  // namespace
