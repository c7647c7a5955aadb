// Flashes the black ring with its hit picture when health or armour drops.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/workers.h"

namespace {

struct Vitals {
    float armour;
    float health;
};

// The pointer is read again for every value: the player may vanish between two reads.
bool Sample(Vitals* vitals) {
    uint32_t player = host::PlayerRecord();
    if (player == 0) return false;
    vitals->armour = host::PlayerField<float>(player, host::ArmourOffset);
    player = host::PlayerRecord();
    if (player == 0) return false;
    vitals->health = host::PlayerField<float>(player, host::HealthOffset);
    return true;
}

// Menus and loading screens have no player: look again at the HUD watcher's
// pace rather than spinning a core on zero-length sleeps.
constexpr DWORD NoPlayerWait = 50;

}  // namespace

extern "C" DWORD WINAPI DamageThread(LPVOID) {
    MarkThreadStarted(DamageMark);
    for (;;) {
        Sleep(0);
        CurrentRingTexture = RingTexture;
        Vitals before;
        if (!Sample(&before)) {
            Sleep(NoPlayerWait);
            continue;
        }
        Sleep(250);
        if (ShutdownFlag != 0) return 0;
        Vitals after;
        if (!Sample(&after)) continue;
        // Strict comparisons: a NaN never counts as a drop.
        if (before.armour > after.armour || before.health > after.health) {
            CurrentRingTexture = RingHitTexture;
            Sleep(1500);
        }
    }
}
