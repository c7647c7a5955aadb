// Writes the handles of the ring-quarter textures into the host's radar code,
// which draws the four quarters itself.
#include "core/log.h"
#include "core/numeric.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "patch/patch.h"
#include "textures/textures.h"
#include "workers/ring_slots.h"
#include "workers/workers.h"

namespace {

// A slot that still holds 0 (textures not loaded yet) leaves the site as it is.
void ShowSlot(uint32_t site, uint32_t* block, int slot) {
    if (block == nullptr) return;
    const uint32_t handle = block[slot];
    if (handle != 0) WriteOperand(site, handle);
}

void ShowArmour(int32_t segments) {
    uint32_t* armour = ArmourRingSprites;
    const RingSlots slots = ArmourRingSlots(segments);
    ShowSlot(host::ArmourQuarterFirst, armour, slots.first);
    ShowSlot(host::ArmourQuarterSecond, armour, slots.second);
}

void ShowHealth(int32_t segments) {
    uint32_t* health = HealthRingSprites;
    if (segments < 0) return;
    if (segments <= 2) {
        // Low health blinks: empty for 900 ms, then its segments for one pass.
        ShowSlot(host::HealthQuarterFirst, health, 0);
        ShowSlot(host::HealthQuarterSecond, health, 0);
        Sleep(900);
    }
    const RingSlots slots = HealthRingSlots(segments);
    ShowSlot(host::HealthQuarterFirst, health, slots.first);
    ShowSlot(host::HealthQuarterSecond, health, slots.second);
}

}  // namespace

extern "C" DWORD WINAPI RingSegmentThread(LPVOID) {
    MarkThreadStarted(RingSegmentMark);
    PrepareTextureTables();
    Sleep(5000);
    MakeWritable(host::HealthQuarterFirst, 4);
    MakeWritable(host::ArmourQuarterSecond, 4);
    MakeWritable(host::HealthQuarterSecond, 4);
    MakeWritable(host::ArmourQuarterFirst, 4);
    MakeWritable(host::RingQuarterBytes, 2);
    host::At<uint8_t>(host::RingQuarterBytes) = 0xFF;
    host::At<uint8_t>(host::RingQuarterBytes + 1) = 0xFF;

    for (;;) {
        Sleep(250);
        ShowArmour(RoundToInt32(ArmourSegments));
        ShowHealth(RoundToInt32(HealthSegments));
    }
}
