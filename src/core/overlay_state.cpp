#include "core/overlay_state.h"

// Every value here is a constant initialiser: the product has no C runtime to
// run constructors, so nothing may need one.
extern "C" {

constinit volatile uint8_t ShutdownFlag = 0;
constinit volatile uint8_t FullHudRequested = 0;
constinit volatile uint8_t MoneyChangeIdle = 1;
constinit volatile int32_t PhoneVisible = 0;
constinit volatile int32_t AboutSlideVisible = 0;
constinit volatile int32_t AmmoTextVisible = 0;

constinit volatile int32_t MoneyDelta = 0;
constinit volatile int32_t AmmoFirst = 0;
constinit volatile int32_t AmmoSecond = 0;
constinit volatile float HealthSegments = 0.0f;
constinit volatile float ArmourSegments = 0.0f;
constinit volatile int32_t LastWeaponType = 0;
constinit volatile int32_t WeaponIconTimer = 0;

constinit volatile float BlackRingX = 40.6f;  // bits 0x42226666
constinit volatile float BlackRingY = 124.0f;
constinit volatile float BlackRingWidth = 252.0f;
constinit volatile float BlackRingHeight = 205.0f;
constinit volatile float WeaponIconX = 475.0f;
constinit volatile float WeaponIconY = 405.0f;
constinit volatile float PhoneRise = 165.0f;
constinit volatile float PhoneTextY = 0.0f;

constinit uint32_t* volatile HealthRingSprites = nullptr;
constinit uint32_t* volatile ArmourRingSprites = nullptr;
constinit uint32_t* volatile WeaponIconSprites = nullptr;
constinit volatile uint32_t WantedTextures[7] = {};
constinit volatile uint32_t RingTexture = 0;
constinit volatile uint32_t RingHitTexture = 0;
constinit volatile uint32_t PhoneTexture = 0;
constinit volatile uint32_t DummyTexture = 0;
constinit volatile uint32_t AboutTextures[4] = {};

constinit volatile uint32_t CurrentWantedTexture = 0;
constinit volatile uint32_t CurrentRingTexture = 0;
constinit volatile uint32_t CurrentWeaponTexture = 0;
constinit volatile uint32_t CurrentAboutTexture = 0;

constinit const float MoneyShownPair[2] = {40.0f, 37.0f};
constinit const float MoneyFullHudPair[2] = {475.0f, 226.0f};
constinit const float MoneyParkedPair[2] = {-100.0f, -100.0f};
constinit const float WeaponShownPair[2] = {20.0f, 47.0f};
constinit const float FullHudPairA[2] = {475.0f, 250.0f};
constinit const float FullHudPairB[2] = {490.0f, 247.0f};
constinit const float ParkedPair[2] = {-80.0f, -80.0f};

constinit HANDLE volatile AboutThreadHandle = nullptr;
constinit DWORD OldProtect = 0;

}  // extern "C"
