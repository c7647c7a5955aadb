// The wanted panel follows the level and flashes when it changes.
#include <gtest/gtest.h>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

using test::ScriptedPlayer;
using Changes = std::vector<std::pair<uint32_t, uint32_t>>;
uint32_t W(int level) { return 0x700 + static_cast<uint32_t>(level); }

class WantedPanel : public ::testing::Test {
protected:
    void Start(uint32_t level, bool player = true) {
        for (int i = 0; i < 7; ++i) WantedTextures[i] = W(i);
        ScriptedPlayer::Present(player);
        ScriptedPlayer::Wanted(level);
        test::NameThreads();
        CreateThread(nullptr, 0, WantedThread, nullptr, 0, nullptr);
    }
    static Changes Watch(uint32_t ms) { return test::Timeline<uint32_t>([] { return CurrentWantedTexture; }, ms, 10); }
    // The flash of `level`: its picture and level 0's every 500 ms, five times, ending on it.
    static Changes Flash(int level, uint32_t from = 0) {
        Changes changes;
        for (uint32_t cycle = 0; cycle < 5; ++cycle) {
            changes.push_back({from + cycle * 1000, W(level)});
            changes.push_back({from + cycle * 1000 + 500, W(0)});
        }
        changes.push_back({from + 5000, W(level)});
        return changes;
    }
};

TEST_F(WantedPanel, AChangeShowsTheNewLevelAtOnceThenFlashesItFiveTimes) {
    Start(0);
    sim::RunFor(200);
    EXPECT_EQ(CurrentWantedTexture, W(0));
    ScriptedPlayer::Wanted(2);
    sim::RunFor(200);
    EXPECT_EQ(Watch(5600), Flash(2));
}

TEST_F(WantedPanel, ANewLevelDuringAFlashRestartsItForThatLevel) {
    Start(0);
    sim::RunFor(200);
    ScriptedPlayer::Wanted(2);
    sim::RunFor(200);
    sim::RunFor(1500);  // in the second cycle's level-0 half
    ScriptedPlayer::Wanted(3);
    // The next cycle (at 2000) stops the flash; the next pass (200 ms later) shows 3 and flashes it.
    Changes expected = {{0, W(0)}, {500, W(2)}};
    for (auto change : Flash(3, 700)) expected.push_back(change);
    EXPECT_EQ(Watch(6000), expected);
}

TEST_F(WantedPanel, ADropToZeroDoesNotBlinkAndPassesResumeAfterTheFlash) {
    Start(3);
    sim::RunFor(5400);  // the start flash of level 3
    ScriptedPlayer::Wanted(0);
    sim::RunFor(200);
    EXPECT_EQ(Watch(5000), (Changes{{0, W(0)}}));
    ScriptedPlayer::Wanted(1);
    EXPECT_TRUE(sim::RunUntil([] { return CurrentWantedTexture == W(1); }, 400)) << "passes resumed";
}

TEST_F(WantedPanel, APlayerPresentAtStartWithALevelFlashesIt) {
    Start(4);
    sim::RunFor(200);
    EXPECT_EQ(Watch(5400), Flash(4));
}

TEST_F(WantedPanel, LevelsOutsideZeroToSixLeaveThePictureButStillCountAsAChange) {
    Start(1);
    sim::RunFor(5400);
    for (uint32_t level : {7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(level);
        ScriptedPlayer::Wanted(level);
        // The picture stays level 1's; the change flashes the picture that is showing.
        Changes expected = Flash(1, 200);
        expected.front().first = 0;
        EXPECT_EQ(Watch(6000), expected);
    }
}

TEST_F(WantedPanel, APlayerWhoIsGoneKeepsThePictureAndNoLinkIsReadThroughZero) {
    Start(5);
    sim::RunFor(5400);
    ScriptedPlayer::Present(false);
    ScriptedPlayer::Wanted(2);
    EXPECT_EQ(Watch(1000), (Changes{{0, W(5)}}));
    // Back with the same level: no flash.
    ScriptedPlayer::Present(true);
    ScriptedPlayer::Wanted(5);
    EXPECT_EQ(Watch(1000), (Changes{{0, W(5)}}));
    // A player whose wanted record is not set up yet: skipped, not a fault.
    sim::HostSet<uint32_t>(ScriptedPlayer::PlayerData, 0);
    EXPECT_EQ(Watch(1000), (Changes{{0, W(5)}}));
    sim::HostSet<uint32_t>(ScriptedPlayer::Record + 0x480, 0);
    EXPECT_EQ(Watch(1000), (Changes{{0, W(5)}}));
}

TEST_F(WantedPanel, AFlashWhoseLinkVanishesEndsOnThePictureItHas) {
    Start(0);
    sim::RunFor(200);
    ScriptedPlayer::Wanted(6);
    sim::RunFor(200 + 700);  // in the first cycle's level-0 half
    sim::HostSet<uint32_t>(ScriptedPlayer::PlayerData, 0);
    EXPECT_EQ(Watch(3000), (Changes{{0, W(0)}, {300, W(6)}}));
}

}  // namespace
