// Processor time the plug-in's threads take in each HUD state, on the wall
// clock. Each state runs in a child process with a fresh plug-in; the child's
// main thread only sleeps while the window is measured, so the process's
// processor time is the plug-in's (plus the simulator's and, under qemu-i386,
// the emulator's).
//
//   veldrane-bench-cpu [seconds per state, default 10]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/sim.h"
#include "sim/shipped_dll.h"
#include "child_process.h"
#include "host_states.h"
#include "support/plugin_env.h"

namespace {

using bench::FullHudKey;
using bench::Event;
using bench::IdlePlayer;
using bench::NoEvents;
// Start-up, the first money sample and the weapon thread's first pass happen
// before the window opens.
constexpr int SettleMs = 2000;

uint64_t Nanoseconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepUntil(uint64_t monotonicNs) {
    for (;;) {
        const uint64_t now = Nanoseconds(CLOCK_MONOTONIC);
        if (now >= monotonicNs) return;
        const uint64_t left = monotonicNs - now;
        timespec ts{static_cast<time_t>(left / 1000000000u), static_cast<long>(left % 1000000000u)};
        nanosleep(&ts, nullptr);
    }
}

DWORD WINAPI SpinOnZeroSleeps(LPVOID) {
    for (;;) Sleep(0);
}

// What a wake-up costs here (20 a second), to read the other rows by their
// Sleep calls a second.
DWORD WINAPI WakeEvery50Ms(LPVOID) {
    for (;;) Sleep(50);
}

uint32_t SleepCalls() {
    uint32_t calls = 0;
    for (const sim::ThreadInfo& t : sim::Threads()) calls += t.sleepCalls;
    return calls;
}

struct State {
    const char* name;
    bool plugin;                         // attached as the loader does
    LPTHREAD_START_ROUTINE calibration;  // a thread of our own instead
    bool aboutSlides;  // Main.ini left at its defaults
    std::function<void()> setUp;
    std::function<std::vector<Event>(int windowMs)> script;
};

std::vector<State> States() {
    return {
        {"calibration: no thread (the emulator alone)", false, nullptr, false, [] {}, NoEvents},
        {"calibration: one thread looping on Sleep(0)", false, SpinOnZeroSleeps, false, [] {}, NoEvents},
        {"calibration: one thread waking every 50 ms", false, WakeEvery50Ms, false, [] {}, NoEvents},
        {"no player", true, nullptr, false, [] { test::ScriptedPlayer::Present(false); }, NoEvents},
        {"player idle", true, nullptr, false, IdlePlayer, NoEvents},
        {"full HUD requested", true, nullptr, false,
         [] {
             IdlePlayer();
             sim::HostSet<uint32_t>(FullHudKey, 0x00FF0000);
         },
         NoEvents},
        {"phone showing", true, nullptr, false, IdlePlayer, bench::PhonePresses},
        {"money change showing", true, nullptr, false, IdlePlayer, bench::MoneyChanges},
        {"about slides", true, nullptr, true, IdlePlayer, NoEvents},
    };
}

struct Result {
    double cpuMs = 0;
    double wallMs = 0;
    uint32_t sleeps = 0;  // Sleep calls of every simulated thread in the window
    int ok = 0;
};

// The plug-in under measure: its sources linked in, or the shipped DLL (--dll).
const char* ShippedAsi = nullptr;
const char* ShippedData = nullptr;

bool AttachPlugin(test::GameFolder& game) {
    if (ShippedAsi == nullptr) return test::Attach();
    for (const auto& entry : std::filesystem::directory_iterator(ShippedData)) {
        const std::string target = game.path() + "/Veldrane/" + entry.path().filename().string();
        if (!std::filesystem::exists(target)) std::filesystem::copy(entry.path(), target);
    }
    static sim::ShippedDll dll;  // lives as long as the child
    std::string error;
    if (!dll.Load(ShippedAsi, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    return dll.Attach();
}

// In the child: set the state up, settle, measure the window.
Result Measure(const State& state, test::GameFolder& game, int windowMs) {
    if (!state.aboutSlides) game.Write("Veldrane/Main.ini", "[MAIN]\nShowAboutAtStart=0\n");
    sim::MapHostImage();
    state.setUp();
    if (state.plugin && !AttachPlugin(game)) return {};
    if (state.calibration != nullptr) CreateThread(nullptr, 0, state.calibration, nullptr, 0, nullptr);

    std::vector<Event> events = state.script(windowMs);
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.atMs < b.atMs; });
    const uint64_t opening = Nanoseconds(CLOCK_MONOTONIC) + uint64_t{SettleMs} * 1000000u;
    auto at = [opening](int ms) { return opening + static_cast<int64_t>(ms) * 1000000; };

    size_t next = 0;
    for (; next < events.size() && events[next].atMs < 0; ++next) {
        SleepUntil(at(events[next].atMs));
        events[next].act();
    }
    SleepUntil(opening);
    const uint64_t cpu0 = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const uint64_t wall0 = Nanoseconds(CLOCK_MONOTONIC);
    const uint32_t sleeps0 = SleepCalls();
    for (; next < events.size(); ++next) {
        SleepUntil(at(events[next].atMs));
        events[next].act();
    }
    SleepUntil(at(windowMs));
    const uint64_t cpu1 = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const uint64_t wall1 = Nanoseconds(CLOCK_MONOTONIC);
    const uint32_t sleeps1 = SleepCalls();
    return {static_cast<double>(cpu1 - cpu0) / 1e6, static_cast<double>(wall1 - wall0) / 1e6, sleeps1 - sleeps0, 1};
}

Result RunInChild(const State& state, int windowMs) {
    return bench::RunInChild<Result>([&](test::GameFolder& game) { return Measure(state, game, windowMs); });
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else: threads made from here on run on the wall clock.
    sim::SetClockMode(sim::ClockMode::RealTime);
    int seconds = 10;
    if (argc > 1) seconds = std::atoi(argv[1]);
    if (argc > 4 && std::string(argv[2]) == "--dll") {
        ShippedAsi = argv[3];
        ShippedData = argv[4];
    }
    if (seconds <= 0 || (argc > 2 && ShippedAsi == nullptr)) {
        std::fprintf(stderr, "usage: %s [seconds per state, default 10] [--dll ASI DATA_FOLDER]\n", argv[0]);
        return 2;
    }
    const int windowMs = seconds * 1000;

    std::printf("| state | CPU ms | wall ms | share of one core | Sleep calls a second |\n|---|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    int failures = 0;
    for (const State& state : States()) {
        const Result r = RunInChild(state, windowMs);
        if (!r.ok) {
            std::printf("| %s | failed | | | |\n", state.name);
            ++failures;
        } else {
            std::printf("| %s | %.1f | %.0f | %.3f%% | %.0f |\n", state.name, r.cpuMs, r.wallMs,
                        100.0 * r.cpuMs / r.wallMs, 1000.0 * r.sleeps / r.wallMs);
        }
        std::fflush(stdout);
    }
    // A spinner gets less than a whole core when the machine is busy.
    double load[1];
    if (getloadavg(load, 1) == 1) {
        std::printf("\nload average (1 min) at the end: %.2f on %ld processors\n", load[0],
                    sysconf(_SC_NPROCESSORS_ONLN));
    }
    return failures == 0 ? 0 : 1;
}
