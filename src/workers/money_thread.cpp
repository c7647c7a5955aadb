// Shows by how much the player's money changed, with its sign, for 6 to 15 s.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/worker_util.h"
#include "workers/workers.h"

namespace {

struct DisplayTime {
    int64_t below;
    DWORD milliseconds;
};
constexpr DisplayTime DisplayTimes[] = {{1000, 6000}, {10000, 8000}, {100000, 10000}, {INT64_MAX, 15000}};
constexpr DWORD TickMilliseconds = 100;
constexpr DWORD SampleWindow = 200;
constexpr DWORD FirstChangePause = 1000;
// While the full HUD is up there is nothing to sample; look again at the HUD
// watcher's pace instead of spinning on zero-length sleeps.
constexpr DWORD FullHudWait = 50;

int32_t Money() { return host::At<int32_t>(host::Money); }

void PointSites(const float* pair) {
    PointOperand(host::MoneyOperandX, &pair[0]);
    PointOperand(host::MoneyOperandY, &pair[1]);
}

DWORD Ticks(int64_t magnitude) {
    for (const DisplayTime& row : DisplayTimes) {
        if (magnitude < row.below) return row.milliseconds / TickMilliseconds + 1;
    }
    return 0;
}

// Shows `difference` until its ticks run out or the HUD watcher ends it; a
// further change restarts the display with the newest change alone.
void ShowChange(int64_t difference) {
    for (;;) {
        // The sign goes first: the text hook may print at any moment, and the
        // magnitude it finds is never negative.
        host::At<char>(host::MoneyFormat) = difference > 0 ? '+' : '-';
        const int64_t magnitude = difference > 0 ? difference : -difference;
        MoneyDelta = magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
        const int32_t reference = Money();
        const DWORD ticks = Ticks(magnitude);
        bool changed = false;
        for (DWORD tick = 0; tick < ticks && !changed; ++tick) {
            if (MoneyChangeIdle == 1) return;
            Sleep(TickMilliseconds);
            const int32_t money = Money();
            if (money != reference) {
                difference = static_cast<int64_t>(money) - reference;
                changed = true;
            }
        }
        if (!changed) return;
    }
}

}  // namespace

extern "C" DWORD WINAPI MoneyThread(LPVOID) {
    MarkThreadStarted(MoneyMark);
    MakeWritable(host::MoneyOperandX, 4);
    MakeWritable(host::MoneyOperandY, 4);
    MakeWritable(host::MoneyFormat, 6);
    MakeWritable(host::MoneyFormatDigit2, 1);
    host::At<char>(host::MoneyFormatDigit1) = '0';
    host::At<char>(host::MoneyFormatDigit2) = '0';
    bool firstChange = true;

    for (;;) {
        Sleep(0);
        if (FullHudRequested != 0) {
            PointSites(MoneyFullHudPair);
            Sleep(FullHudWait);
            continue;
        }
        PointSites(MoneyParkedPair);
        host::At<uint32_t>(host::HudColourWord1) = 0xFFFFFFFF;

        const int32_t first = Money();
        Sleep(SampleWindow);
        const int32_t second = Money();
        if (first == second) continue;
        // The first change ever seen is the game loading the player's money.
        if (firstChange) {
            firstChange = false;
            Sleep(FirstChangePause);
            continue;
        }
        if (FullHudRequested != 0) continue;

        MoneyChangeIdle = 0;
        PointSites(MoneyShownPair);
        ShowChange(static_cast<int64_t>(second) - first);
        MoneyChangeIdle = 1;
        MoneyDelta = 0;
    }
}
