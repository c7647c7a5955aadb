// The about slides, on the virtual clock, and the handle the thread gives up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "core/overlay_state.h"
#include "startup/plugin.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

constexpr uint32_t Slide[4] = {0xA001, 0xA002, 0xA003, 0xA004};

// What the draw hook sees, and whether the thread still holds its handle.
struct View {
    int32_t visible;
    uint32_t texture;
    bool handleHeld;
    bool operator==(const View&) const = default;
};
void PrintTo(const View& v, std::ostream* os) {
    *os << "{visible " << v.visible << ", texture " << std::hex << v.texture << std::dec
        << (v.handleHeld ? ", handle held}" : ", handle given up}");
}
View Look() { return {AboutSlideVisible, CurrentAboutTexture, AboutThreadHandle != nullptr}; }

class AboutThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::NameThreads();
        for (int k = 0; k < 4; ++k) AboutTextures[k] = Slide[k];
    }
    // As start-up does it: the handle goes where the thread and detach find it.
    static HANDLE Start() {
        AboutThreadHandle = CreateThread(nullptr, 0, AboutThread, nullptr, 0, nullptr);
        sim::RunFor(0);
        return AboutThreadHandle;
    }
};

TEST_F(AboutThreadTest, WithAPlayerFromTheStartTheSlidesFollowTheirSchedule) {
    test::ScriptedPlayer::Present(true);
    Start();
    // Sampled every millisecond: a slide is never visible with another slide's
    // texture or none, and every blank lasts as long as it should.
    const auto seen = test::Timeline<View>(Look, 46000, 1);
    const std::vector<std::pair<uint32_t, View>> expected = {
        {0, {0, 0, true}},
        {2500, {1, Slide[0], true}},   // first test at 500 ms, then 2 s of lead-in
        {10500, {0, Slide[0], true}},  // 8 s shown, 1 s blank
        {11500, {1, Slide[1], true}},
        {23500, {0, Slide[1], true}},  // 12 s shown, 1 s blank
        {24500, {1, Slide[2], true}},
        {32500, {0, Slide[2], true}},  // 8 s shown, 1 s blank
        {33500, {1, Slide[3], true}},
        {41500, {0, Slide[3], true}},   // 8 s shown, 3 s blank
        {44500, {0, Slide[3], false}},  // 44 s after the player was seen
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sim::LiveThreadCount(), 0);
}

TEST_F(AboutThreadTest, APlayerWhoAppearsLaterDelaysTheSlidesAndMayLeaveDuringThem) {
    test::ScriptedPlayer::Present(false);
    AboutSlideVisible = 1;  // a stale flag is cleared while waiting
    Start();
    EXPECT_EQ(test::Timeline<View>(Look, 1700),
              (std::vector<std::pair<uint32_t, View>>{{0, {1, 0, true}}, {500, {0, 0, true}}}));

    // Seen at the test at 2000 ms: the first slide 2 s after that.
    test::ScriptedPlayer::Present(true);
    EXPECT_EQ(test::Timeline<View>(Look, 3000),
              (std::vector<std::pair<uint32_t, View>>{{0, {0, 0, true}}, {2300, {1, Slide[0], true}}}));

    // Once started, the slides go on without a player (from 4700 ms here).
    test::ScriptedPlayer::Present(false);
    EXPECT_EQ(test::Timeline<View>(Look, 22000), (std::vector<std::pair<uint32_t, View>>{{0, {1, Slide[0], true}},
                                                                                       {7300, {0, Slide[0], true}},
                                                                                       {8300, {1, Slide[1], true}},
                                                                                       {20300, {0, Slide[1], true}},
                                                                                       {21300, {1, Slide[2], true}}}));
}

TEST_F(AboutThreadTest, DetachSuspendsTheThreadOnlyWhileItStillHoldsItsHandle) {
    test::ScriptedPlayer::Present(true);
    const struct {
        uint32_t detachAfterMs;
        bool running;
    } cases[] = {{10000, true}, {45000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detachAfterMs);
        const HANDLE about = Start();
        ASSERT_NE(about, nullptr);
        const int index = static_cast<int>(sim::Threads().size()) - 1;
        sim::RunFor(c.detachAfterMs);
        const std::vector<HANDLE> closedBefore = sim::ClosedHandles();
        EXPECT_EQ(std::count(closedBefore.begin(), closedBefore.end(), about), c.running ? 0 : 1)
            << "the thread closes its own handle once, at its end";
        EXPECT_EQ(sim::Threads()[index].finished, !c.running);

        const size_t suspendsBefore = sim::SuspendCalls().size();
        DetachHandler(DLL_PROCESS_DETACH);
        const std::vector<sim::SuspendCall> suspends = sim::SuspendCalls();
        const std::vector<sim::SuspendCall> made(suspends.begin() + suspendsBefore, suspends.end());
        if (c.running) {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0].handle, about);
            EXPECT_TRUE(made[0].valid);
            EXPECT_EQ(made[0].threadIndex, index);
        } else {
            EXPECT_TRUE(made.empty()) << "a closed handle is never used";
        }
        EXPECT_EQ(AboutThreadHandle, nullptr);
        const std::vector<HANDLE> closedAfter = sim::ClosedHandles();
        EXPECT_EQ(closedAfter.size(), closedBefore.size()) << "detach closes nothing";
    }
}

}  // namespace
