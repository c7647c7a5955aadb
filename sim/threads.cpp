// Threads, handles and Sleep on the virtual clock (or in real time).
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

#include "sim/schedule_rule.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

struct SimEvent;

struct SimThread {
    int index = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    HANDLE handle = nullptr;
    bool handleOpen = true;
    bool started = false;
    bool finished = false;
    bool suspended = false;
    bool granted = false;  // holds the baton (virtual mode)
    bool heldByLoader = false;  // created during the attach: waits for it to end
    uint64_t wake = 0;  // NoWake: waits for an event with no time limit
    uint64_t order = 0;
    SimEvent* waitingFor = nullptr;
    uint32_t sleepCalls = 0;
    uint32_t sleepReturns = 0;
    std::atomic<uint32_t> hostReads{0};  // counted without the lock: a read must not wait
    pthread_t thread{};
    std::condition_variable wakeUp;
};

constexpr uint64_t NoWake = UINT64_MAX;

struct SimEvent {
    HANDLE handle = nullptr;
    bool manualReset = false;
    bool signaled = false;
    std::condition_variable set;  // real time: wakes the threads that wait for it
};

struct Scheduler {
    std::mutex mutex;
    std::condition_variable driverWake;
    std::condition_variable gate;  // real time: threads wait for the attach to end
    ClockMode mode = ClockMode::Virtual;
    uint64_t now = 0;
    uint64_t orderCounter = 0;
    SimThread* running = nullptr;  // null: the driver holds the baton
    bool insideAttach = false;
    std::vector<SimThread*> threads;  // never freed: a suspended thread waits for ever
    std::vector<SimEvent*> events;    // never closed: the plug-in keeps its one event for the process
    std::map<uintptr_t, std::string> names;
    std::vector<SuspendCall> suspends;
    std::vector<HANDLE> closed;
    std::vector<std::string> violations;
    std::string trace;
    std::function<void(HANDLE)> suspendObserver;
};

Scheduler& S() {
    static Scheduler* scheduler = new Scheduler;  // outlives threads that never end
    return *scheduler;
}

thread_local SimThread* CurrentThread = nullptr;
// Host reads made off the plug-in's threads: the hooks, on the host's drawing thread.
std::atomic<uint32_t> ReadsOffPluginThreads{0};

uint64_t RealMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

std::string NameOf(const SimThread* t) {
    auto it = S().names.find(reinterpret_cast<uintptr_t>(t->start));
    if (it != S().names.end()) return it->second;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "thread#%d@%#lx", t->index,
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(t->start)));
    return buffer;
}

bool Eligible(const SimThread* t) {
    return !t->finished && !t->suspended && !t->heldByLoader && !ProcessEndedLocked();
}

// Windows threads start with 53-bit x87 precision; Linux ones with 64-bit.
void SetWindowsFpuControlWord() {
    const uint16_t control = 0x027F;
    asm volatile("fldcw %0" : : "m"(control));
}

void BlockForever(std::unique_lock<std::mutex>& lock) {
    std::condition_variable never;
    for (;;) never.wait(lock);
}

void* ThreadMain(void* argument) {
    auto* t = static_cast<SimThread*>(argument);
    CurrentThread = t;
    {
        std::unique_lock<std::mutex> lock(S().mutex);
        if (S().mode == ClockMode::Virtual) {
            t->wakeUp.wait(lock, [&] { return t->granted; });
        } else {
            S().gate.wait(lock, [&] { return !t->heldByLoader; });
            if (t->suspended || ProcessEndedLocked()) BlockForever(lock);
        }
        t->started = true;
    }
    SetWindowsFpuControlWord();
    t->start(t->parameter);
    std::unique_lock<std::mutex> lock(S().mutex);
    t->finished = true;
    if (S().mode == ClockMode::Virtual) {
        t->granted = false;
        S().running = nullptr;
        S().driverWake.notify_all();
    }
    return nullptr;
}

// Virtual mode: gives the baton to `t` and waits until it comes back.
void RunThreadLocked(std::unique_lock<std::mutex>& lock, SimThread* t) {
    char line[96];
    std::snprintf(line, sizeof line, "%llu %s\n", static_cast<unsigned long long>(S().now), NameOf(t).c_str());
    S().trace += line;
    S().running = t;
    t->granted = true;
    t->wakeUp.notify_all();
    S().driverWake.wait(lock, [&] { return S().running == nullptr; });
}

void RunThreadsDueLocked(std::unique_lock<std::mutex>& lock) {
    schedule::RunDue(S().threads, S().now, Eligible, [&](SimThread* t) { RunThreadLocked(lock, t); });
}

SimEvent* FindEventLocked(HANDLE handle) {
    for (SimEvent* e : S().events) {
        if (e->handle == handle) return e;
    }
    return nullptr;
}

// Takes the event's signal if it has one (an auto-reset event then falls back).
bool TakeSignalLocked(SimEvent* e) {
    if (!e->signaled) return false;
    if (!e->manualReset) e->signaled = false;
    return true;
}

SimThread* FindThreadLocked(HANDLE handle) {
    for (SimThread* t : S().threads) {
        if (t->handle == handle && t->handleOpen) return t;
    }
    return nullptr;
}

}  // namespace

void SetClockMode(ClockMode mode) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().mode = mode;
}
ClockMode GetClockMode() { return S().mode; }

std::atomic<uint32_t> SleepOverrun{0};
void SetSleepOverrun(uint32_t microseconds) { SleepOverrun = microseconds; }

uint64_t NowMicroseconds() {
    if (S().mode == ClockMode::RealTime) return RealMicroseconds();
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().now;
}

void RunFor(uint32_t milliseconds) {
    if (S().mode == ClockMode::RealTime) {
        timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
        return;
    }
    std::unique_lock<std::mutex> lock(S().mutex);
    const uint64_t target = S().now + uint64_t{milliseconds} * 1000u;
    schedule::RunTo(S().threads, S().now, target, Eligible, [&](SimThread* t) { RunThreadLocked(lock, t); });
}

bool RunUntil(const std::function<bool()>& condition, uint32_t limitMilliseconds) {
    if (S().mode == ClockMode::RealTime) {
        const uint64_t deadline = RealMicroseconds() + uint64_t{limitMilliseconds} * 1000u;
        while (!condition()) {
            if (RealMicroseconds() >= deadline) return false;
            RunFor(1);
        }
        return true;
    }
    std::unique_lock<std::mutex> lock(S().mutex);
    const uint64_t deadline = S().now + uint64_t{limitMilliseconds} * 1000u;
    for (;;) {
        RunThreadsDueLocked(lock);
        lock.unlock();
        const bool done = condition();
        lock.lock();
        if (done) return true;
        if (S().now >= deadline) return false;
        S().now = schedule::NextClock(S().threads, S().now, deadline, Eligible);
    }
}

std::string WaitReport() {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::ostringstream out;
    out << "virtual clock at " << S().now / 1000 << "." << S().now % 1000 << " ms; threads:";
    if (S().threads.empty()) out << " none";
    for (const SimThread* t : S().threads) {
        out << "\n  " << NameOf(t) << ": ";
        if (t->finished) {
            out << "finished";
        } else if (t->suspended) {
            out << "suspended";
        } else if (t->wake == NoWake) {
            out << "waiting for an event (" << t->sleepCalls << " waits)";
        } else {
            out << "waiting until " << t->wake / 1000 << "." << t->wake % 1000 << " ms (" << t->sleepCalls
                << " sleeps)";
        }
    }
    return out.str();
}

std::vector<ThreadInfo> Threads() {
    std::lock_guard<std::mutex> lock(S().mutex);
    std::vector<ThreadInfo> result;
    for (const SimThread* t : S().threads) {
        result.push_back({t->index, NameOf(t), reinterpret_cast<uintptr_t>(t->start), t->started, t->finished,
                          t->suspended, t->handleOpen, t->wake, t->sleepCalls, t->sleepReturns,
                          t->hostReads.load(std::memory_order_relaxed)});
    }
    return result;
}

int LiveThreadCount() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(std::count_if(S().threads.begin(), S().threads.end(),
                                          [](const SimThread* t) { return !t->finished; }));
}

void NameThreadRoutine(LPTHREAD_START_ROUTINE routine, const std::string& name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().names[reinterpret_cast<uintptr_t>(routine)] = name;
}

std::string ScheduleTrace() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().trace;
}

std::vector<SuspendCall> SuspendCalls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().suspends;
}

void OnSuspend(std::function<void(HANDLE)> observer) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().suspendObserver = std::move(observer);
}

std::vector<HANDLE> ClosedHandles() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().closed;
}

std::vector<std::string> Violations() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().violations;
}

void AddViolation(const std::string& what) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().violations.push_back(what);
}

void SetInsideAttach(bool inside) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().insideAttach = inside;
    if (inside) return;
    for (SimThread* t : S().threads) t->heldByLoader = false;
    S().gate.notify_all();
}

bool OnPluginThread() { return CurrentThread != nullptr; }

void CountHostRead() {
    SimThread* self = CurrentThread;
    (self != nullptr ? self->hostReads : ReadsOffPluginThreads).fetch_add(1, std::memory_order_relaxed);
}

uint32_t HostReadsOffPluginThreads() { return ReadsOffPluginThreads.load(std::memory_order_relaxed); }

// Ends the calling plug-in thread's life for good (ExitProcess off the loader's thread).
void ParkCurrentThreadForever() {
    std::unique_lock<std::mutex> lock(S().mutex);
    SimThread* self = CurrentThread;
    if (self != nullptr && S().mode == ClockMode::Virtual) {
        self->granted = false;
        S().running = nullptr;
        S().driverWake.notify_all();
    }
    BlockForever(lock);
}

void ReleaseAllForProcessEnd() {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().driverWake.notify_all();
}

}  // namespace sim

using namespace sim;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (start == nullptr || creationFlags != 0) {
        S().violations.push_back("CreateThread with a null routine or creation flags the plug-in never uses");
        return nullptr;
    }
    auto* t = new SimThread;
    t->index = static_cast<int>(S().threads.size());
    t->start = start;
    t->parameter = parameter;
    t->handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    t->wake = S().now;
    t->order = ++S().orderCounter;
    t->heldByLoader = S().insideAttach;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    if (pthread_create(&t->thread, &attributes, ThreadMain, t) != 0) {
        pthread_attr_destroy(&attributes);
        delete t;
        return nullptr;
    }
    pthread_attr_destroy(&attributes);
    pthread_detach(t->thread);
    S().threads.push_back(t);
    if (threadId != nullptr) *threadId = 1000 + static_cast<DWORD>(t->index);
    return t->handle;
}

DWORD WINAPI SuspendThread(HANDLE handle) {
    std::function<void(HANDLE)> observer;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        observer = S().suspendObserver;
    }
    if (observer) observer(handle);
    std::lock_guard<std::mutex> lock(S().mutex);
    SimThread* t = FindThreadLocked(handle);
    S().suspends.push_back({handle, t ? t->index : -1, t != nullptr});
    if (t == nullptr) return static_cast<DWORD>(-1);
    const DWORD previous = t->suspended ? 1 : 0;
    t->suspended = true;  // never resumed: the thread never runs again
    return previous;
}

void WINAPI Sleep(DWORD milliseconds) {
    SimThread* self = CurrentThread;
    if (self == nullptr) {
        AddViolation("Sleep(" + std::to_string(milliseconds) + ") on the host's or the loader's thread");
        return;
    }
    if (S().mode == ClockMode::RealTime) {
        {
            std::lock_guard<std::mutex> lock(S().mutex);
            ++self->sleepCalls;
        }
        if (milliseconds == 0) {
            sched_yield();
        } else {
            timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
            while (nanosleep(&ts, &ts) != 0) {
            }
        }
        // A real-time thread cannot be stopped where it stands; a suspended one
        // stops at its next Sleep, which every worker reaches within its period.
        std::unique_lock<std::mutex> lock(S().mutex);
        if (self->suspended || ProcessEndedLocked()) BlockForever(lock);
        ++self->sleepReturns;
        return;
    }
    std::unique_lock<std::mutex> lock(S().mutex);
    ++self->sleepCalls;
    self->wake = schedule::WakeAfterSleep(S().now, milliseconds, SleepOverrun);
    self->order = ++S().orderCounter;
    self->granted = false;
    S().running = nullptr;
    S().driverWake.notify_all();
    self->wakeUp.wait(lock, [&] { return self->granted; });
    ++self->sleepReturns;
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
    std::lock_guard<std::mutex> lock(S().mutex);
    if (attributes != nullptr || name != nullptr) {
        S().violations.push_back("CreateEventA with attributes or a name, which the plug-in never gives");
        return nullptr;
    }
    auto* e = new SimEvent;
    e->handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    e->manualReset = manualReset != FALSE;
    e->signaled = initialState != FALSE;
    S().events.push_back(e);
    return e->handle;
}

BOOL WINAPI SetEvent(HANDLE handle) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SimEvent* e = FindEventLocked(handle);
    if (e == nullptr) return FALSE;
    e->signaled = true;
    if (S().mode == ClockMode::RealTime) {
        e->set.notify_all();
        return TRUE;
    }
    // A waiting thread is due now, after those already due.
    for (SimThread* t : S().threads) {
        if (t->waitingFor != e || t->wake <= S().now) continue;
        t->wake = S().now;
        t->order = ++S().orderCounter;
    }
    return TRUE;
}

// Events only: the plug-in waits for nothing else.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    SimThread* self = CurrentThread;
    std::unique_lock<std::mutex> lock(S().mutex);
    SimEvent* e = FindEventLocked(handle);
    if (e == nullptr) return WAIT_FAILED;
    if (TakeSignalLocked(e)) return WAIT_OBJECT_0;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (self == nullptr) {
        S().violations.push_back("WaitForSingleObject(" + std::to_string(milliseconds) +
                                 ") on the host's or the loader's thread");
        return WAIT_FAILED;
    }
    ++self->sleepCalls;
    if (S().mode == ClockMode::RealTime) {
        const auto wanted = [&] { return e->signaled; };
        if (milliseconds == INFINITE) {
            e->set.wait(lock, wanted);
        } else {
            e->set.wait_for(lock, std::chrono::milliseconds(milliseconds), wanted);
        }
        if (self->suspended || ProcessEndedLocked()) BlockForever(lock);
        ++self->sleepReturns;
        return TakeSignalLocked(e) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    self->wake = milliseconds == INFINITE ? NoWake : S().now + uint64_t{milliseconds} * 1000u + SleepOverrun;
    self->order = ++S().orderCounter;
    self->waitingFor = e;
    self->granted = false;
    S().running = nullptr;
    S().driverWake.notify_all();
    self->wakeUp.wait(lock, [&] { return self->granted; });
    self->waitingFor = nullptr;
    ++self->sleepReturns;
    return TakeSignalLocked(e) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // extern "C"

namespace sim {
bool CloseThreadHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(S().mutex);
    SimThread* t = FindThreadLocked(handle);
    if (t == nullptr) return false;
    t->handleOpen = false;
    S().closed.push_back(handle);
    return true;
}
}  // namespace sim
