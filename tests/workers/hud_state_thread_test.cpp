// The HUD state watcher and the phone panel it starts, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"


namespace {

constexpr uint32_t FullHudKey = 0xB72EE8;
// The whole 32-bit word has to match: the cases below expect 0x00FF0001 and 0x01FF0000 not to
// request the full HUD.
constexpr uint32_t FullHudHeld = 0x00FF0000;
constexpr uint32_t PhoneKey = 0xB72FD8;
constexpr uint32_t Circle = 0xB7347A, L2 = 0xB73462, R2 = 0xB73466, Triangle = 0xB73476;
// The order matters: OperandCells and the expected values below pair these one by one with
// FullHudPairA[0], FullHudPairA[1], FullHudPairB[0] and FullHudPairB[1].
constexpr uint32_t Operands[] = {0x58EC16, 0x58EC04, 0x58F927, 0x58F913};

// One phone display: 62 rise steps of 10 ms, 5200 ms held, 62 fall steps, 2000 ms lowered.
constexpr uint32_t PhoneDisplayMs = 620 + 5200 + 620 + 2000;

// The operands are four bytes wide, so a cell's address is cut to 32 bits before it is compared
// with one.
uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// What the four operands point at, by cell address.
std::string OperandCells() {
    uint32_t held[4];
    for (int i = 0; i < 4; ++i) held[i] = sim::HostGet<uint32_t>(Operands[i]);
    const uint32_t fullHud[4] = {Address(&FullHudPairA[0]), Address(&FullHudPairA[1]), Address(&FullHudPairB[0]),
                                 Address(&FullHudPairB[1])};
    // One parked pair serves both full HUD pairs, so operands 0 and 2 share a cell, and so do 1
    // and 3.
    const uint32_t parked[4] = {Address(&ParkedPair[0]), Address(&ParkedPair[1]), Address(&ParkedPair[0]),
                                Address(&ParkedPair[1])};
    if (std::equal(held, held + 4, fullHud)) return "full HUD";
    if (std::equal(held, held + 4, parked)) return "parked";
    if (std::all_of(held, held + 4, [](uint32_t v) { return v == 0; })) return "unwritten";
    // Also the answer when just some of the four were switched, so a half-done update fails a
    // comparison with either name.
    return "mixed";
}

// Finished threads stay in the simulator's list, so the size of the result counts the threads ever
// started under that name, not those still alive. The names come from the NameThreads call in
// SetUp.
std::vector<sim::ThreadInfo> ThreadsNamed(const std::string& name) {
    std::vector<sim::ThreadInfo> found;
    for (const sim::ThreadInfo& t : sim::Threads()) {
        if (t.name == name) found.push_back(t);
    }
    return found;
}

class HudStateThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::NameThreads();
        // The host keeps other pad values right after the four we test: a wider
        // read than 16 bits sees them.
        for (uint32_t button : {Circle, L2, R2, Triangle}) sim::HostSet<uint16_t>(button + 2, 0x0101);
    }

    // Gives back the watcher's index in sim::Threads(). It takes the last entry after the thread's
    // first run, which is the watcher only as long as that run starts no phone; the tests
    // therefore press the phone key after this call.
    static int Start(bool player = true) {
        test::ScriptedPlayer::Present(player);
        CreateThread(nullptr, 0, HudStateThread, nullptr, 0, nullptr);
        sim::RunFor(0);
        return static_cast<int>(sim::Threads().size()) - 1;
    }
};

TEST_F(HudStateThreadTest, FullHudFollowsTheKeyWordUnlessThePhoneShows) {
    Start();
    const struct {
        uint32_t key;
        int32_t phone;
        uint8_t expected;
    } cases[] = {
        {FullHudHeld, 0, 1}, {FullHudHeld, 1, 0}, {FullHudHeld, 0, 1}, {0x00FF0001, 0, 0}, {FullHudHeld, 0, 1},
        {0x01FF0000, 0, 0},  {0x0000FF00, 0, 0},  {0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "key " << c.key << ", phone " << c.phone);
        sim::HostSet<uint32_t>(FullHudKey, c.key);
        // Set by hand with the phone key left at 0, so no phone thread runs to change it and the
        // flag alone decides the result.
        PhoneVisible = c.phone;
        sim::RunFor(50);
        EXPECT_EQ(FullHudRequested, c.expected);
    }
}

TEST_F(HudStateThreadTest, NoPhoneStartsUnderTheFullHudAndTheFullHudWaitsForThePhone) {
    Start();
    sim::HostSet<uint32_t>(FullHudKey, FullHudHeld);
    sim::HostSet<uint32_t>(PhoneKey, 255);
    sim::RunFor(1000);
    EXPECT_EQ(FullHudRequested, 1);
    EXPECT_TRUE(ThreadsNamed("PhoneThread").empty()) << "a cycle that requests the full HUD starts no phone";

    sim::HostSet<uint32_t>(FullHudKey, 0);
    // With the full HUD key released and the phone key still down, the next cycle may start the
    // phone.
    ASSERT_TRUE(sim::RunUntil([] { return PhoneVisible == 1; }, 50)) << sim::WaitReport();
    sim::HostSet<uint32_t>(PhoneKey, 0);
    // Held again for the whole display: the watcher has to keep refusing the full HUD until the
    // phone is gone. The phone key is released above so that no second display follows.
    sim::HostSet<uint32_t>(FullHudKey, FullHudHeld);
    const auto seen = test::Timeline<std::pair<int32_t, uint8_t>>(
        [] { return std::make_pair(static_cast<int32_t>(PhoneVisible), static_cast<uint8_t>(FullHudRequested)); },
        PhoneDisplayMs + 200, 5);
    // (phone, full HUD): the full HUD only once the phone is gone, in the next cycle.
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0].second, std::make_pair(1, uint8_t{0}));
    // The state in between, with the phone gone and the full HUD not yet requested, lasts until
    // the watcher's next cycle, at most 50 ms.
    EXPECT_EQ(seen[1].second, std::make_pair(0, uint8_t{0}));
    EXPECT_EQ(seen[2].second, std::make_pair(0, uint8_t{1}));
    EXPECT_LE(seen[2].first - seen[1].first, 50u);
}

TEST_F(HudStateThreadTest, APhoneKeyHeldDownStartsTheNextPhoneOnlyAfterThePanelIsDown) {
    Start();
    sim::HostSet<uint32_t>(PhoneKey, 255);
    // 12000 ms hold one display of 8440 ms and the start of the second but not its end, which
    // gives four entries: hidden, shown, hidden, shown.
    const auto seen = test::Timeline<int32_t>([] { return static_cast<int32_t>(PhoneVisible); }, 12000, 5);
    ASSERT_EQ(seen.size(), 4u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[1].second, 1);
    EXPECT_LE(seen[1].first, 50u);
    EXPECT_EQ(seen[2].second, 0);
    EXPECT_EQ(seen[2].first - seen[1].first, PhoneDisplayMs);
    EXPECT_EQ(seen[3].second, 1);
    EXPECT_LE(seen[3].first - seen[2].first, 50u) << "the first cycle after the panel is down";
    EXPECT_EQ(ThreadsNamed("PhoneThread").size(), 2u) << "one thread per display";
}

TEST_F(HudStateThreadTest, ThePanelRisesHoldsAndFallsWithTheClockOnIt) {
    Start();
    sim::HostSet<uint32_t>(PhoneKey, 255);
    // The timeline below starts as the phone appears, so its time 0 is the first rise step.
    ASSERT_TRUE(sim::RunUntil([] { return PhoneVisible == 1; }, 100)) << sim::WaitReport();
    sim::HostSet<uint32_t>(PhoneKey, 0);
    const auto seen = test::Timeline<std::pair<float, float>>(
        [] { return std::make_pair(static_cast<float>(PhoneRise), static_cast<float>(PhoneTextY)); },
        PhoneDisplayMs + 100, 1);

    // (ms, rise): up in steps of 5 every 10 ms, held at the top, down again.
    std::vector<std::pair<uint32_t, float>> expected;
    // Rises from -150 at 0 ms to 155 at 610 ms.
    for (int i = -30; i <= 31; ++i) expected.emplace_back((i + 30) * 10, i * 5.0f);
    // The timeline records changes only. The first of the 62 fall steps, at 5820 ms, repeats 155
    // and leaves no entry, so the fall is first seen as 150 at 5830 ms and ends with -150 at 6430
    // ms.
    for (int i = 30; i >= -30; --i) expected.emplace_back(620 + 5200 + (31 - i) * 10, i * 5.0f);
    std::vector<std::pair<uint32_t, float>> rise;
    for (const auto& [ms, values] : seen) {
        rise.emplace_back(ms, values.first);
        // The text moves against the rise: 470 + 150 = 620 at the bottom and 470 - 155 = 315 at
        // the top.
        EXPECT_EQ(values.second, 470.0f - values.first) << "at " << ms << " ms";
    }
    EXPECT_EQ(rise, expected);
    EXPECT_EQ(PhoneVisible, 0);
}

TEST_F(HudStateThreadTest, AfterADisplayThePhoneThreadIsGoneAndItsHandleClosed) {
    Start();
    sim::HostSet<uint32_t>(PhoneKey, 255);
    sim::RunFor(100);
    sim::HostSet<uint32_t>(PhoneKey, 0);
    // Copied while the display runs, so the list of closed handles can be searched for this very
    // value afterwards.
    const HANDLE phone = PhoneThreadHandle;
    ASSERT_NE(phone, nullptr);
    sim::RunFor(PhoneDisplayMs + 100);

    const std::vector<sim::ThreadInfo> phones = ThreadsNamed("PhoneThread");
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_TRUE(phones[0].finished);
    EXPECT_FALSE(phones[0].handleOpen);
    // The simulator numbers thread ids from 1000 by index, so this shows that PhoneThreadId
    // belongs to the thread found above.
    EXPECT_EQ(PhoneThreadId, 1000u + static_cast<DWORD>(phones[0].index)) << "the id the system gave";
    const std::vector<HANDLE> closed = sim::ClosedHandles();
    EXPECT_EQ(std::count(closed.begin(), closed.end(), phone), 1);
    EXPECT_EQ(sim::LiveThreadCount(), 1) << "only the watcher itself";
    EXPECT_EQ(PhoneVisible, 0);
}

TEST_F(HudStateThreadTest, FourPadValuesBringTheIconBackAndAllButTriangleEndAMoneyChange) {
    Start();
    const struct {
        int16_t circle, l2, r2, triangle;
        bool iconAgain, moneyEnded;
    } cases[] = {
        {0, 0, 0, 0, false, false},
        {255, 0, 0, 0, true, true},
        {0, 255, 0, 0, true, true},
        {0, 0, 255, 0, true, true},
        {0, 0, 0, 255, true, false},
        {255, 255, 255, 255, true, false},
        {0, 255, 0, 0x01FF, true, true},  // triangle must read 255 as 16 bits to keep the money change
        {0x01FF, -1, 0x00FE, 0, false, false},  // low byte 0xFF is not 255
        {256, 0, 0, 0, false, false},
    };
    // Any of the four values equal to 255 brings the icon back. The money change ends only if
    // circle, L2 or R2 reads 255 and triangle does not, which is why the row with all four at 255
    // keeps it.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.circle << " " << c.l2 << " " << c.r2 << " " << c.triangle);
        // Values the watcher has to change: a reset shows as -1 and 0, while 7 and 30 mean it left
        // them alone. They are set again for each row, as the row before may have reset them.
        LastWeaponType = 7;
        WeaponIconTimer = 30;
        MoneyChangeIdle = 0;
        sim::HostSet<int16_t>(Circle, c.circle);
        sim::HostSet<int16_t>(L2, c.l2);
        sim::HostSet<int16_t>(R2, c.r2);
        sim::HostSet<int16_t>(Triangle, c.triangle);
        sim::RunFor(50);
        EXPECT_EQ(LastWeaponType, c.iconAgain ? -1 : 7);
        EXPECT_EQ(WeaponIconTimer, c.iconAgain ? 0 : 30);
        EXPECT_EQ(MoneyChangeIdle, c.moneyEnded ? 1 : 0);
    }
}

TEST_F(HudStateThreadTest, OperandsPointAtTheFullHudCellsOrTheParkedOnesAndRestWhileThePhoneShows) {
    Start();
    // Start runs the thread only up to its first wait, so these four calls belong to its opening
    // steps.
    const std::vector<sim::ProtectCall> protects = sim::ProtectCalls();
    ASSERT_EQ(protects.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(protects[i].address, Operands[i]);
        EXPECT_EQ(protects[i].size, 4u);
        EXPECT_EQ(protects[i].protection, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
        EXPECT_TRUE(protects[i].oldProtectGiven);
    }

    const struct {
        uint32_t key;
        const char* cells;
        float values[4];
    } cases[] = {
        {0, "parked", {-80.0f, -80.0f, -80.0f, -80.0f}},
        {FullHudHeld, "full HUD", {475.0f, 250.0f, 490.0f, 247.0f}},
        {0, "parked", {-80.0f, -80.0f, -80.0f, -80.0f}},
        {FullHudHeld, "full HUD", {475.0f, 250.0f, 490.0f, 247.0f}},
    };
    // Each state comes up twice, so the switch is tested in both directions. The cell addresses
    // and the floats behind them are checked separately, since a right pointer could still lead to
    // a wrong value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        sim::HostSet<uint32_t>(FullHudKey, c.key);
        sim::RunFor(50);
        EXPECT_EQ(OperandCells(), c.cells);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(test::OperandFloat(Operands[i]), c.values[i]) << i;
    }

    // The full HUD key let go as the phone key goes down: the phone starts in a
    // cycle that leaves the operands on the full HUD cells until it is gone.
    sim::HostSet<uint32_t>(FullHudKey, 0);
    sim::HostSet<uint32_t>(PhoneKey, 255);
    ASSERT_TRUE(sim::RunUntil([] { return PhoneVisible == 1; }, 50)) << sim::WaitReport();
    // The display is at least 100 ms old when the timeline starts, so a timeline of PhoneDisplayMs
    // reaches past its end and leaves room for the cycle that parks the operands.
    sim::RunFor(100);
    sim::HostSet<uint32_t>(PhoneKey, 0);
    const auto seen = test::Timeline<std::pair<int32_t, std::string>>(
        [] { return std::make_pair(static_cast<int32_t>(PhoneVisible), OperandCells()); }, PhoneDisplayMs, 5);
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0].second, std::make_pair(1, std::string("full HUD")));
    EXPECT_EQ(seen[1].second, std::make_pair(0, std::string("full HUD")));
    EXPECT_EQ(seen[2].second, std::make_pair(0, std::string("parked")));
    EXPECT_LE(seen[2].first - seen[1].first, 50u);
    EXPECT_EQ(sim::ProtectCalls().size(), 4u) << "made writable once, at start";
}

TEST_F(HudStateThreadTest, WithoutAPlayerNothingHappens) {
    // Starts at 1 because a cycle with the key word at 0 would clear it, as the second half of the
    // test shows; a 0 here would prove nothing.
    FullHudRequested = 1;
    Start(false);
    sim::HostSet<uint32_t>(FullHudKey, 0);
    sim::HostSet<uint32_t>(PhoneKey, 255);
    sim::HostSet<int16_t>(Circle, 255);
    LastWeaponType = 7;
    MoneyChangeIdle = 0;
    sim::RunFor(3000);
    EXPECT_EQ(FullHudRequested, 1) << "keeps its last value";
    EXPECT_TRUE(ThreadsNamed("PhoneThread").empty());
    EXPECT_EQ(PhoneVisible, 0);
    // Without a player the watcher has not pointed the operands even at the parked cells.
    EXPECT_EQ(OperandCells(), "unwritten");
    EXPECT_EQ(LastWeaponType, 7);
    EXPECT_EQ(MoneyChangeIdle, 0);

    // The same host state once a player exists.
    test::ScriptedPlayer::Present(true);
    // Long enough for the watcher to notice the player and start the phone, but well inside the
    // 500 ms pause that follows.
    sim::RunFor(100);
    EXPECT_EQ(FullHudRequested, 0);
    EXPECT_EQ(PhoneVisible, 1);
    EXPECT_EQ(LastWeaponType, 7) << "a cycle that starts the phone pauses 500 ms before the pad values";
    // 100 + 450 = 550 ms since the player appeared: up to 50 ms until the cycle that starts the
    // phone, then its 500 ms pause.
    sim::RunFor(450);
    EXPECT_EQ(LastWeaponType, -1);
}

TEST_F(HudStateThreadTest, TheShutdownFlagEndsTheWatcherWithinOneCycle) {
    for (const bool player : {false, true}) {
        SCOPED_TRACE(player ? "player" : "no player");
        // The first round leaves the flag at 1, which would end the second watcher at once.
        ShutdownFlag = 0;
        // The first watcher stays in the list as finished, so the second round has to look at its
        // own index.
        const int index = Start(player);
        sim::RunFor(1000);
        ASSERT_FALSE(sim::Threads()[index].finished);
        ShutdownFlag = 1;
        const uint64_t set = sim::NowMilliseconds();
        ASSERT_TRUE(sim::RunUntil([index] { return sim::Threads()[index].finished; }, 50)) << sim::WaitReport();
        EXPECT_LE(sim::NowMilliseconds() - set, 50u);
    }
}

}  // namespace
