// The virtual clock's rule, which the simulated host's threads and the editor
// page's fibres share: which thread runs next, and where the clock moves.
#include "sim/schedule_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Waiter {
    char name;
    uint64_t wake;
    uint64_t order;
    bool eligible = true;
};

bool Eligible(const Waiter* w) { return w->eligible; }

TEST(ScheduleRule, TheThreadDueEarliestRunsFirstAndTiesGoToTheOneQueuedFirst) {
    struct Case {
        const char* what;
        std::vector<Waiter> waiters;
        uint64_t now;
        char expected;  // 0: none due
    };
    const Case cases[] = {
        {"the earliest wake-up of those due", {{'a', 300, 1}, {'b', 100, 2}, {'c', 200, 3}}, 300, 'b'},
        {"the same wake-up: queued first", {{'a', 100, 5}, {'b', 100, 2}, {'c', 100, 9}}, 100, 'b'},
        {"one not yet due is passed over", {{'a', 500, 1}, {'b', 200, 2}}, 300, 'b'},
        {"none due yet", {{'a', 500, 1}, {'b', 400, 2}}, 300, 0},
        {"a finished, suspended or held thread never runs", {{'a', 0, 1, false}, {'b', 250, 2}}, 300, 'b'},
        {"no threads", {}, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Waiter> waiters = c.waiters;
        std::vector<Waiter*> threads;
        for (Waiter& w : waiters) threads.push_back(&w);
        const Waiter* next = sim::schedule::NextDue(threads, c.now, Eligible);
        EXPECT_EQ(next != nullptr ? next->name : 0, c.expected);
    }
}

TEST(ScheduleRule, TheClockMovesToTheEarliestWakeUpButNeverBackNorPastTheLimit) {
    struct Case {
        const char* what;
        std::vector<Waiter> waiters;
        uint64_t now, limit, expected;
    };
    const Case cases[] = {
        {"to the earliest wake-up", {{'a', 900, 1}, {'b', 400, 2}}, 100, 1000, 400},
        {"not past the limit", {{'a', 900, 1}}, 100, 500, 500},
        {"no thread will wake: the limit", {{'a', UINT64_MAX, 1}}, 100, 500, 500},
        {"no threads: the limit", {}, 100, 500, 500},
        {"an ineligible thread holds nothing back", {{'a', 200, 1, false}, {'b', 300, 2}}, 100, 500, 300},
        {"never back", {{'a', 50, 1}}, 100, 500, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Waiter> waiters = c.waiters;
        std::vector<Waiter*> threads;
        for (Waiter& w : waiters) threads.push_back(&w);
        EXPECT_EQ(sim::schedule::NextClock(threads, c.now, c.limit, Eligible), c.expected);
    }
}

TEST(ScheduleRule, ZeroSleepsCostALittleAndOthersWakeWhenAsked) {
    EXPECT_EQ(sim::schedule::WakeAfterSleep(1000, 0), 1000 + sim::schedule::ZeroSleepCostMicroseconds);
    EXPECT_EQ(sim::schedule::WakeAfterSleep(1000, 50), 51000u);
    EXPECT_EQ(sim::schedule::WakeAfterSleep(1000, 50, 7), 51007u);
}

// Threads as the two schedulers see them: each run is one pass of a worker,
// which then sleeps its period; one starts another on its first pass, as the
// key watcher starts the phone's thread.
struct Sleeper {
    char name;
    uint64_t wake = 0;
    uint64_t order = 0;
    uint64_t period = 0;  // microseconds
    int passesLeft = 0;
    bool eligible = true;
    bool startsAnother = false;
};

TEST(ScheduleRule, ASessionRunsEachThreadAtItsWakeUpsInOrderAndANewOneAfterThoseDueWithIt) {
    std::vector<Sleeper*> threads;
    uint64_t now = 0, order = 0;
    std::string trace;
    auto add = [&](char name, uint64_t periodMs, int passes, bool startsAnother = false) {
        threads.push_back(new Sleeper{name, now, ++order, periodMs * 1000, passes, true, startsAnother});
    };
    add('a', 30, 100);
    add('b', 50, 100, true);
    add('c', 50, 100);
    // Held as the loader's lock holds a thread created during the attach.
    threads.back()->eligible = false;
    auto eligible = [](const Sleeper* s) { return s->eligible && s->passesLeft > 0; };
    auto run = [&](Sleeper* s) {
        trace += std::to_string(now / 1000) + s->name + " ";
        if (s->startsAnother) {
            s->startsAnother = false;
            add('p', 10, 2);
        }
        --s->passesLeft;
        s->wake = sim::schedule::WakeAfterSleep(now, static_cast<uint32_t>(s->period / 1000));
        s->order = ++order;
    };
    sim::schedule::RunTo(threads, now, 60000, eligible, run);
    EXPECT_EQ(trace, "0a 0b 0p 10p 30a 50b 60a ");
    EXPECT_EQ(now, 60000u);
    // Released: it runs at once, then at its own wake-ups.
    threads[2]->eligible = true;
    trace.clear();
    sim::schedule::RunTo(threads, now, 100000, eligible, run);
    EXPECT_EQ(trace, "60c 90a 100b ");
    for (Sleeper* s : threads) delete s;
}

}  // namespace
