// An older Veldrane left in the game folder beside this build: the real 1.0.0,
// built from the repository's history (Veldrane-1.0.0.asi). It cannot see other
// copies, so it runs whatever this build does; this build must see it in
// either load order, keep the game from waiting for ever on the hud.txd that
// 1.0.0 points the game at (the release ships none), and say in its log which
// file to remove.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/shipped_dll.h"
#include "support/in_child.h"
#include "support/plugin_env.h"
#include "txd.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const OlderPath = VELDRANE_RELEASE_1_0_0_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;
const char* const OtherPluginPath = PE_FIXTURE_PATH;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The shipped data folder, without a hud.txd (the release has none), and the game's own HUD dictionary.
void InstallRelease(test::GameFolder& game) {
    game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
    game.Write("Veldrane/Radar.ini", ReadText(std::string(DataFolder) + "/Radar.ini"));
    test::WritePluginDictionaries(game);
    txd::Dictionary hud;
    hud.textures.push_back({"radardisc", 2, 2, std::vector<uint8_t>(16, 0x80)});
    std::string error;
    game.MakeDirectory("models");
    if (!txd::WriteFile(game.path() + "/models/hud.txd", hud, error)) std::fprintf(stderr, "%s\n", error.c_str());
}

bool Inside(uintptr_t address, const sim::PeImage& image) {
    return address - reinterpret_cast<uintptr_t>(image.base) < image.size;
}

struct Copy {
    bool older;  // 1.0.0, else this build
    const char* windowsPath;
};

TEST(OlderCopy, ThisBuildSeesRelease100InEitherOrderAndTheGameDoesNotWaitOnAMissingHudTxd) {
    struct stat older{};
    ASSERT_EQ(stat(OlderPath, &older), 0) << OlderPath << " is missing: the dll build makes it from commit 7acaa40 "
                                          << "of this repository (it needs git and a clone with that commit)";
    const struct {
        const char* name;
        Copy first, second;
    } cases[] = {
        // "Veldrane 1.0.asi" comes before "Veldrane.asi" in a folder's listing, "VeldraneHUD.asi" after it.
        {"1.0.0 loaded first, this build second", {true, "C:\\GAME\\Veldrane 1.0.asi"}, {false, "C:\\GAME\\Veldrane.asi"}},
        {"this build loaded first, 1.0.0 second", {false, "C:\\GAME\\Veldrane.asi"}, {true, "C:\\GAME\\VeldraneHUD.asi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Copy& olderCopy = c.first.older ? c.first : c.second;
        const Copy& current = c.first.older ? c.second : c.first;
        const int bits = test::RunInChild([&] {
            test::GameFolder game;
            InstallRelease(game);
            sim::MapHostImage();
            sim::PeImage images[2];
            const Copy* copies[2] = {&c.first, &c.second};
            size_t threadsBefore[2], protectsBefore[2];
            std::vector<sim::ProtectCall> protectsAfter;
            for (int i = 0; i < 2; ++i) {
                std::string error;
                if (!sim::LoadPe(copies[i]->older ? OlderPath : AsiPath, sim::ResolveWindowsImport, nullptr, images[i], error)) {
                    std::fprintf(stderr, "%s\n", error.c_str());
                    return 1;
                }
                sim::RegisterModule(copies[i]->windowsPath, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(images[i].base)),
                                    images[i].size);
                threadsBefore[i] = sim::Threads().size();
                protectsBefore[i] = sim::ProtectCalls().size();
                const sim::PeImage& image = images[i];
                if (!sim::Notify([&image](DWORD reason) { return sim::CallEntry(image, reason); }, DLL_PROCESS_ATTACH)) {
                    return 1;
                }
                protectsAfter = sim::ProtectCalls();
            }
            const sim::PeImage& ours = images[c.first.older ? 1 : 0];
            int status = 0;
            // The game's loading screens, then it sets up its HUD: first its own dictionary, from the path at 0x5BA860.
            sim::RunFor(300);
            std::string failure;
            if (!sim::LoadHostHudDictionary(&failure)) {
                std::fprintf(stderr, "%s\n", failure.c_str());
                status |= 2;
            }
            sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            sim::DrawFrame();
            sim::RunFor(3000);

            if (c.first.older) {
                // This build stood down: no thread, and no write but the HUD dictionary's path.
                if (sim::Threads().size() != threadsBefore[1]) status |= 4;
                if (protectsAfter.size() != protectsBefore[1] + 1 || protectsAfter.back().address != 0x5BA860u) status |= 4;
            } else {
                // This build runs, but its workers must not fight 1.0.0's over the host's operands.
                int running = 0;
                for (const sim::ThreadInfo& t : sim::Threads()) {
                    if (Inside(t.startRoutine, ours) && !t.suspended && !t.finished) ++running;
                }
                if (running != 0) {
                    std::fprintf(stderr, "%d threads of this build still run\n", running);
                    status |= 8;
                }
            }
            const std::string log = game.ReadLog();
            const std::string older = olderCopy.windowsPath;
            std::vector<std::string> lines = {
                "an older copy of Veldrane runs (a release before 1.1.0, which cannot see other copies): " + older,
                "dictionary Veldrane\\hud.txd missing: the older copy points the game at it, and the game would wait "
                "for it for ever: the game's own HUD dictionary is put back",
                "remove the older copy: " + older,
            };
            lines.push_back(c.first.older ? std::string("this copy stands down (patched only the HUD dictionary's path, "
                                                        "started no thread): version \"1.1.0\" from ") + current.windowsPath
                                          : std::string("it was loaded after this copy and took over the HUD: this "
                                                        "copy's threads are stopped, so that the two do not fight over it"));
            for (const std::string& line : lines) {
                if (!test::HasLogLine(log, line)) {
                    std::fprintf(stderr, "no line \"%s\"\n", line.c_str());
                    status |= 16;
                }
            }
            if (log.rfind("Veldrane 1.1.0, started ", 0) != 0) status |= 16;
            if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
            return status;
        });
        ASSERT_GE(bits, 0) << "the game crashed";
        EXPECT_EQ(bits & 1, 0) << "a copy could not be loaded, or the game was closed";
        EXPECT_EQ(bits & 2, 0) << "the game hangs while it sets up its HUD (above)";
        EXPECT_EQ(bits & 4, 0) << "this build, loaded after 1.0.0, started a thread or wrote host code";
        EXPECT_EQ(bits & 8, 0) << "this build's workers go on writing the host's operands beside 1.0.0's";
        EXPECT_EQ(bits & 16, 0) << "this build's log does not name the older copy and say what to do (above)";
    }
}

// What the guide tells of 1.0.0 in scripts\ under a loader that makes that
// folder the working folder: it finds no gta_sa.exe there and closes the game
// in its own attach, with no message and no log, before any later copy runs.
TEST(OlderCopy, Release100InAWorkingFolderWithoutTheGameClosesItWithoutAWord) {
    const int bits = test::RunInChild([] {
        test::GameFolder scripts(0);  // as scripts\ holds it: no gta_sa.exe, no Veldrane folder
        sim::ShippedDll older;
        std::string error;
        if (!older.Load(OlderPath, error)) return 1;
        int status = older.Attach() ? 2 : 0;
        if (!sim::MessageBoxes().empty()) status |= 4;
        if (!scripts.ReadLog().empty()) status |= 8;
        return status;
    });
    ASSERT_GE(bits, 0) << "1.0.0 crashed";
    EXPECT_EQ(bits & 1, 0) << "1.0.0 could not be loaded";
    EXPECT_EQ(bits & 2, 0) << "the game went on: the guide says that 1.0.0 in scripts\\ closes it";
    EXPECT_EQ(bits & 4, 0) << "1.0.0 showed a message: the guide says it closes the game without one";
    EXPECT_EQ(bits & 8, 0) << "a log was written: the guide says there is none";
}

// A radar that never reaches Veldrane's hook (another plug-in, loaded later,
// took it): the watcher waits for the first frame no longer than its limit,
// then looks and names the plug-in.
TEST(OlderCopy, AWatcherThatSeesNoRadarFrameLooksAfterItsLimit) {
    const int bits = test::RunInChild([] {
        test::GameFolder game;
        InstallRelease(game);
        sim::ShippedDll dll;
        std::string error;
        if (!dll.Load(AsiPath, error) || !dll.Attach()) return 1;
        sim::PeImage other;
        if (!sim::LoadPe(OtherPluginPath, sim::ResolveWindowsImport, nullptr, other, error)) return 1;
        const auto otherStart = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(other.base));
        sim::RegisterModule("C:\\GAME\\OtherHud.asi", otherStart, other.size);
        uint8_t jump[5] = {0xE9};
        const uint32_t displacement = otherStart + 0x1000 - (0x58AA2A + 5);
        std::memcpy(jump + 1, &displacement, 4);
        sim::HostWrite(0x58AA2A, jump, 5);
        sim::RunFor(60000);
        int status = 0;
        if (game.ReadLog().find("other plug-ins") != std::string::npos) status |= 2;
        sim::RunFor(70000);
        const std::string log = game.ReadLog();
        for (const char* line : {"no radar frame has reached Veldrane's hook in 120 s: the watcher looks now",
                                 "leads into OtherHud.asi: another plug-in changed what Veldrane wrote"}) {
            if (log.find(line) == std::string::npos) {
                std::fprintf(stderr, "no line with \"%s\"\n", line);
                status |= 4;
            }
        }
        if (status != 0) std::fprintf(stderr, "%s\n", log.c_str());
        return status;
    });
    ASSERT_GE(bits, 0) << "the game crashed";
    EXPECT_EQ(bits & 1, 0) << "the plug-in could not be loaded";
    EXPECT_EQ(bits & 2, 0) << "the watcher looked within a minute, before a radar frame could be due";
    EXPECT_EQ(bits & 4, 0) << "the log never names the plug-in that took the radar's hook (above)";
}

}  // namespace
