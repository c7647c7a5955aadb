// The weapon icon: which picture for which weapon, and how long it stays.
#include <gtest/gtest.h>

#include "core/overlay_state.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "workers/workers.h"

namespace {

using test::ScriptedPlayer;
constexpr uint32_t Dummy = 0xD0;
uint32_t Icon(int slot) { return 0x3000 + static_cast<uint32_t>(slot); }
uint32_t Cell(const float* cell) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell)); }

class WeaponIcon : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedPlayer::Present(true);
        ScriptedPlayer::Weapon(22);
        test::NameThreads();
        CreateThread(nullptr, 0, WeaponThread, nullptr, 0, nullptr);
        sim::RunFor(0);
        // The blocks come from the ring worker; here the test plays it.
        static uint32_t icons[250];
        for (int slot = 0; slot < 43; ++slot) icons[slot] = Icon(slot);
        WeaponIconSprites = icons;
        DummyTexture = Dummy;
        sim::RunFor(300);  // start: 100 ms, then the first look for a player at 300
    }
    static bool OperandsShown() {
        return sim::HostGet<uint32_t>(0x58F9E6) == Cell(&WeaponShownPair[0]) &&
               sim::HostGet<uint32_t>(0x58FA12) == Cell(&WeaponShownPair[1]);
    }
    static bool OperandsParked() {
        return sim::HostGet<uint32_t>(0x58F9E6) == Cell(&ParkedPair[0]) &&
               sim::HostGet<uint32_t>(0x58FA12) == Cell(&ParkedPair[1]);
    }
};

TEST_F(WeaponIcon, EveryWeaponTypeHasItsIcon) {
    sim::RunFor(200);
    ASSERT_EQ(CurrentWeaponTexture, Icon(19));
    struct Row {
        int32_t type;
        int slot;  // -1: no icon change
        float y;
        int32_t ammo;
    };
    std::vector<Row> rows;
    for (int32_t t = 0; t <= 9; ++t) rows.push_back({t, t + 6, 405.0f, 0});
    for (int32_t t = 10; t <= 15; ++t) rows.push_back({t, t - 10, 405.0f, 0});
    for (int32_t t = 16; t <= 18; ++t) rows.push_back({t, t, 395.0f, 1});
    for (int32_t t = 19; t <= 21; ++t) rows.push_back({t, -1, 0, 0});
    for (int32_t t = 22; t <= 39; ++t) rows.push_back({t, t - 3, 395.0f, 1});
    rows.push_back({40, 37, 405.0f, 0});
    for (int32_t t = 41; t <= 43; ++t) rows.push_back({t, t - 3, 395.0f, 1});
    rows.push_back({44, 41, 405.0f, 0});
    rows.push_back({45, 41, 405.0f, 0});
    rows.push_back({46, 42, 405.0f, 0});
    for (int32_t t : {-1, -100, 47, 1000}) rows.push_back({t, -1, 0, 0});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // From a known icon, so every row shows its own effect.
        const int32_t base = row.type == 40 ? 46 : 40;
        const int baseSlot = row.type == 40 ? 42 : 37;
        ScriptedPlayer::Weapon(base);
        sim::RunFor(200);
        ASSERT_EQ(CurrentWeaponTexture, Icon(baseSlot));
        WeaponIconX = 1.0f;
        sim::HostSet<uint32_t>(0x58F9E6, 0);
        ScriptedPlayer::Weapon(row.type);
        sim::RunFor(200);
        EXPECT_TRUE(OperandsShown()) << "listed or not, a selection shows the pair";
        EXPECT_EQ(LastWeaponType, row.type);
        EXPECT_EQ(WeaponIconTimer, 0);
        if (row.slot < 0) {
            EXPECT_EQ(CurrentWeaponTexture, Icon(baseSlot));
            EXPECT_EQ(WeaponIconX, 1.0f);
            EXPECT_EQ(WeaponIconY, 405.0f);
            EXPECT_EQ(AmmoTextVisible, 0);
        } else {
            EXPECT_EQ(CurrentWeaponTexture, Icon(row.slot));
            EXPECT_EQ(WeaponIconX, 475.0f);
            EXPECT_EQ(WeaponIconY, row.y);
            EXPECT_EQ(AmmoTextVisible, row.ammo);
        }
    }
}

TEST_F(WeaponIcon, StayingOnOneWeaponHidesTheIconInThe26thCycleAndParksTheOperands) {
    sim::RunFor(200);  // selected at 500
    ASSERT_EQ(CurrentWeaponTexture, Icon(19));
    ASSERT_TRUE(OperandsShown());
    sim::RunFor(25 * 200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(19)) << "still shown 5000 ms after the selection";
    EXPECT_EQ(AmmoTextVisible, 1);
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Dummy) << "hidden 5200 ms after the selection";
    EXPECT_EQ(AmmoTextVisible, 0);
    EXPECT_TRUE(OperandsParked());
    ScriptedPlayer::Weapon(25);
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(22));
    EXPECT_TRUE(OperandsShown()) << "the next selection puts 20.0 and 47.0 back";
}

TEST_F(WeaponIcon, AMoneyChangeHidesTheIconEveryCycleWithoutAdvancingTheTimer) {
    sim::RunFor(200);
    MoneyChangeIdle = 0;
    ScriptedPlayer::Weapon(30);
    const int32_t timer = WeaponIconTimer;
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Dummy);
    CurrentWeaponTexture = 0x99;
    AmmoTextVisible = 1;
    sim::RunFor(2000);
    EXPECT_EQ(CurrentWeaponTexture, Dummy);
    EXPECT_EQ(AmmoTextVisible, 0);
    EXPECT_EQ(WeaponIconTimer, timer);
    EXPECT_TRUE(OperandsShown()) << "the host operands are not touched";
    MoneyChangeIdle = 1;
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(27)) << "a different weapon selects again";
}

TEST_F(WeaponIcon, AHeldFullHudNeverTimesOutAndSlowsTheCycle) {
    sim::RunFor(200);
    FullHudRequested = 1;
    const uint32_t sleepsBefore = sim::Threads()[0].sleepCalls;
    sim::RunFor(7000);
    EXPECT_EQ(CurrentWeaponTexture, Icon(19));
    EXPECT_LE(WeaponIconTimer, 200);
    const uint32_t cycles = (sim::Threads()[0].sleepCalls - sleepsBefore) / 2;
    EXPECT_EQ(cycles, 10u) << "about 700 ms a cycle";
    sim::RunFor(300);      // selections at 700 ms steps: the last at 7700, waiting until 8200
    FullHudRequested = 0;  // dropped during the 500 ms wait: hidden at once
    sim::RunFor(400);
    EXPECT_EQ(CurrentWeaponTexture, Dummy);
    EXPECT_TRUE(OperandsShown()) << "the operands keep the shown pair until the next time-out";
}

TEST_F(WeaponIcon, APlayerWhoReturnsSelectsAgainEvenWithTheSameWeapon) {
    sim::RunFor(200);
    sim::RunFor(5200);
    ASSERT_EQ(CurrentWeaponTexture, Dummy);
    ScriptedPlayer::Present(false);
    sim::RunFor(1000);
    EXPECT_EQ(CurrentWeaponTexture, Dummy) << "nothing changes while there is no player";
    ScriptedPlayer::Present(true);
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(19));
}

TEST_F(WeaponIcon, ASlotPastTheThirteenEntriesIsNotRead) {
    sim::RunFor(200);
    ASSERT_EQ(CurrentWeaponTexture, Icon(19));
    sim::HostSet<int32_t>(ScriptedPlayer::Record + 0x5A0 + 13 * 28, 30);  // what lies past the entries
    sim::HostSet<uint8_t>(ScriptedPlayer::Record + 0x718, 13);
    sim::RunFor(1000);
    EXPECT_EQ(CurrentWeaponTexture, Icon(19)) << "read past the weapon entries";
    ScriptedPlayer::Weapon(30, 12);
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(27)) << "the last entry is read";
}

TEST_F(WeaponIcon, TheHudWatchersResetBringsTheIconBack) {
    sim::RunFor(200 + 5200);
    ASSERT_EQ(CurrentWeaponTexture, Dummy);
    LastWeaponType = -1;
    WeaponIconTimer = 0;
    sim::RunFor(200);
    EXPECT_EQ(CurrentWeaponTexture, Icon(19));
}

}  // namespace
