// The plug-in's threads in the page: each on a stack of its own (an
// Emscripten fibre), one at a time, on one virtual clock, by the simulated
// host's rule (sim/schedule_rule.h). A page opened from disk has no threads of
// its own, so the page's script drives the clock instead of a loader.
#pragma once

#include <stdint.h>

namespace studio::clock {

// Forgets every thread, asleep or not, and sets the clock back to 0.
void Reset();
// Threads created between these two wait for the second, as the loader's lock
// holds those a DLL creates while it attaches.
void BeginAttach();
void EndAttach();
// Moves the clock to `milliseconds` after the reset, running each thread as it
// falls due, and last those due then. A time already past runs those due now.
// Only from an exported function that returns nothing: the first switch to a
// fibre unwinds the page's call into the module, and what that call returns
// is lost (the states' places and a reload of the pictures run no thread).
void RunTo(uint64_t milliseconds);
uint64_t NowMilliseconds();
// How many threads were ever created since the reset (finished ones too).
int ThreadsCreated();

}  // namespace studio::clock
