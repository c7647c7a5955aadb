// The money change display: MoneyThread on the virtual clock, seen through the
// host's money value, the sign byte of its format string, the two placement
// operands and the overlay state the text hook reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

constexpr uint32_t OperandX = 0x58F5FC;
constexpr uint32_t OperandY = 0x58F5DC;
constexpr uint32_t SignByte = 0x866C8C;
constexpr uint32_t ColourWord = 0xBAB230;

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Which of the three pairs the two operands point at, by cell address.
std::string Pair() {
    const uint32_t x = sim::HostGet<uint32_t>(OperandX);
    const uint32_t y = sim::HostGet<uint32_t>(OperandY);
    const struct {
        const char* name;
        const float* cells;
    } pairs[] = {{"shown", MoneyShownPair}, {"full HUD", MoneyFullHudPair}, {"parked", MoneyParkedPair}};
    for (const auto& pair : pairs) {
        if (x == Address(&pair.cells[0]) && y == Address(&pair.cells[1])) return pair.name;
    }
    return x == 0 && y == 0 ? "unwritten" : "mixed";
}

// Everything the text hook and the host's money display can see at one moment.
struct View {
    char sign;
    int32_t delta;
    uint8_t idle;
    std::string pair;
    bool operator==(const View&) const = default;
};
void PrintTo(const View& v, std::ostream* os) {
    *os << "{'" << v.sign << "' " << v.delta << " idle " << int{v.idle} << " " << v.pair << "}";
}
View Look() { return {sim::HostGet<char>(SignByte), MoneyDelta, MoneyChangeIdle, Pair()}; }

using Seen = std::vector<std::pair<uint32_t, View>>;
Seen Watch(uint32_t durationMs, uint32_t stepMs = 10) { return test::Timeline<View>(Look, durationMs, stepMs); }

int32_t Money() { return sim::HostGet<int32_t>(0xB7CE50); }
void SetMoney(int32_t value) { test::ScriptedPlayer::Money(value); }

class MoneyThreadTest : public ::testing::Test {
protected:
    static void Start(int32_t money) {
        test::NameThreads();
        SetMoney(money);
        CreateThread(nullptr, 0, MoneyThread, nullptr, 0, nullptr);
        sim::RunFor(0);
    }

    // The first change the thread ever sees (the game loading the player's
    // money) is never shown; get it out of the way.
    static void StartPastFirstChange(int32_t money) {
        Start(0);
        sim::RunFor(50);
        SetMoney(money);
        sim::RunFor(1500);
        ASSERT_EQ(MoneyDelta, 0);
        ASSERT_EQ(Pair(), "parked");
    }

    // Moves the money while the full HUD is up, where nothing is sampled, and
    // returns early in the next sample window. Only between displays.
    static void SetMoneyUnseen(int32_t money) {
        FullHudRequested = 1;
        sim::RunFor(250);
        SetMoney(money);
        sim::RunFor(60);
        FullHudRequested = 0;
        sim::RunFor(60);
        ASSERT_EQ(MoneyDelta, 0);
    }

    static sim::ThreadInfo Thread() {
        for (const sim::ThreadInfo& t : sim::Threads()) {
            if (t.name == "MoneyThread") return t;
        }
        ADD_FAILURE() << "no MoneyThread";
        return {};
    }

    // Runs until the thread has just taken the first sample of a window.
    static void SyncToSampleWindow() {
        ASSERT_TRUE(sim::RunUntil([] { return Thread().wakeMicroseconds == sim::NowMicroseconds() + 200000; }, 2000))
            << sim::WaitReport();
    }
};

TEST_F(MoneyThreadTest, StartMakesExactlyItsBytesWritableAndZeroesTheTwoFormatDigits) {
    sim::MapHostImage();
    ASSERT_EQ(sim::HostGet<char>(0x866C90), '7');
    ASSERT_EQ(sim::HostGet<char>(0x866C97), '8');
    Start(0);

    const struct {
        uint32_t address, size;
    } expected[] = {{OperandX, 4}, {OperandY, 4}, {0x866C8C, 6}, {0x866C97, 1}};
    const std::vector<sim::ProtectCall> protects = sim::ProtectCalls();
    ASSERT_EQ(protects.size(), std::size(expected));
    for (size_t i = 0; i < protects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(protects[i].address, expected[i].address);
        EXPECT_EQ(protects[i].size, expected[i].size);
        EXPECT_EQ(protects[i].protection, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
        EXPECT_TRUE(protects[i].oldProtectGiven);
    }
    const std::string zeroed("-$%00d\0\0$%00d", 14);
    EXPECT_EQ(sim::HostBytes(SignByte, 14), std::vector<uint8_t>(zeroed.begin(), zeroed.end()));
    sim::RunFor(50);
    EXPECT_EQ(sim::HostGet<uint32_t>(ColourWord), 0xFFFFFFFFu) << "every waiting pass whitens the colour word";

    // A whole display later: only the sign changed, and nothing was made writable again.
    SetMoney(2000);
    sim::RunFor(1500);
    SetMoney(2500);
    ASSERT_TRUE(sim::RunUntil([] { return MoneyDelta == 500; }, 300)) << sim::WaitReport();
    sim::RunFor(7000);
    EXPECT_EQ(sim::ProtectCalls().size(), std::size(expected));
    const std::string plus("+$%00d\0\0$%00d", 14);
    EXPECT_EQ(sim::HostBytes(SignByte, 14), std::vector<uint8_t>(plus.begin(), plus.end()));
}

TEST_F(MoneyThreadTest, TheFirstChangeIsNeverShownAndCostsAOneSecondPause) {
    Start(0);
    sim::RunFor(50);
    SetMoney(500);  // seen at the end of the first window, 200 ms
    // Moves while the thread pauses (200 to 1200 ms): never compared with anything.
    EXPECT_EQ(test::Timeline<int32_t>([] { return MoneyDelta; }, 1100), (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}}));
    SetMoney(800);
    sim::RunFor(100);
    // In the first window after the pause: shown, as the change from 800 alone.
    SetMoney(900);
    const Seen seen = Watch(6500);
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0].second, (View{'-', 0, 1, "parked"})) << "the move to 800 was not sampled";
    EXPECT_EQ(seen[1].second, (View{'+', 100, 0, "shown"}));
    EXPECT_EQ(seen[2].first - seen[1].first, 6100u);
}

TEST_F(MoneyThreadTest, AChangeIsShownWithItsSignForATimeThatGrowsWithItsSize) {
    StartPastFirstChange(1);
    const struct {
        int32_t from, to;
        char sign;
        int32_t shown;
        uint32_t ms;  // ticks of 100 ms
    } cases[] = {
        {1000, 1250, '+', 250, 6100},
        {5000, 3000, '-', 2000, 8100},
        {0, 999, '+', 999, 6100},
        {0, -1000, '-', 1000, 8100},
        {0, 9999, '+', 9999, 8100},
        {0, -10000, '-', 10000, 10100},
        {0, 99999, '+', 99999, 10100},
        {0, -100000, '-', 100000, 15100},
        // Differences beyond 32 bits: the true sign, the magnitude clamped.
        {INT32_MIN + 5, INT32_MAX, '+', INT32_MAX, 15100},
        {INT32_MAX, INT32_MIN + 5, '-', INT32_MAX, 15100},
        {0, INT32_MIN, '-', INT32_MAX, 15100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        SetMoneyUnseen(c.from);
        SetMoney(c.to);
        const Seen seen = Watch(c.ms + 500);
        ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
        EXPECT_EQ(seen[0].second.delta, 0);
        EXPECT_EQ(seen[0].second.pair, "parked");
        EXPECT_LE(seen[1].first, 200u) << "shown at the end of the sample window";
        EXPECT_EQ(seen[1].second, (View{c.sign, c.shown, 0, "shown"}));
        EXPECT_EQ(seen[2].second, (View{c.sign, 0, 1, "parked"}));
        EXPECT_EQ(seen[2].first - seen[1].first, c.ms);
    }
}

TEST_F(MoneyThreadTest, AChangeDuringADisplayRestartsItWithTheNewestChangeAlone) {
    StartPastFirstChange(1000);
    const struct {
        int32_t first, second;  // the second 3 s after the first
        bool fullHud;           // requested together with the second change
        char sign;
        int32_t shown;
        uint32_t ms;
        const char* pairAfter;
    } cases[] = {
        {1300, 1250, false, '-', 50, 6100, "parked"},  // +300, then -50: not the sum
        {1550, INT32_MIN, false, '-', INT32_MAX, 15100, "parked"},
        {INT32_MIN + 300, INT32_MIN + 250, true, '-', 50, 6100, "full HUD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        SetMoney(c.first);
        const Seen before = Watch(3000);
        ASSERT_EQ(before.size(), 2u) << testing::PrintToString(before);
        EXPECT_EQ(before[1].second, (View{'+', 300, 0, "shown"}));

        FullHudRequested = c.fullHud;
        SetMoney(c.second);
        const Seen after = Watch(c.ms + 500);
        ASSERT_EQ(after.size(), 3u) << testing::PrintToString(after);
        EXPECT_LE(after[1].first, 100u) << "seen at the next tick";
        EXPECT_EQ(after[1].second, (View{c.sign, c.shown, 0, "shown"}));
        EXPECT_EQ(after[2].first - after[1].first, c.ms) << "a full set of ticks from the restart";
        EXPECT_EQ(after[2].second, (View{c.sign, 0, 1, c.pairAfter}));
        FullHudRequested = 0;
        sim::RunFor(300);
    }
}

TEST_F(MoneyThreadTest, OutsideADisplayAChangeIsDroppedIfTheFullHudIsUpWhenItsWindowEnds) {
    StartPastFirstChange(1000);
    // Times in ms from the first sample of a window; the window ends at 200.
    const struct {
        const char* what;
        int setAt, clearAt, changeAt;
        bool shown;
    } cases[] = {
        {"no full HUD", -1, -1, 100, true},
        {"changed while the full HUD is up", 0, 800, 300, false},
        {"full HUD up as the window ends", 150, 250, 100, false},
        {"full HUD up and gone inside the window", 50, 150, 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SyncToSampleWindow();
        int32_t largest = 0;
        for (int t = 0; t <= 1200; t += 10) {
            if (t == c.setAt) FullHudRequested = 1;
            if (t == c.clearAt) FullHudRequested = 0;
            if (t == c.changeAt) SetMoney(Money() + 100);
            largest = std::max(largest, static_cast<int32_t>(MoneyDelta));
            sim::RunFor(10);
        }
        EXPECT_EQ(largest, c.shown ? 100 : 0);
        sim::RunFor(6500);
        ASSERT_EQ(MoneyDelta, 0);
    }
}

TEST_F(MoneyThreadTest, TheOperandsPointAtThePairOfTheState) {
    StartPastFirstChange(1000);
    const struct {
        const char* what;
        int fullHud;  // -1: leave
        int32_t moneyStep;
        uint32_t runMs;
        const char* pair;
        float x, y;
    } steps[] = {
        {"waiting", -1, 0, 300, "parked", -100.0f, -100.0f},
        {"full HUD requested", 1, 0, 250, "full HUD", 475.0f, 226.0f},
        {"full HUD released", 0, 0, 250, "parked", -100.0f, -100.0f},
        {"change shown", -1, 100, 250, "shown", 40.0f, 37.0f},
        {"full HUD requested during the display", 1, 0, 3000, "shown", 40.0f, 37.0f},
        {"display over", -1, 0, 3500, "full HUD", 475.0f, 226.0f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.fullHud >= 0) FullHudRequested = static_cast<uint8_t>(s.fullHud);
        if (s.moneyStep != 0) SetMoney(Money() + s.moneyStep);
        sim::RunFor(s.runMs);
        EXPECT_EQ(Pair(), s.pair);
        EXPECT_EQ(test::OperandFloat(OperandX), s.x);
        EXPECT_EQ(test::OperandFloat(OperandY), s.y);
    }
}

TEST_F(MoneyThreadTest, UnderTheFullHudEachPassSleeps50MsAndStillRewritesTheOperands) {
    StartPastFirstChange(1000);
    FullHudRequested = 1;
    sim::RunFor(300);
    const uint32_t before = Thread().sleepCalls;
    sim::RunFor(1000);
    // Two sleeps a pass, the zero-length yield and the wait: about 20 passes.
    const uint32_t sleeps = Thread().sleepCalls - before;
    EXPECT_GE(sleeps, 38u);
    EXPECT_LE(sleeps, 42u);

    // Something else moves the operands and the colour word: the next pass puts
    // the operands back and leaves the colour alone.
    sim::HostSet<uint32_t>(OperandX, 0);
    sim::HostSet<uint32_t>(OperandY, 0);
    sim::HostSet<uint32_t>(ColourWord, 0x12345678);
    sim::RunFor(51);
    EXPECT_EQ(Pair(), "full HUD");
    EXPECT_EQ(sim::HostGet<uint32_t>(ColourWord), 0x12345678u);
    FullHudRequested = 0;
    sim::RunFor(51);
    EXPECT_EQ(Pair(), "parked");
    EXPECT_EQ(sim::HostGet<uint32_t>(ColourWord), 0xFFFFFFFFu);
}

TEST_F(MoneyThreadTest, TheHudWatcherEndsADisplayWithinATick) {
    StartPastFirstChange(1000);
    for (const bool fullHud : {false, true}) {
        SCOPED_TRACE(fullHud ? "full HUD requested" : "no full HUD");
        SetMoney(Money() + 5000);
        ASSERT_TRUE(sim::RunUntil([] { return MoneyDelta == 5000; }, 300)) << sim::WaitReport();
        sim::RunFor(2000);
        FullHudRequested = fullHud;
        MoneyChangeIdle = 1;  // as the HUD watcher does
        const uint64_t cut = sim::NowMilliseconds();
        ASSERT_TRUE(sim::RunUntil([] { return MoneyDelta == 0; }, 100)) << sim::WaitReport();
        EXPECT_LE(sim::NowMilliseconds() - cut, 100u);
        sim::RunFor(1);
        EXPECT_EQ(Pair(), fullHud ? "full HUD" : "parked");
        EXPECT_EQ(MoneyChangeIdle, 1);
        sim::RunFor(9000);
        EXPECT_EQ(MoneyDelta, 0) << "the cut display does not come back";
        FullHudRequested = 0;
        sim::RunFor(300);
    }
}

TEST_F(MoneyThreadTest, TheShownMagnitudeIsNeverNegativeAndAlwaysHasItsOwnSign) {
    StartPastFirstChange(1000);
    // One display, restarted every 700 ms with the sign switching each time.
    const int32_t steps[] = {300, -50, 7000, -2000000000, 120, -1};
    std::pair<char, int32_t> previous{'?', 0};
    for (const int32_t step : steps) {
        SCOPED_TRACE(step);
        const std::pair<char, int32_t> current{step > 0 ? '+' : '-', step > 0 ? step : -step};
        SetMoney(Money() + step);
        for (int t = 0; t < 700; ++t) {
            sim::RunFor(1);
            const char sign = sim::HostGet<char>(SignByte);
            const int32_t delta = MoneyDelta;
            ASSERT_GE(delta, 0) << "at " << t << " ms";
            if (delta == 0) continue;
            const std::pair<char, int32_t> seen{sign, delta};
            ASSERT_TRUE(seen == current || seen == previous)
                << "at " << t << " ms: '" << sign << "' " << delta << " while showing '" << current.first << "' "
                << current.second;
        }
        EXPECT_EQ(std::make_pair(sim::HostGet<char>(SignByte), static_cast<int32_t>(MoneyDelta)), current);
        previous = current;
    }
}

}  // namespace
