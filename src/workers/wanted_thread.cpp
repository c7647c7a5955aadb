// The wanted panel follows the wanted level and flashes when it changes.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/workers.h"

namespace {

// Player record -> +0x480 -> [0] -> +0x2C. Any link may be 0 while the game
// sets the player up or tears it down.
bool ReadWantedLevel(uint32_t* level) {
    const uint32_t player = host::PlayerRecord();
    if (player == 0) return false;
    const uint32_t first = host::PlayerField<uint32_t>(player, host::WantedChainOffset);
    if (first == 0) return false;
    const uint32_t wanted = host::At<uint32_t>(first);
    if (wanted == 0) return false;
    *level = host::At<uint32_t>(wanted + host::WantedLevelOffset);
    return true;
}

constexpr int FlashCycles = 5;
constexpr DWORD FlashHalfPeriod = 500;

}  // namespace

extern "C" DWORD WINAPI WantedThread(LPVOID) {
    MarkThreadStarted(WantedMark);
    uint32_t previousLevel = 0;
    for (;;) {
        Sleep(200);
        uint32_t level;
        if (!ReadWantedLevel(&level)) continue;
        if (level <= 6) CurrentWantedTexture = WantedTextures[level];
        if (level == previousLevel) continue;

        previousLevel = level;
        const uint32_t flashed = CurrentWantedTexture;
        for (int cycle = 0; cycle < FlashCycles; ++cycle) {
            uint32_t now;
            // A vanished player ends the flash on the picture it has; a new
            // level ends it so that the next pass flashes that one.
            if (!ReadWantedLevel(&now) || now != previousLevel) break;
            Sleep(FlashHalfPeriod);
            CurrentWantedTexture = WantedTextures[0];
            Sleep(FlashHalfPeriod);
            CurrentWantedTexture = flashed;
        }
    }
}
