// The virtual clock every worker test stands on.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "host/host_addresses.h"
#include "sim/sim.h"

namespace {

std::vector<uint64_t> Wakes;
DWORD WINAPI TicksEvery100(LPVOID) {
    for (int i = 0; i < 5; ++i) {
        Sleep(100);
        Wakes.push_back(sim::NowMilliseconds());
    }
    return 0;
}

std::atomic<int> ZeroSleeps{0};
DWORD WINAPI OnlySleepsZero(LPVOID) {
    for (;;) {
        ++ZeroSleeps;
        Sleep(0);
    }
}

std::string Order;
DWORD WINAPI WritesA(LPVOID) {
    for (int i = 0; i < 3; ++i) {
        Order += 'A';
        Sleep(0);
    }
    return 0;
}
DWORD WINAPI WritesB(LPVOID) {
    for (int i = 0; i < 3; ++i) {
        Order += 'B';
        Sleep(0);
    }
    return 0;
}

std::atomic<int> Runs{0};
DWORD WINAPI CountsRuns(LPVOID) {
    for (;;) {
        ++Runs;
        Sleep(10);
    }
}

// Three reads of host memory and one write between two sleeps, then a copy
// from one cell into another.
constexpr uint32_t CountedCell = 0xB7CE50;
DWORD WINAPI ReadsThreeWritesOne(LPVOID) {
    Sleep(10);
    const int32_t sum = host::At<int32_t>(CountedCell) + host::At<int32_t>(CountedCell);
    host::At<int32_t>(CountedCell) = sum + host::At<int32_t>(CountedCell);
    Sleep(10);
    host::At<int32_t>(CountedCell + 4) = host::At<int32_t>(CountedCell);
    return 0;
}

HANDLE Start(LPTHREAD_START_ROUTINE routine) { return CreateThread(nullptr, 0, routine, nullptr, 0, nullptr); }

TEST(VirtualClock, SleepWakesAtItsVirtualTimeAndTimeOnlyMovesWhenAllWait) {
    Start(TicksEvery100);
    sim::RunFor(250);
    EXPECT_EQ(Wakes, (std::vector<uint64_t>{100, 200}));
    EXPECT_EQ(sim::NowMilliseconds(), 250u);
    sim::RunFor(1000);
    EXPECT_EQ(Wakes, (std::vector<uint64_t>{100, 200, 300, 400, 500}));
    EXPECT_EQ(sim::LiveThreadCount(), 0);
}

TEST(VirtualClock, ZeroSleepYieldsToThreadsDueAtTheSameMoment) {
    Start(WritesA);
    Start(WritesB);
    sim::RunFor(1);
    EXPECT_EQ(Order, "ABABAB");
}

TEST(VirtualClock, AThreadThatOnlySleepsZeroDoesNotFreezeTheClock) {
    Start(OnlySleepsZero);
    sim::RunFor(5);
    EXPECT_EQ(sim::NowMilliseconds(), 5u);
    EXPECT_EQ(ZeroSleeps.load(), static_cast<int>(5000 / sim::ZeroSleepCostMicroseconds) + 1);
}

TEST(VirtualClock, ThreadsCreatedDuringAttachStartOnlyAfterItReturns) {
    bool ranDuringAttach = true;
    sim::Notify(
        [&](DWORD) {
            Start(CountsRuns);
            sim::RunFor(0);  // a loader lock held: nothing may start yet
            ranDuringAttach = Runs.load() != 0;
            return TRUE;
        },
        DLL_PROCESS_ATTACH);
    EXPECT_FALSE(ranDuringAttach);
    sim::RunFor(0);
    EXPECT_EQ(Runs.load(), 1);
}

TEST(VirtualClock, ASuspendedThreadNeverRunsAgain) {
    HANDLE counter = Start(CountsRuns);
    sim::RunFor(95);
    EXPECT_EQ(Runs.load(), 10);
    EXPECT_EQ(SuspendThread(counter), 0u);
    sim::RunFor(1000);
    EXPECT_EQ(Runs.load(), 10);
}

TEST(VirtualClock, RunUntilReportsTheWaitingThreadsWhenItsLimitIsHit) {
    sim::NameThreadRoutine(CountsRuns, "CountsRuns");
    Start(CountsRuns);
    EXPECT_TRUE(sim::RunUntil([] { return Runs.load() >= 3; }, 100));
    EXPECT_EQ(sim::NowMilliseconds(), 20u);
    EXPECT_FALSE(sim::RunUntil([] { return false; }, 50));
    const std::string report = sim::WaitReport();
    EXPECT_NE(report.find("CountsRuns: waiting until 80"), std::string::npos) << report;
}

TEST(VirtualClock, TheSameScenarioGivesTheSameScheduleTwice) {
    sim::NameThreadRoutine(TicksEvery100, "Ticks");
    sim::NameThreadRoutine(WritesA, "A");
    sim::NameThreadRoutine(WritesB, "B");
    auto scenario = [] {
        const uint64_t start = sim::NowMicroseconds();
        const size_t from = sim::ScheduleTrace().size();
        Start(TicksEvery100);
        Start(WritesA);
        Start(WritesB);
        sim::RunFor(600);
        // Times relative to the start of the scenario.
        std::string relative;
        std::string trace = sim::ScheduleTrace().substr(from);
        size_t position = 0;
        while (position < trace.size()) {
            const size_t space = trace.find(' ', position);
            const size_t end = trace.find('\n', position);
            relative += std::to_string(std::stoull(trace.substr(position, space - position)) - start) +
                        trace.substr(space, end - space) + "\n";
            position = end + 1;
        }
        return relative;
    };
    const std::string first = scenario();
    Wakes.clear();
    Order.clear();
    const std::string second = scenario();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

}  // namespace

// The benchmarks' counts: wake-ups are Sleep returns, host reads are counted
// per thread through the plug-in's accessors, writes are not reads.
TEST(VirtualClock, WakeUpsAndHostReadsAreCountedPerThread) {
    sim::MapHostImage();
    sim::HostSet<int32_t>(CountedCell, 2);
    Start(ReadsThreeWritesOne);
    Start(TicksEvery100);
    sim::RunFor(15);
    std::vector<sim::ThreadInfo> threads = sim::Threads();
    EXPECT_EQ(threads[0].sleepCalls, 2u);
    EXPECT_EQ(threads[0].sleepReturns, 1u);  // the second sleep has not returned yet
    EXPECT_EQ(threads[0].hostReads, 3u);
    EXPECT_EQ(threads[1].hostReads, 0u);
    EXPECT_EQ(sim::HostGet<int32_t>(CountedCell), 6);

    const uint32_t offThreads = sim::HostReadsOffPluginThreads();
    EXPECT_EQ(host::At<int32_t>(CountedCell), 6);
    EXPECT_EQ(sim::HostReadsOffPluginThreads(), offThreads + 1);

    sim::RunFor(500);
    threads = sim::Threads();
    EXPECT_EQ(threads[0].sleepReturns, 2u);
    EXPECT_EQ(threads[1].sleepReturns, 5u);
    EXPECT_EQ(threads[0].hostReads, 4u);  // one cell copied into another is one read
    EXPECT_EQ(sim::HostGet<int32_t>(CountedCell + 4), 6);
}
