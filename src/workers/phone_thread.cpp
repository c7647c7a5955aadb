// One phone display: the panel rises, holds for about five seconds, falls.
#include "core/log.h"
#include "core/overlay_state.h"
#include "workers/workers.h"

namespace {

constexpr int LowestStep = -30;
constexpr int HighestStep = 31;
constexpr float StepUnits = 5.0f;
constexpr float ClockBaseline = 470.0f;

// The clock rides on the panel: its text position always mirrors the rise.
void SetRise(int step) {
    PhoneRise = static_cast<float>(step) * StepUnits;
    PhoneTextY = PhoneRise * -1.0f + ClockBaseline;
}

}  // namespace

extern "C" DWORD WINAPI PhoneThread(LPVOID) {
    MarkThreadStarted(PhoneMark);
    PhoneVisible = 1;
    for (int step = LowestStep; step <= HighestStep; ++step) {
        SetRise(step);
        Sleep(10);
    }
    for (int hold = 0; hold < 26; ++hold) Sleep(200);
    for (int step = HighestStep; step >= LowestStep; --step) {
        SetRise(step);
        Sleep(10);
    }
    Sleep(2000);
    CloseHandle(PhoneThreadHandle);
    PhoneVisible = 0;
    return 0;
}
