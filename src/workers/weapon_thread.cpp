// Shows the icon of the weapon in hand when it changes, and hides it again
// about 5.2 s later.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/weapon_icons.h"
#include "workers/worker_util.h"
#include "workers/workers.h"

extern "C" {
constinit int32_t CurrentWeaponType = 0;
constinit int32_t WeaponIconTimeout = 0;
constinit int32_t WeaponFirstPass = 0;
}

namespace {

void Reset() {
    LastWeaponType = -1;
    WeaponIconTimer = -5000;
    WeaponIconTimeout = 5000;
    WeaponFirstPass = 1;
}

void HideIcon() {
    CurrentWeaponTexture = DummyTexture;
    AmmoTextVisible = 0;
}

void Select(int32_t type) {
    if (const WeaponIconRow* row = FindIcon(type)) {
        uint32_t* icons = WeaponIconSprites;
        const int32_t slot = WeaponIconSlot(type);
        CurrentWeaponTexture = icons != nullptr ? icons[slot] : 0;
        WeaponIconX = WeaponIconColumn;
        WeaponIconY = row->y;
        AmmoTextVisible = row->ammoText;
    }
    PointOperand(host::WeaponOperandX, &WeaponShownPair[0]);
    PointOperand(host::WeaponOperandY, &WeaponShownPair[1]);
}

}  // namespace

extern "C" DWORD WINAPI WeaponThread(LPVOID) {
    MarkThreadStarted(WeaponMark);
    Sleep(100);
    MakeWritable(host::WeaponOperandX, 4);
    MakeWritable(host::WeaponOperandY, 4);
    do {
        Sleep(200);
    } while (host::PlayerRecord() == 0);
    Reset();

    for (;;) {
        Sleep(200);
        const uint32_t player = host::PlayerRecord();
        if (player == 0) {
            Reset();
            continue;
        }
        // A money change owns that corner of the screen while it is shown.
        if (MoneyChangeIdle == 0) {
            HideIcon();
            continue;
        }
        const uint8_t slot = host::PlayerField<uint8_t>(player, host::CurrentWeaponSlotOffset);
        // The record holds 13 weapon entries; a slot past them is no weapon to
        // read (a player being set up), and reading there could leave the record.
        if (slot >= host::WeaponSlotCount) continue;
        CurrentWeaponType =
            host::PlayerField<int32_t>(player, host::WeaponEntriesOffset + slot * host::WeaponEntryBytes);

        WeaponIconTimer = WeaponIconTimer + 200;
        if (WeaponIconTimer > WeaponIconTimeout) {
            WeaponIconTimer = 0;
            HideIcon();
            PointOperand(host::WeaponOperandX, &ParkedPair[0]);
            PointOperand(host::WeaponOperandY, &ParkedPair[1]);
        }
        if (FullHudRequested == 1) LastWeaponType = -1;
        if (CurrentWeaponType == LastWeaponType && WeaponFirstPass != 1) continue;

        WeaponFirstPass = 0;
        Select(CurrentWeaponType);
        LastWeaponType = CurrentWeaponType;
        WeaponIconTimer = 0;
        if (FullHudRequested == 1) {
            Sleep(500);
            if (FullHudRequested == 0) HideIcon();
        }
    }
}
