// The HUD states both processor-use benchmarks measure, set up the same way:
// who is in the game, and what the host changes while the window is open.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "support/plugin_env.h"

namespace bench {

constexpr uint32_t FullHudKey = 0xB72EE8;
constexpr uint32_t PhoneKey = 0xB72FD8;

// A host change at a time in ms from the opening of the window (negative: while settling).
struct Event {
    int atMs;
    std::function<void()> act;
};

// A player standing still: alive, full health, fists, no wanted level.
inline void IdlePlayer() {
    test::ScriptedPlayer::Present(true);
    test::ScriptedPlayer::Maxima(100, 100);
    test::ScriptedPlayer::Health(100.0f);
    test::ScriptedPlayer::Armour(50.0f);
    test::ScriptedPlayer::Wanted(0);
    test::ScriptedPlayer::Weapon(0);
    test::ScriptedPlayer::Money(1000);
}

inline std::vector<Event> NoEvents(int) { return {}; }

// The phone key pressed briefly once per display (about 8.4 s), from the opening of the window.
inline std::vector<Event> PhonePresses(int windowMs) {
    std::vector<Event> events;
    for (int at = -100; at < windowMs; at += 8600) {
        events.push_back({at, [] { sim::HostSet<uint32_t>(PhoneKey, 255); }});
        events.push_back({at + 200, [] { sim::HostSet<uint32_t>(PhoneKey, 0); }});
    }
    return events;
}

// The money up by 250 at the opening of the window and every 3 s after. The first change
// is the game loading the money and is never shown, so it comes while settling.
inline std::vector<Event> MoneyChanges(int windowMs) {
    std::vector<Event> events{{-1500, [] { test::ScriptedPlayer::Money(1500); }}};
    int32_t money = 1500;
    for (int at = 0; at < windowMs; at += 3000) {
        money += 250;
        events.push_back({at, [money] { test::ScriptedPlayer::Money(money); }});
    }
    return events;
}

}  // namespace bench
