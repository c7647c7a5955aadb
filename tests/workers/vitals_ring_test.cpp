// Health and armour in twentieths, and the ring quarters the host draws from them.
#include <gtest/gtest.h>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

using test::ScriptedPlayer;

constexpr uint32_t HealthFirst = 0x58A81F, HealthSecond = 0x58A973;
constexpr uint32_t ArmourFirst = 0x58AA21, ArmourSecond = 0x58A8C9;
uint32_t H(int slot) { return 0x1000 + static_cast<uint32_t>(slot); }
uint32_t A(int slot) { return 0x2000 + static_cast<uint32_t>(slot); }

void Start(LPTHREAD_START_ROUTINE routine) {
    test::NameThreads();
    CreateThread(nullptr, 0, routine, nullptr, 0, nullptr);
}

TEST(VitalsThread, CountsTwentiethsOfTheMaxima) {
    ScriptedPlayer::Present(true);
    Start(VitalsThread);
    const struct {
        const char* name;
        uint8_t maxHealth, maxArmour;
        float health, armour;
        uint8_t state;
        float healthSegments, armourSegments;
    } cases[] = {
        {"full health", 100, 100, 100.0f, 0.0f, 0, 20.0f, 0.0f},
        {"37.4 rounds to 37, 37 / 5", 100, 100, 37.4f, 50.0f, 0, 7.0f, 10.0f},
        {"62.5 rounds half to even", 100, 100, 62.5f, 100.0f, 0, 12.0f, 20.0f},
        {"63.5 rounds half to even, up", 100, 100, 63.5f, 100.0f, 0, 12.0f, 20.0f},
        {"176 / 8 = 22, clamped", 176, 100, 176.0f, 100.0f, 0, 20.0f, 20.0f},
        {"armour 150: divisor 7", 100, 150, 50.0f, 100.0f, 0, 10.0f, 14.0f},
        {"armour 255: divisor 12", 100, 255, 50.0f, 30.0f, 0, 10.0f, 2.0f},
        {"health 3.0 alive shows one", 100, 100, 3.0f, 0.0f, 0, 1.0f, 0.0f},
        {"health 3.0, state set: zero", 100, 100, 3.0f, 0.0f, 9, 0.0f, 0.0f},
        {"negative health: no lower clamp", 100, 100, -12.0f, -7.0f, 0, -2.0f, -1.0f},
        {"truncating division", 100, 100, -4.0f, 9.0f, 5, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlayer::Maxima(c.maxHealth, c.maxArmour);
        ScriptedPlayer::Health(c.health);
        ScriptedPlayer::Armour(c.armour);
        sim::HostSet<uint8_t>(0xB7CE74, c.state);
        sim::RunFor(240);
        EXPECT_EQ(HealthSegments, c.healthSegments);
        EXPECT_EQ(ArmourSegments, c.armourSegments);
    }
}

TEST(VitalsThread, KeepsACountWhoseMaximumIsBelowTwentyOrWhenThePlayerIsGone) {
    ScriptedPlayer::Present(true);
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Health(50.0f);
    ScriptedPlayer::Armour(50.0f);
    Start(VitalsThread);
    sim::RunFor(240);
    ASSERT_EQ(ArmourSegments, 10.0f);

    ScriptedPlayer::Maxima(100, 19);  // divisor 0: armour never updates, health still runs
    ScriptedPlayer::Armour(100.0f);
    ScriptedPlayer::Health(100.0f);
    sim::RunFor(240 * 3);
    EXPECT_EQ(ArmourSegments, 10.0f);
    EXPECT_EQ(HealthSegments, 20.0f);

    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Present(false);
    ScriptedPlayer::Health(10.0f);
    sim::RunFor(240 * 3);
    EXPECT_EQ(HealthSegments, 20.0f) << "the last picture stays while there is no player";
    ScriptedPlayer::Present(true);
    sim::RunFor(240);
    EXPECT_EQ(HealthSegments, 2.0f);
    EXPECT_EQ(ArmourSegments, 20.0f);
}

class RingSegments : public ::testing::Test {
protected:
    void SetUp() override {
        sim::MapHostImage();
        for (uint32_t site : {HealthFirst, HealthSecond, ArmourFirst, ArmourSecond}) sim::HostSet<uint32_t>(site, 0xDEAD);
        sim::HostSet<uint16_t>(0x58AA36, 0x1234);
        Start(RingSegmentThread);
        sim::RunFor(0);  // the tables are prepared first
        for (int slot = 0; slot < 20; ++slot) {
            HealthRingSprites[slot] = H(slot);
            ArmourRingSprites[slot] = A(slot);
        }
    }
    void Show(float health, float armour, uint32_t ms) {
        HealthSegments = health;
        ArmourSegments = armour;
        sim::RunFor(ms);
    }
    static uint32_t Site(uint32_t site) { return sim::HostGet<uint32_t>(site); }
};

TEST_F(RingSegments, TouchNoHostCodeInTheFirstFiveSecondsThenMakeExactlyTheirBytesWritable) {
    Show(20.0f, 20.0f, 4999);
    EXPECT_TRUE(sim::ProtectCalls().empty());
    EXPECT_EQ(Site(HealthFirst), 0xDEADu);
    EXPECT_EQ(sim::HostGet<uint16_t>(0x58AA36), 0x1234);
    sim::RunFor(1);
    const std::vector<sim::ProtectCall> calls = sim::ProtectCalls();
    const std::pair<uint32_t, uint32_t> expected[] = {
        {0x58A81F, 4}, {0x58A8C9, 4}, {0x58A973, 4}, {0x58AA21, 4}, {0x58AA36, 2}};
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].address, expected[i].first);
        EXPECT_EQ(calls[i].size, expected[i].second);
        EXPECT_EQ(calls[i].protection, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
    }
    EXPECT_EQ(sim::HostGet<uint16_t>(0x58AA36), 0xFFFF);
    sim::RunFor(250);
    EXPECT_EQ(Site(HealthFirst), H(10));
    EXPECT_EQ(sim::ProtectCalls().size(), 5u) << "made writable once, never again";
}

TEST_F(RingSegments, QuartersFollowTheCounts) {
    sim::RunFor(5000);
    const struct {
        float health, armour;
        uint32_t healthFirst, healthSecond, armourFirst, armourSecond;
    } cases[] = {
        {20.0f, 0.0f, H(10), H(10), A(0), A(0)},     {7.0f, 10.0f, H(7), H(0), A(10), A(0)},
        {12.0f, 14.0f, H(10), H(12), A(10), A(14)},  {3.0f, 11.0f, H(3), H(0), A(10), A(11)},
        {10.0f, 19.0f, H(10), H(0), A(10), A(19)},   {19.0f, 25.0f, H(10), H(19), A(10), A(10)},
        {25.0f, 5.0f, H(10), H(10), A(5), A(0)},     {11.0f, -3.0f, H(10), H(11), A(10), A(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "health " << c.health << ", armour " << c.armour);
        Show(c.health, c.armour, 250);
        EXPECT_EQ(Site(HealthFirst), c.healthFirst);
        EXPECT_EQ(Site(HealthSecond), c.healthSecond);
        EXPECT_EQ(Site(ArmourFirst), c.armourFirst);
        EXPECT_EQ(Site(ArmourSecond), c.armourSecond);
    }
    Show(-1.0f, 20.0f, 250);
    EXPECT_EQ(Site(HealthFirst), H(10)) << "a negative health count leaves both health quarters";
    EXPECT_EQ(Site(HealthSecond), H(11));
}

TEST_F(RingSegments, LowHealthBlinksAndSlowsThePasses) {
    sim::RunFor(5000);
    for (int h : {1, 2, 0}) {
        SCOPED_TRACE(h);
        HealthSegments = static_cast<float>(h);
        // Align on the start of a pass that has seen the new count.
        ASSERT_TRUE(sim::RunUntil([] { return Site(HealthFirst) != H(0); }, 2000)) << sim::WaitReport();
        ASSERT_TRUE(sim::RunUntil([] { return Site(HealthFirst) == H(0); }, 2000)) << sim::WaitReport();
        const auto timeline = test::Timeline<uint32_t>([] { return Site(HealthFirst); }, 2300, 50);
        // Empty for 900 ms, its segments for the 250 ms pass, and again.
        const std::vector<std::pair<uint32_t, uint32_t>> expected =
            h == 0 ? std::vector<std::pair<uint32_t, uint32_t>>{{0, H(0)}}
                   : std::vector<std::pair<uint32_t, uint32_t>>{{0, H(0)}, {900, H(h)}, {1150, H(0)}, {2050, H(h)},
                                                                {2300, H(0)}};
        EXPECT_EQ(timeline, expected);
        EXPECT_EQ(Site(HealthSecond), H(0));
    }
}

TEST_F(RingSegments, ASlotNotLoadedYetLeavesItsSite) {
    sim::RunFor(5000);
    HealthRingSprites[7] = 0;
    Show(7.0f, 20.0f, 250);
    EXPECT_EQ(Site(HealthFirst), 0xDEADu);
    EXPECT_EQ(Site(HealthSecond), H(0));
    HealthRingSprites[7] = H(7);
    sim::RunFor(250);
    EXPECT_EQ(Site(HealthFirst), H(7));
}

}  // namespace
