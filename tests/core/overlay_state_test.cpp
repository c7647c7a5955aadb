// The overlay state as the library is loaded, before anything has run.
#include <gtest/gtest.h>

#include <cstring>

#include "core/overlay_state.h"
#include "support/plugin_env.h"

namespace {

TEST(OverlayState, HoldsItsValuesAtLoad) {
    const struct {
        const char* name;
        int64_t value;
        int64_t expected;
    } integers[] = {
        {"ShutdownFlag", ShutdownFlag, 0},       {"FullHudRequested", FullHudRequested, 0},
        {"MoneyChangeIdle", MoneyChangeIdle, 1}, {"PhoneVisible", PhoneVisible, 0},
        {"AboutSlideVisible", AboutSlideVisible, 0}, {"AmmoTextVisible", AmmoTextVisible, 0},
        {"MoneyDelta", MoneyDelta, 0},           {"AmmoFirst", AmmoFirst, 0},
        {"AmmoSecond", AmmoSecond, 0},           {"LastWeaponType", LastWeaponType, 0},
        {"WeaponIconTimer", WeaponIconTimer, 0}, {"CurrentWantedTexture", CurrentWantedTexture, 0},
        {"CurrentRingTexture", CurrentRingTexture, 0}, {"CurrentWeaponTexture", CurrentWeaponTexture, 0},
        {"CurrentAboutTexture", CurrentAboutTexture, 0}, {"RingTexture", RingTexture, 0},
        {"RingHitTexture", RingHitTexture, 0},   {"PhoneTexture", PhoneTexture, 0},
        {"DummyTexture", DummyTexture, 0},       {"AboutThreadHandle", reinterpret_cast<intptr_t>(AboutThreadHandle), 0},
        {"HealthRingSprites", reinterpret_cast<intptr_t>(HealthRingSprites), 0},
        {"ArmourRingSprites", reinterpret_cast<intptr_t>(ArmourRingSprites), 0},
        {"WeaponIconSprites", reinterpret_cast<intptr_t>(WeaponIconSprites), 0},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, c.expected);
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WantedTextures[i], 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(AboutTextures[i], 0u);

    const struct {
        const char* name;
        float value;
        uint32_t bits;
    } floats[] = {
        {"BlackRingX", BlackRingX, 0x42226666},    {"BlackRingY", BlackRingY, test::Bits(124.0f)},
        {"BlackRingWidth", BlackRingWidth, test::Bits(252.0f)}, {"BlackRingHeight", BlackRingHeight, test::Bits(205.0f)},
        {"WeaponIconX", WeaponIconX, test::Bits(475.0f)}, {"WeaponIconY", WeaponIconY, test::Bits(405.0f)},
        {"PhoneRise", PhoneRise, test::Bits(165.0f)},   {"PhoneTextY", PhoneTextY, test::Bits(0.0f)},
        {"HealthSegments", HealthSegments, 0},     {"ArmourSegments", ArmourSegments, 0},
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::Bits(c.value), c.bits);
    }

    const struct {
        const char* name;
        const float* pair;
        float first, second;
    } pairs[] = {
        {"MoneyShownPair", MoneyShownPair, 40.0f, 37.0f},   {"MoneyFullHudPair", MoneyFullHudPair, 475.0f, 226.0f},
        {"MoneyParkedPair", MoneyParkedPair, -100.0f, -100.0f}, {"WeaponShownPair", WeaponShownPair, 20.0f, 47.0f},
        {"FullHudPairA", FullHudPairA, 475.0f, 250.0f},     {"FullHudPairB", FullHudPairB, 490.0f, 247.0f},
        {"ParkedPair", ParkedPair, -80.0f, -80.0f},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.pair[0], c.first);
        EXPECT_EQ(c.pair[1], c.second);
        EXPECT_NE(&c.pair[0], &c.pair[1]) << "every cell is a variable of its own";
    }
}

}  // namespace
