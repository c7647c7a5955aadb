// Sleep and CreateThread for the plug-in's workers in the page (fibre_clock.h).
// The page's own code runs on the driver's fibre; a worker's Sleep swaps back
// to it, and the driver swaps to the next thread due. Fibres need Asyncify
// (the link's -sASYNCIFY), which unwinds and rewinds the WebAssembly stack.
#include "fibre_clock.h"

#include <emscripten/fiber.h>

#include <cstdlib>
#include <vector>

#include "core/platform.h"
#include "sim/schedule_rule.h"
#include "log_and_watch/log_and_watch.h"
#include "workers/workers.h"

namespace studio::clock {
namespace {

// Workers are shallow: a few frames of locals, then Sleep.
constexpr size_t StackBytes = 64 * 1024;
constexpr size_t UnwindBytes = 16 * 1024;  // what Asyncify keeps of a stack swapped out

struct Fibre {
    emscripten_fiber_t context;
    void* stack = nullptr;
    void* unwind = nullptr;
    LPVOID parameter = nullptr;
    uint64_t wake = 0;  // microseconds
    uint64_t order = 0;
    bool finished = false;
    bool heldByLoader = false;
    int waitingFor = -1;  // the event it waits for, by index
};

// The plug-in's events (the log's wake-up): auto-reset or manual, as created.
struct Event {
    bool manualReset;
    bool signaled;
};
std::vector<Event> Events;
constexpr uintptr_t EventHandleBase = 0x6000;
constexpr uint64_t NoWake = ~uint64_t{0};

// Fibres are kept across resets: a replay reuses the stacks of the one before.
std::vector<Fibre*> Pool;
std::vector<Fibre*> Threads;
emscripten_fiber_t Driver;
bool DriverReady = false;
Fibre* Current = nullptr;
uint64_t Now = 0;  // microseconds
uint64_t OrderCounter = 0;
bool InsideAttach = false;

bool Eligible(const Fibre* t) { return !t->finished && !t->heldByLoader; }

void Finish(Fibre* self) {
    self->finished = true;
    // A fibre's entry must not return: the driver never swaps back to this one.
    emscripten_fiber_swap(&self->context, &Driver);
}

template <LPTHREAD_START_ROUTINE Routine>
void EntryOf(void* argument) {
    auto* self = static_cast<Fibre*>(argument);
    Routine(self->parameter);
    Finish(self);
}

// The plug-in's threads that run in the page, each with its fibre's entry.
// An entry calls its routine directly: the link leaves indirect calls out of
// Asyncify, which keeps the page small and quick.
struct Known {
    LPTHREAD_START_ROUTINE routine;
    void (*entry)(void*);
};
constexpr Known Routines[] = {
    {DamageThread, EntryOf<DamageThread>},     {MoneyThread, EntryOf<MoneyThread>},
    {WantedThread, EntryOf<WantedThread>},     {WeaponThread, EntryOf<WeaponThread>},
    {HudStateThread, EntryOf<HudStateThread>}, {PhoneThread, EntryOf<PhoneThread>},
    {AboutThread, EntryOf<AboutThread>},       {RingSegmentThread, EntryOf<RingSegmentThread>},
    {VitalsThread, EntryOf<VitalsThread>},     {LogAndWatchThread, EntryOf<LogAndWatchThread>},
};

void Run(Fibre* t) {
    Current = t;
    emscripten_fiber_swap(&Driver, &t->context);
    Current = nullptr;
}

// The event a handle names; null for another handle.
Event* EventOf(HANDLE handle, int* index = nullptr) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < EventHandleBase || (value - EventHandleBase) % 4 != 0) return nullptr;
    const size_t i = (value - EventHandleBase) / 4;
    if (i >= Events.size()) return nullptr;
    if (index != nullptr) *index = static_cast<int>(i);
    return &Events[i];
}

bool TakeSignal(Event* e) {
    if (!e->signaled) return false;
    if (!e->manualReset) e->signaled = false;
    return true;
}

}  // namespace

void Reset() {
    Events.clear();
    Threads.clear();
    Current = nullptr;
    Now = 0;
    OrderCounter = 0;
    InsideAttach = false;
}

void BeginAttach() { InsideAttach = true; }

void EndAttach() {
    InsideAttach = false;
    for (Fibre* t : Threads) t->heldByLoader = false;
}

void RunTo(uint64_t milliseconds) {
    if (!DriverReady) {
        static char driverUnwind[UnwindBytes];
        emscripten_fiber_init_from_current_context(&Driver, driverUnwind, sizeof driverUnwind);
        DriverReady = true;
    }
    sim::schedule::RunTo(Threads, Now, std::max(Now, milliseconds * 1000u), Eligible, [](Fibre* t) { Run(t); });
}

uint64_t NowMilliseconds() { return Now / 1000u; }

int ThreadsCreated() { return static_cast<int>(Threads.size()); }

}  // namespace studio::clock

using namespace studio::clock;

extern "C" {

// Off a worker (the page's own code) there is nothing to wait for.
void WINAPI Sleep(DWORD milliseconds) {
    Fibre* self = Current;
    if (self == nullptr) return;
    self->wake = sim::schedule::WakeAfterSleep(Now, milliseconds);
    self->order = ++OrderCounter;
    emscripten_fiber_swap(&self->context, &Driver);
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                           LPDWORD id) {
    if (id != nullptr) *id = 0;
    const Known* known = nullptr;
    for (const Known& k : Routines) known = k.routine == start ? &k : known;
    if (known == nullptr) return nullptr;
    if (Threads.size() == Pool.size()) {
        auto* fresh = new Fibre;
        fresh->stack = std::aligned_alloc(16, StackBytes);
        fresh->unwind = std::aligned_alloc(16, UnwindBytes);
        Pool.push_back(fresh);
    }
    Fibre* t = Pool[Threads.size()];
    t->parameter = parameter;
    t->wake = Now;
    t->order = ++OrderCounter;
    t->finished = false;
    t->heldByLoader = InsideAttach;
    t->waitingFor = -1;
    emscripten_fiber_init(&t->context, known->entry, t, t->stack, StackBytes, t->unwind, UnwindBytes);
    Threads.push_back(t);
    if (id != nullptr) *id = 1000 + static_cast<DWORD>(Threads.size());
    // Any value the plug-in can keep and close: the page has no handle table for threads.
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7000 + 4 * Threads.size()));
}

// Events, as the simulated host has them: a thread waiting for one that is set
// is due now, after those already due.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    Events.push_back({manualReset != FALSE, initialState != FALSE});
    return reinterpret_cast<HANDLE>(EventHandleBase + 4 * (Events.size() - 1));
}

BOOL WINAPI SetEvent(HANDLE handle) {
    int index = -1;
    Event* e = EventOf(handle, &index);
    if (e == nullptr) return FALSE;
    e->signaled = true;
    for (Fibre* t : Threads) {
        if (t->waitingFor != index || t->wake <= Now) continue;
        t->wake = Now;
        t->order = ++OrderCounter;
    }
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    int index = -1;
    Event* e = EventOf(handle, &index);
    if (e == nullptr) return WAIT_FAILED;
    if (TakeSignal(e)) return WAIT_OBJECT_0;
    Fibre* self = Current;
    if (milliseconds == 0 || self == nullptr) return WAIT_TIMEOUT;
    self->wake = milliseconds == INFINITE ? NoWake : Now + uint64_t{milliseconds} * 1000u;
    self->order = ++OrderCounter;
    self->waitingFor = index;
    emscripten_fiber_swap(&self->context, &Driver);
    self->waitingFor = -1;
    // The events live until the clock's reset, which no thread outlives.
    return TakeSignal(&Events[static_cast<size_t>(index)]) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // extern "C"
