// What the plug-in asks of the machine in each HUD state, counted on the
// virtual clock: per thread, its wake-ups (Sleep returns) and its reads of host
// memory a second; per frame, its calls into the host's drawing routines.
// Counts, not times: the same on every machine and every run.
//
//   veldrane-bench-virtual [--seconds N] [--data FOLDER] [--dll ASI]
//
// Each state runs in a child process of its own with a fresh plug-in, as the
// loader attaches it. The host draws 60 frames a virtual second through the
// status and ammo-text sites while the window runs. Host reads are counted by
// the accessors of the simulator build; with --dll (the shipped bytes, which
// have no counter) that column stays empty.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/shipped_dll.h"
#include "sim/sim.h"
#include "child_process.h"
#include "host_states.h"
#include "support/plugin_env.h"

namespace {

using bench::FullHudKey;
using bench::Event;
using bench::IdlePlayer;
using bench::NoEvents;
constexpr uint32_t TextureLoadSite = 0x5BD765;
constexpr int FramesPerSecond = 60;
// Start-up, the first money sample, the weapon thread's first pass and the
// ring worker's 5 s pause before its first pass happen before the window opens:
// the window sees each state as it lasts.
constexpr int SettleMs = 6000;

// The plug-in's threads, in the order the tables list them.
constexpr const char* ThreadNames[] = {"RingSegmentThread", "MoneyThread",    "VitalsThread",
                                       "DamageThread",      "WantedThread",   "WeaponThread",
                                       "HudStateThread",    "PhoneThread",    "AboutThread"};
constexpr int ThreadCount = sizeof ThreadNames / sizeof ThreadNames[0];

// The host routines the hooks may call, grouped for the frame table.
struct RoutineGroup {
    const char* name;
    std::vector<const char*> routines;
};
const std::vector<RoutineGroup>& Groups() {
    static const std::vector<RoutineGroup> groups = {
        {"sprites", {"DrawSprite"}},
        {"text prints", {"PrintString"}},
        {"font setters",
         {"SetBackground", "SetScale", "SetProportional", "SetFontStyle", "SetOrientation", "SetRightJustifyWrap",
          "SetEdge", "SetDropColour", "SetColour"}},
        {"colour routines", {"MakeRgba", "GetHudColour"}},
        {"text formatting", {"Sprintf", "AsciiToGxt"}},
        {"dictionary routines",
         {"AddTxdSlot", "LoadTxd", "AddTxdRef", "PushCurrentTxd", "SetCurrentTxd", "PopCurrentTxd", "SetSpriteTexture"}},
    };
    return groups;
}
constexpr int MaxGroups = 8;

struct State {
    const char* name;
    bool aboutSlides;
    std::function<void()> setUp;
    std::function<std::vector<Event>(int windowMs)> script;
};

// The states of the wall-clock benchmark, set up the same way.
std::vector<State> States() {
    return {
        {"no player", false, [] { test::ScriptedPlayer::Present(false); }, NoEvents},
        {"player idle", false, IdlePlayer, NoEvents},
        {"full HUD", false,
         [] {
             IdlePlayer();
             sim::HostSet<uint32_t>(FullHudKey, 0x00FF0000);
         },
         NoEvents},
        {"phone", false, IdlePlayer, bench::PhonePresses},
        {"money change", false, IdlePlayer, bench::MoneyChanges},
        {"about slides", true, IdlePlayer, NoEvents},
    };
}

// What a child sends back: plain data through a pipe.
struct Result {
    int ok = 0;
    uint32_t wakeUps[ThreadCount] = {};
    uint32_t hostReads[ThreadCount] = {};
    uint32_t drawThreadReads = 0;  // the hooks, on the host's drawing thread
    uint32_t frames = 0;
    uint32_t frameFailures = 0;
    uint32_t groupCalls[MaxGroups] = {};
    uint32_t otherCalls = 0;  // a routine of no group
    uint32_t mostCallsInAFrame = 0;
    uint32_t fewestCallsInAFrame = 0;
};

std::string DataFolder;  // "" : test dictionaries and no INI files
std::string ShippedAsi;  // "" : the plug-in's sources as built for the simulator

void CopyDataFolder(const test::GameFolder& game) {
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder)) {
        std::filesystem::copy(entry.path(), game.path() + "/Veldrane/" + entry.path().filename().string(),
                              std::filesystem::copy_options::overwrite_existing);
    }
}

// Main.ini as given, with ShowAboutAtStart=0 (added when it is missing).
void TurnAboutSlidesOff(test::GameFolder& game) {
    std::ifstream in(game.path() + "/Veldrane/Main.ini");
    std::ostringstream out;
    std::string line;
    bool set = false;
    while (std::getline(in, line)) {
        if (line.rfind("ShowAboutAtStart", 0) == 0) {
            const bool crlf = !line.empty() && line.back() == '\r';
            line = crlf ? "ShowAboutAtStart=0\r" : "ShowAboutAtStart=0";
            set = true;
        }
        out << line << "\n";
    }
    std::string text = out.str();
    if (!set) text = "[MAIN]\nShowAboutAtStart=0\n" + text;
    game.Write("Veldrane/Main.ini", text);
}

// Which of ThreadNames each simulated thread is; -1 for none.
std::vector<int> NameThreads(const std::vector<sim::ThreadInfo>& atAttach, bool aboutShown) {
    std::vector<int> names;
    if (ShippedAsi.empty()) {
        for (const sim::ThreadInfo& t : sim::Threads()) {
            int found = -1;
            for (int i = 0; i < ThreadCount; ++i) found = t.name == ThreadNames[i] ? i : found;
            names.push_back(found);
        }
        return names;
    }
    // The shipped DLL has no symbols: name its threads by the order start-up
    // creates them in: the about thread when shown, the seven workers in the
    // table's order, then the log's thread; the only thread made later is the
    // phone's.
    const size_t attached = atAttach.size();
    const size_t first = aboutShown ? 1 : 0;
    for (const sim::ThreadInfo& t : sim::Threads()) {
        const size_t index = static_cast<size_t>(t.index);
        if (index >= attached) {
            names.push_back(7);
        } else if (first == 1 && index == 0) {
            names.push_back(8);
        } else if (index - first < 7) {
            names.push_back(static_cast<int>(index - first));
        } else {
            names.push_back(index - first == 7 ? 9 : -1);
        }
    }
    return names;
}

// In the child: set the state up, settle, then count over the window.
Result Measure(const State& state, test::GameFolder& game, int windowMs) {
    Result result;
    if (DataFolder.empty()) {
        test::WritePluginDictionaries(game);
    } else {
        CopyDataFolder(game);
    }
    if (!state.aboutSlides) TurnAboutSlidesOff(game);
    sim::MapHostImage();
    state.setUp();

    static sim::ShippedDll dll;  // lives as long as the child
    if (ShippedAsi.empty()) {
        if (!test::Attach()) return result;
    } else {
        std::string error;
        if (!dll.Load(ShippedAsi, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return result;
        }
        if (!dll.Attach()) return result;
    }
    const std::vector<sim::ThreadInfo> atAttach = sim::Threads();
    // The game's loading screens, then it loads its HUD dictionary (the plug-in's with it).
    sim::RunFor(300);
    if (!sim::EnterSite(TextureLoadSite, test::DistinctRegisters(), {}).failure.empty()) return result;

    std::vector<Event> events = state.script(windowMs);
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.atMs < b.atMs; });
    const uint64_t opening = sim::NowMilliseconds() + SettleMs;
    auto runTo = [](uint64_t ms) {
        const uint64_t now = sim::NowMilliseconds();
        if (ms > now) sim::RunFor(static_cast<uint32_t>(ms - now));
    };
    size_t next = 0;
    for (; next < events.size() && events[next].atMs < 0; ++next) {
        runTo(opening + events[next].atMs);
        events[next].act();
    }
    runTo(opening);

    // Counts at the opening; threads made later (the phone's) start from 0.
    const std::vector<sim::ThreadInfo> before = sim::Threads();
    uint32_t drawReadsInFrames = 0;
    result.fewestCallsInAFrame = UINT32_MAX;
    const uint32_t frames = static_cast<uint32_t>(windowMs) * FramesPerSecond / 1000;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const uint64_t frameAt = opening + uint64_t{frame} * 1000 / FramesPerSecond;
        for (; next < events.size() && opening + events[next].atMs <= frameAt; ++next) {
            runTo(opening + events[next].atMs);
            events[next].act();
        }
        runTo(frameAt);
        const uint32_t readsBefore = sim::HostReadsOffPluginThreads();
        const sim::Frame drawn = sim::DrawFrame();
        drawReadsInFrames += sim::HostReadsOffPluginThreads() - readsBefore;
        if (!drawn.failures.empty()) ++result.frameFailures;
        for (const sim::HostCall& call : drawn.draws.calls) {
            bool grouped = false;
            for (size_t g = 0; g < Groups().size() && !grouped; ++g) {
                for (const char* routine : Groups()[g].routines) {
                    if (call.routine != routine) continue;
                    ++result.groupCalls[g];
                    grouped = true;
                    break;
                }
            }
            if (!grouped) ++result.otherCalls;
        }
        const uint32_t calls = static_cast<uint32_t>(drawn.draws.calls.size());
        result.mostCallsInAFrame = std::max(result.mostCallsInAFrame, calls);
        result.fewestCallsInAFrame = std::min(result.fewestCallsInAFrame, calls);
    }
    runTo(opening + windowMs);
    result.frames = frames;
    result.drawThreadReads = drawReadsInFrames;

    const std::vector<sim::ThreadInfo> after = sim::Threads();
    const std::vector<int> names = NameThreads(atAttach, state.aboutSlides);
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= names.size() || names[i] < 0) continue;
        const uint32_t wakeUps0 = i < before.size() ? before[i].sleepReturns : 0;
        const uint32_t reads0 = i < before.size() ? before[i].hostReads : 0;
        result.wakeUps[names[i]] += after[i].sleepReturns - wakeUps0;
        result.hostReads[names[i]] += after[i].hostReads - reads0;
    }
    result.ok = 1;
    return result;
}

Result RunInChild(const State& state, int windowMs) {
    return bench::RunInChild<Result>([&](test::GameFolder& game) { return Measure(state, game, windowMs); });
}

std::string Rate(uint32_t count, int seconds) {
    if (count == 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(count) / seconds);
    return text;
}

std::string PerFrame(uint32_t count, uint32_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", frames == 0 ? 0.0 : static_cast<double>(count) / frames);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--seconds" && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else if (option == "--data" && i + 1 < argc) {
            DataFolder = argv[++i];
        } else if (option == "--dll" && i + 1 < argc) {
            ShippedAsi = argv[++i];
        } else {
            seconds = 0;
            break;
        }
    }
    if (seconds <= 0 || seconds > 3600) {
        std::fprintf(stderr, "usage: %s [--seconds N, default 60] [--data FOLDER] [--dll ASI]\n", argv[0]);
        return 2;
    }
    const bool readsCounted = ShippedAsi.empty();

    std::vector<State> states = States();
    std::vector<Result> results;
    for (const State& state : states) results.push_back(RunInChild(state, seconds * 1000));
    int failures = 0;
    for (size_t s = 0; s < states.size(); ++s) {
        if (!results[s].ok) {
            std::fprintf(stderr, "%s: the run failed\n", states[s].name);
            ++failures;
        }
        if (results[s].frameFailures != 0) {
            std::fprintf(stderr, "%s: %u frames broke a hook contract\n", states[s].name, results[s].frameFailures);
            ++failures;
        }
    }

    std::printf("%s, %d virtual seconds per state, %d frames a second\n\n",
                ShippedAsi.empty() ? "the plug-in's sources (simulator build)" : ShippedAsi.c_str(), seconds,
                FramesPerSecond);
    auto header = [&](const char* first) {
        std::printf("| %s |", first);
        for (const State& state : states) std::printf(" %s |", state.name);
        std::printf("\n|---|");
        for (size_t s = 0; s < states.size(); ++s) std::printf("---:|");
        std::printf("\n");
    };
    auto threadTable = [&](const char* title, uint32_t Result::*total, const uint32_t (Result::*column)[ThreadCount]) {
        std::printf("%s\n\n", title);
        header("thread");
        for (int t = 0; t < ThreadCount; ++t) {
            std::printf("| %s |", ThreadNames[t]);
            for (const Result& r : results) std::printf(" %s |", Rate((r.*column)[t], seconds).c_str());
            std::printf("\n");
        }
        std::printf("| all threads |");
        for (const Result& r : results) {
            uint32_t sum = 0;
            for (int t = 0; t < ThreadCount; ++t) sum += (r.*column)[t];
            std::printf(" **%s** |", Rate(sum, seconds).c_str());
        }
        std::printf("\n");
        if (total != nullptr) {
            std::printf("| hooks, per frame drawn |");
            for (const Result& r : results) std::printf(" %s |", PerFrame(r.*total, r.frames).c_str());
            std::printf("\n");
        }
        std::printf("\n");
    };
    threadTable("Wake-ups a second (Sleep returns):", nullptr, &Result::wakeUps);
    if (readsCounted) {
        threadTable("Host-memory reads a second:", &Result::drawThreadReads, &Result::hostReads);
    } else {
        std::printf("Host-memory reads: not counted in the shipped DLL (the counter is the simulator build's).\n\n");
    }

    std::printf("Calls into the host per frame (mean over the window):\n\n");
    header("routines");
    for (size_t g = 0; g < Groups().size(); ++g) {
        std::printf("| %s |", Groups()[g].name);
        for (const Result& r : results) std::printf(" %s |", PerFrame(r.groupCalls[g], r.frames).c_str());
        std::printf("\n");
    }
    std::printf("| all calls |");
    for (const Result& r : results) {
        uint32_t sum = r.otherCalls;
        for (size_t g = 0; g < Groups().size(); ++g) sum += r.groupCalls[g];
        std::printf(" **%s** |", PerFrame(sum, r.frames).c_str());
    }
    std::printf("\n| fewest and most in one frame |");
    for (const Result& r : results) std::printf(" %u to %u |", r.fewestCallsInAFrame, r.mostCallsInAFrame);
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}
