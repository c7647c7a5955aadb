// The virtual clock's rule: which thread runs next, and where the clock moves
// when none is due. The simulated host's threads and the editor page's fibres
// both follow it; each keeps its own threads and its own way of switching.
//
// A thread is anything with `wake` (when it is due, in microseconds) and
// `order` (when it was queued: the later, the higher). `eligible(t)` says
// whether it may run at all (not finished, not suspended, not held by the
// loader).
#pragma once

#include <stdint.h>

#include <algorithm>
#include <type_traits>

namespace sim::schedule {

// A zero-length Sleep still takes this long, so that a thread that only
// yields lets the clock move.
constexpr uint64_t ZeroSleepCostMicroseconds = 10;

// When a thread that sleeps `milliseconds` at `now` is due again.
inline uint64_t WakeAfterSleep(uint64_t now, uint32_t milliseconds, uint32_t overrunMicroseconds = 0) {
    return now + (milliseconds == 0 ? ZeroSleepCostMicroseconds : uint64_t{milliseconds} * 1000u + overrunMicroseconds);
}

// The thread to run now: of those due by `now`, the one with the earliest
// wake-up, and of two due together the one queued first. Null if none is due.
template <class Threads, class Eligible>
auto NextDue(const Threads& threads, uint64_t now, Eligible eligible) {
    std::decay_t<decltype(*threads.begin())> best = nullptr;
    for (auto* t : threads) {
        if (!eligible(t) || t->wake > now) continue;
        if (best == nullptr || t->wake < best->wake || (t->wake == best->wake && t->order < best->order)) best = t;
    }
    return best;
}

// Where the clock goes once nothing is due: to the earliest wake-up, but never
// back and never past `limit` (nor to `limit` when no thread will wake).
template <class Threads, class Eligible>
uint64_t NextClock(const Threads& threads, uint64_t now, uint64_t limit, Eligible eligible) {
    bool any = false;
    uint64_t earliest = 0;
    for (auto* t : threads) {
        if (!eligible(t)) continue;
        if (!any || t->wake < earliest) earliest = t->wake;
        any = true;
    }
    return any && earliest < limit ? std::max(earliest, now) : limit;
}

// Runs every thread due now, one at a time, each until it waits again
// (`run(t)` gives it the processor and returns when it has given it back);
// threads that become due meanwhile, at this moment, run too.
template <class Threads, class Eligible, class Run>
void RunDue(const Threads& threads, uint64_t now, Eligible eligible, Run run) {
    while (auto* t = NextDue(threads, now, eligible)) run(t);
}

// Moves the clock from `now` to `target`, running each thread as it falls due,
// and last the threads due at `target` itself.
template <class Threads, class Eligible, class Run>
void RunTo(const Threads& threads, uint64_t& now, uint64_t target, Eligible eligible, Run run) {
    while (now < target) {
        RunDue(threads, now, eligible, run);
        now = NextClock(threads, now, target, eligible);
    }
    RunDue(threads, now, eligible, run);
}

}  // namespace sim::schedule
