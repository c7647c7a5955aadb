// The one thread of the log's later lines and the neighbour watcher: past its
// first seconds' looks for an older copy it wakes for a mark and for nothing
// else, and ends once the log waits for nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "support/plugin_env.h"

namespace {

sim::ThreadInfo LogThread() {
    for (const sim::ThreadInfo& t : sim::Threads()) {
        if (t.name == "LogAndWatchThread") return t;
    }
    ADD_FAILURE() << "no LogAndWatchThread";
    return {};
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(LogAndWatchThread, WakesForMarksOnlyAndEndsWhenTheLogAwaitsNothing) {
    test::GameFolder game;
    test::ScriptedPlayer::Present(true);
    ASSERT_TRUE(test::Attach());
    // Its first ten seconds: a look for an older copy every 50 ms, and the threads' marks.
    sim::RunFor(11000);
    const uint32_t afterStart = LogThread().sleepReturns;
    EXPECT_LE(afterStart, 8u + 200u) << "more wake-ups than the threads that started and the looks for an older copy";

    // A game that has not drawn its first frame: nothing is marked, nothing wakes it.
    sim::RunFor(60000);
    EXPECT_EQ(LogThread().sleepReturns, afterStart) << "the log's thread woke with nothing new";
    EXPECT_EQ(game.ReadLog().find("other plug-ins changed nothing"), std::string::npos) << "looked before the first frame";

    // The first frame: the watcher's two looks, then a wait for the marks still to come.
    ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");
    sim::DrawFrame();
    sim::RunFor(6000);
    const sim::ThreadInfo looked = LogThread();
    EXPECT_FALSE(looked.finished) << "ended while the phone and two hooks were still awaited";
    sim::RunFor(60000);
    EXPECT_EQ(LogThread().sleepReturns, looked.sleepReturns) << "the log's thread woke with nothing new";

    // The last marks: each written once, and the thread ends.
    MarkHookEntered(AmmoCaptureOneMark);
    MarkHookEntered(AmmoCaptureTwoMark);
    MarkHookEntered(AmmoTextMark);
    sim::RunFor(10);
    EXPECT_FALSE(LogThread().finished) << "ended while the phone thread was still awaited";
    MarkThreadStarted(PhoneMark);
    sim::RunFor(10);
    EXPECT_TRUE(LogThread().finished) << "nothing is left to wait for, yet the log's thread waits on";
    const std::string log = game.ReadLog();
    for (const char* line : {"thread PhoneThread started\r\n", "hook AmmoCaptureOneHook first entered from 58947B\r\n",
                             "other plug-ins changed nothing\r\n", "other plug-ins changed nothing since\r\n",
                             "thread HudStateThread started\r\n"}) {
        EXPECT_EQ(Count(log, line), 1u) << line << "in\n" << log;
    }
    EXPECT_TRUE(sim::Violations().empty());
}

}  // namespace
