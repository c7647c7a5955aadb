// The black ring's hit flash.
#include <gtest/gtest.h>

#include <cmath>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

using test::ScriptedPlayer;
constexpr uint32_t Ring = 0x51, Hit = 0x52;

// Each test begins with one running DamageThread that has already sampled health 100 and armour 50
// and is 100 ms into its window, so a value set at the top of a test falls between two samples.
class DamageFlash : public ::testing::Test {
protected:
    void SetUp() override {
        RingTexture = Ring;
        RingHitTexture = Hit;
        ScriptedPlayer::Present(true);
        ScriptedPlayer::Health(100.0f);
        ScriptedPlayer::Armour(50.0f);
        test::NameThreads();
        CreateThread(nullptr, 0, DamageThread, nullptr, 0, nullptr);
        sim::RunFor(100);  // inside the first 250 ms window
    }
};

TEST_F(DamageFlash, ADropOfEitherValueFlashesForOneAndAHalfSeconds) {
    const struct {
        const char* name;
        float health, armour;
        bool flash;
    } cases[] = {
        {"armour alone drops", 100.0f, 49.0f, true}, {"health alone drops", 99.5f, 49.0f, true},
        {"both equal", 99.5f, 49.0f, false},         {"both rise", 100.0f, 60.0f, false},
        {"health NaN", NAN, 60.0f, false},           {"back from NaN", 100.0f, 60.0f, false},
        {"armour drops to NaN", 100.0f, NAN, false}, {"a drop after the NaN", 50.0f, NAN, true},
    };
    // The rows share one thread, so each is a change from the row above it, and the first from the
    // fixture's 100 and 50. Comparisons with NaN are false: neither reaching NaN nor leaving it
    // counts as a drop, yet health falling from 100 to 50 still flashes while armour stays NaN.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlayer::Health(c.health);
        ScriptedPlayer::Armour(c.armour);
        // A drop is seen at the end of the sampling window that spans it.
        const bool flashed = sim::RunUntil([] { return CurrentRingTexture == Hit; }, 300);
        EXPECT_EQ(flashed, c.flash);
        if (!flashed) continue;
        const uint64_t start = sim::NowMicroseconds();
        ASSERT_TRUE(sim::RunUntil([] { return CurrentRingTexture == Ring; }, 2000)) << sim::WaitReport();
        // Both numbers are microseconds: 1.5 s, give or take 0.1 ms.
        EXPECT_NEAR(static_cast<double>(sim::NowMicroseconds() - start), 1500000.0, 100.0);
    }
}

TEST_F(DamageFlash, ADropDuringTheFlashIsNotSeen) {
    ScriptedPlayer::Health(90.0f);
    sim::RunFor(200);  // the drop is seen at 250 ms
    ASSERT_EQ(CurrentRingTexture, Hit);
    ScriptedPlayer::Health(80.0f);  // during the flash
    // The clock goes from 300 to 1800 ms, just past the end of a flash that ran from 250 to 1750
    // ms.
    sim::RunFor(1500);
    EXPECT_EQ(CurrentRingTexture, Ring);
    sim::RunFor(1000);
    EXPECT_EQ(CurrentRingTexture, Ring) << "no second flash without a drop between two new samples";
}

TEST_F(DamageFlash, ShutdownEndsTheThreadAtTheTestAfterTheWait) {
    ShutdownFlag = 1;
    EXPECT_EQ(sim::LiveThreadCount(), 1);
    // 100 + 149 = 249 ms is still inside the 250 ms wait, and the 2 ms below carry the clock over
    // its end.
    sim::RunFor(149);
    EXPECT_EQ(sim::LiveThreadCount(), 1);
    sim::RunFor(2);
    EXPECT_EQ(sim::LiveThreadCount(), 0);
}

TEST_F(DamageFlash, WithoutAPlayerItWaitsInsteadOfSpinning) {
    ScriptedPlayer::Present(false);
    sim::RunFor(1000);
    EXPECT_EQ(CurrentRingTexture, Ring);
    // Two sleeps per look at the player (a zero-length one and 50 ms): about 40 in a second, not millions.
    const uint32_t sleeps = sim::Threads()[0].sleepCalls;
    EXPECT_LE(sleeps, 50u);
    // Set by hand, so that only a pass without a player can put the normal picture back; 60 ms is
    // longer than its 50 ms wait.
    CurrentRingTexture = Hit;
    sim::RunFor(60);
    EXPECT_EQ(CurrentRingTexture, Ring) << "the ring returns to its normal picture";
    ScriptedPlayer::Present(true);
    ScriptedPlayer::Health(100.0f);
    // Gives the thread time to find the player and sample 100 before the drop to 10, which
    // otherwise would have nothing to be compared with.
    sim::RunFor(100);
    ScriptedPlayer::Health(10.0f);
    EXPECT_TRUE(sim::RunUntil([] { return CurrentRingTexture == Hit; }, 400)) << sim::WaitReport();
}

}  // namespace
