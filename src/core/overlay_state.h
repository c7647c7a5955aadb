// The overlay state: the plain variables through which the draw hooks (host
// drawing thread), the workers (threads of their own) and start-up (loader
// thread) exchange values. Every variable is one byte or one aligned 32-bit
// word, written with a single store of a finished value, so a reader sees the
// old or the new value and never a mixture. No locks.
#pragma once

#include <stdint.h>

#include "core/platform.h"

extern "C" {

// Flags
extern volatile uint8_t ShutdownFlag;       // 1 once the process detaches
extern volatile uint8_t FullHudRequested;   // the player holds the full-HUD key
extern volatile uint8_t MoneyChangeIdle;    // 0 while a money change is on screen
extern volatile int32_t PhoneVisible;       // the phone panel is up
extern volatile int32_t AboutSlideVisible;  // an about slide is on screen
extern volatile int32_t AmmoTextVisible;    // the ammo numbers belong to the shown icon

// Numbers
extern volatile int32_t MoneyDelta;  // magnitude of the change shown, 0 for none; never negative
extern volatile int32_t AmmoFirst;
extern volatile int32_t AmmoSecond;  // -1 when the host formats a single number
extern volatile float HealthSegments;  // twentieths of the maximum, whole numbers up to 20
extern volatile float ArmourSegments;
extern volatile int32_t LastWeaponType;
extern volatile int32_t WeaponIconTimer;

// Layout floats, in layout units
extern volatile float BlackRingX;
extern volatile float BlackRingY;
extern volatile float BlackRingWidth;
extern volatile float BlackRingHeight;
extern volatile float WeaponIconX;
extern volatile float WeaponIconY;
extern volatile float PhoneRise;
extern volatile float PhoneTextY;

// Texture handles: the 32-bit word a host sprite object holds after set-texture.
// Blocks are reached through pointers that are null until the tables are prepared.
extern uint32_t* volatile HealthRingSprites;  // 20 slots used
extern uint32_t* volatile ArmourRingSprites;  // 20 slots used
extern uint32_t* volatile WeaponIconSprites;  // 43 slots used
extern volatile uint32_t WantedTextures[7];
extern volatile uint32_t RingTexture;
extern volatile uint32_t RingHitTexture;
extern volatile uint32_t PhoneTexture;
extern volatile uint32_t DummyTexture;
extern volatile uint32_t AboutTextures[4];

// Selections: chosen by a worker, drawn by the status draw hook
extern volatile uint32_t CurrentWantedTexture;
extern volatile uint32_t CurrentRingTexture;
extern volatile uint32_t CurrentWeaponTexture;
extern volatile uint32_t CurrentAboutTexture;

// Operand cell pairs: host code loads these floats through pointers the workers
// write into it, so each cell is a variable of its own at a fixed address.
extern const float MoneyShownPair[2];
extern const float MoneyFullHudPair[2];
extern const float MoneyParkedPair[2];
extern const float WeaponShownPair[2];
extern const float FullHudPairA[2];
extern const float FullHudPairB[2];
extern const float ParkedPair[2];

// Handles and system values
extern HANDLE volatile AboutThreadHandle;  // 0 unless the about slides were started
extern DWORD OldProtect;                   // receives previous protections; nothing reads it

}  // extern "C"

static_assert(sizeof(ShutdownFlag) == 1 && sizeof(FullHudRequested) == 1 && sizeof(MoneyChangeIdle) == 1,
              "byte flags");
static_assert(sizeof(PhoneVisible) == 4 && sizeof(AboutSlideVisible) == 4 && sizeof(AmmoTextVisible) == 4,
              "32-bit flags");
static_assert(sizeof(MoneyDelta) == 4 && sizeof(AmmoFirst) == 4 && sizeof(AmmoSecond) == 4, "numbers");
static_assert(sizeof(HealthSegments) == 4 && sizeof(ArmourSegments) == 4, "counts");
static_assert(sizeof(LastWeaponType) == 4 && sizeof(WeaponIconTimer) == 4, "weapon state");
static_assert(sizeof(BlackRingX) == 4 && sizeof(WeaponIconY) == 4 && sizeof(PhoneTextY) == 4, "layout floats");
static_assert(sizeof(void*) != 4 || sizeof(HealthRingSprites) == 4, "a pointer is one word");
static_assert(sizeof(CurrentWantedTexture) == 4, "handles");
static_assert(sizeof(WantedTextures) == 7 * 4 && sizeof(AboutTextures) == 4 * 4, "handle tables");
// One 32-bit word each in the 32-bit builds; a native test build has wider ones.
static_assert(sizeof(void*) != 4 || (sizeof(AboutThreadHandle) == 4 && sizeof(OldProtect) == 4), "system values");
static_assert(sizeof(float) == 4, "host floats are IEEE singles");

// The black ring's values are the layout the log's thread moves while the host
// draws: each one stored and read whole, as one 4-byte access (on x86 a plain
// move). A frame may draw a ring half moved, never a value half written.
inline void StoreRingValue(volatile float& cell, float value) { __atomic_store(&cell, &value, __ATOMIC_RELAXED); }
inline float LoadRingValue(const volatile float& cell) {
    float value;
    __atomic_load(&cell, &value, __ATOMIC_RELAXED);
    return value;
}

// Sprite blocks: 1000 bytes each, slot n at byte 4 * n.
constexpr uint32_t SpriteBlockBytes = 1000;
constexpr int RingSlotCount = 20;
constexpr int WeaponIconSlotCount = 43;
