#include "script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "sim/host_state.h"
#include "widescreen_standin.h"

namespace session {
namespace {

using sim::ScriptedPlayer;

// The session every build previews and the end-to-end tests assert on.
constexpr const char* BuiltInScript = R"(# The game's loading screens: no player yet.
wait 700
frame no player
# A player appears; the game then loads the money (a first change is never shown).
maxima 100 100
health 100
armour 50
weapon 0
wanted 0
money 0
player on
wait 400
money 1000
wait 2600
frame player appears
wait 3000
frame ring shows health and armour
health 45
armour 20
wait 300
frame hit
wait 2000
frame after the hit
money 1250
wait 400
frame money +250
wait 3000
money 1200
wait 300
frame money -50
wait 6500
frame money change over
weapon 31
ammo 30 120
wait 300
frame weapon m4
wait 5400
frame weapon icon timed out
wanted 2
wait 300
frame wanted 2
wait 500
frame wanted 2 flashing
wait 5000
key fullhud on
wait 800
frame full HUD
key fullhud off
wait 800
key phone on
wait 100
key phone off
wait 1200
frame phone up
wait 9000
frame phone gone
)";

constexpr Key Keys[] = {{"fullhud", 0xB72EE8, 0x00FF0000, true}, {"phone", 0xB72FD8, 255, true},
                        {"circle", 0xB7347A, 255, false},         {"l2", 0xB73462, 255, false},
                        {"r2", 0xB73466, 255, false},             {"triangle", 0xB73476, 255, false}};

constexpr size_t MaxLabelLength = 200;
constexpr int64_t MaxGameTime = 3600000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole word as a decimal integer within [low, high]: an optional sign, then digits only.
bool Integer(const std::string& word, int64_t low, int64_t high, int64_t* value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+' || (*first == '-' && word[0] == '+')) return false;
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

// A whole word as a finite decimal number.
bool Number(const std::string& word, float* value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+' || (*first == '-' && word[0] == '+')) return false;
    // Digits with at most one point among or around them, after an optional
    // minus: the C library then reads the number, rounded to the nearest float.
    const char* at = first + (*first == '-' ? 1 : 0);
    int digits = 0, points = 0;
    for (const char* c = at; c != last; ++c) {
        if (*c >= '0' && *c <= '9') ++digits;
        else if (*c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    const std::string text(first, last);
    errno = 0;
    const float parsed = std::strtof(text.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

// One line: its command from `words`; "" or what is wrong with it.
std::string ParseLine(const std::vector<std::string>& words, const std::string& rest, Command& c) {
    const std::string& command = words[0];
    const size_t extra = words.size() - 1;
    auto word = [&](size_t i) { return i < words.size() ? words[i] : std::string(); };
    auto quoted = [](const std::string& text) { return "'" + Printable(text, 40) + "'"; };
    auto onOff = [&](size_t i, bool* on) {
        *on = word(i) == "on";
        return word(i) == "on" || word(i) == "off";
    };
    auto count = [&](size_t low, size_t high, const char* usage) -> std::string {
        if (extra < low) return std::string(usage);
        if (extra > high) return std::string(usage) + "; " + quoted(words[high + 1]) + " is one word too many";
        return "";
    };
    std::string wrong;
    if (command == "frame") {
        c.op = Op::Frame;
        c.label = rest;
        if (c.label.empty()) return "frame needs a label";
        if (c.label.size() > MaxLabelLength) {
            return "a frame label is at most " + std::to_string(MaxLabelLength) + " characters";
        }
    } else if (command == "wait") {
        c.op = Op::Wait;
        if (!(wrong = count(1, 1, "wait needs milliseconds, 0 to 3600000")).empty()) return wrong;
        if (!Integer(words[1], 0, 3600000, &c.a)) return "wait needs milliseconds, 0 to 3600000, not " + quoted(words[1]);
    } else if (command == "player" || command == "hud") {
        c.op = command == "player" ? Op::Player : Op::Hud;
        if (extra != 1 || !onOff(1, &c.on)) return command + " on|off";
    } else if (command == "health" || command == "armour") {
        c.op = command == "health" ? Op::Health : Op::Armour;
        if (!(wrong = count(1, 1, (command + " needs a number").c_str())).empty()) return wrong;
        if (!Number(words[1], &c.value)) return command + " needs a number, not " + quoted(words[1]);
    } else if (command == "maxima") {
        c.op = Op::Maxima;
        if (extra != 2 || !Integer(words[1], 0, 255, &c.a) || !Integer(words[2], 0, 255, &c.b)) {
            return "maxima needs two bytes: health, armour";
        }
    } else if (command == "money" || command == "wanted") {
        c.op = command == "money" ? Op::Money : Op::Wanted;
        // "money +1000" reads like a change, but "money -50" is a debt the player may have: the
        // amount is always the new total, and a plus sign is refused rather than guessed at.
        if (command == "money" && extra == 1 && !words[1].empty() && words[1][0] == '+') {
            return "money takes the new total, not a change: write the amount the player then has "
                   "(money 1000 after money 0 shows +1000), without a '+'";
        }
        if (extra != 1 || !Integer(words[1], INT32_MIN, INT32_MAX, &c.a)) return command + " needs a 32-bit number";
    } else if (command == "weapon") {
        c.op = Op::Weapon;
        if (extra < 1 || extra > 2 || !Integer(words[1], INT32_MIN, INT32_MAX, &c.a)) return "weapon needs a type";
        if (extra == 2 && !Integer(words[2], 0, 12, &c.b)) return "the weapon slot is 0 to 12";
    } else if (command == "ammo") {
        c.op = Op::Ammo;
        c.two = extra == 2;
        if (extra < 1 || extra > 2 || !Integer(words[1], INT32_MIN, INT32_MAX, &c.a) ||
            (c.two && !Integer(words[2], INT32_MIN, INT32_MAX, &c.b))) {
            return "ammo needs one or two 32-bit numbers";
        }
    } else if (command == "widescreen") {
        c.op = Op::Widescreen;
        c.on = word(1) == "new";
        if (extra != 1 || (word(1) != "old" && word(1) != "new")) return "widescreen old|new";
    } else if (command == "key") {
        c.op = Op::Key;
        for (const Key& k : Keys) c.key = word(1) == k.name ? &k : c.key;
        if (c.key == nullptr || extra != 2) return "key fullhud|phone|circle|l2|r2|triangle on|off";
        if (!onOff(2, &c.on)) return "key " + word(1) + " on|off";
    } else {
        return "unknown command " + quoted(command);
    }
    return "";
}


// Where a script of the player's own starts (see Read).
std::vector<Command> Defaults() {
    std::vector<Command> d(8);
    d[0].op = Op::Maxima, d[0].a = 100, d[0].b = 100;
    d[1].op = Op::Health, d[1].value = 100;
    d[2].op = Op::Armour, d[2].value = 0;
    d[3].op = Op::Weapon, d[3].a = 0, d[3].b = 0;
    d[4].op = Op::Wanted, d[4].a = 0;
    d[5].op = Op::Player, d[5].on = true;
    d[6].op = Op::Money, d[6].a = 0;
    // The money display's first change and the pause after it.
    d[7].op = Op::Wait, d[7].a = 1500;
    return d;
}

// A line that takes no game time, from where `playing` stands in it.
bool TakesNoTime(const Command& c, int64_t intoWait) { return c.op != Op::Wait || c.a == intoWait; }

// Plays one line that takes no time; "" or what is wrong, with its line.
std::string Apply(const Command& c, Stage& stage) {
    auto fail = [&](const std::string& what) { return "line " + std::to_string(c.line) + ": " + what; };
    switch (c.op) {
        case Op::Frame: return stage.Frame(c);
        case Op::Wait: stage.RunFor(static_cast<uint32_t>(c.a)); break;
        case Op::Player: ScriptedPlayer::Present(c.on); break;
        case Op::Hud: sim::HostSet<uint8_t>(0xB7356F, c.on ? 0 : 1); break;
        case Op::Health: ScriptedPlayer::Health(c.value); break;
        case Op::Armour: ScriptedPlayer::Armour(c.value); break;
        case Op::Maxima: ScriptedPlayer::Maxima(static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.b)); break;
        case Op::Money: ScriptedPlayer::Money(static_cast<int32_t>(c.a)); break;
        case Op::Wanted: ScriptedPlayer::Wanted(static_cast<uint32_t>(c.a)); break;
        case Op::Weapon: ScriptedPlayer::Weapon(static_cast<int32_t>(c.a), static_cast<uint8_t>(c.b)); break;
        case Op::Ammo: {
            const std::string failure = stage.FormatAmmo(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b), c.two);
            if (!failure.empty()) return fail(failure);
            break;
        }
        case Op::Widescreen: c.on ? NewWidescreenFix() : OldWidescreenFix(); break;
        case Op::Key:
            if (c.key->word) sim::HostSet<uint32_t>(c.key->address, c.on ? c.key->held : 0);
            else sim::HostSet<int16_t>(c.key->address, static_cast<int16_t>(c.on ? c.key->held : 0));
            break;
    }
    return "";
}

}  // namespace

const char* DefaultScript() { return BuiltInScript; }

// Splits a script into lines (LF, CRLF or CR alone ends one) and commands; '#'
// starts a comment, at the start of a line or as a word of its own after a command.
std::string Parse(const std::string& text, std::vector<Command>& commands) {
    const std::string& script = text.empty() ? std::string(BuiltInScript) : text;
    int number = 0;
    int64_t waited = 0;
    size_t at = 0;
    while (at < script.size()) {
        const size_t end = script.find_first_of("\r\n", at);
        const std::string line = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? script.size() : end + (script.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++number;

        std::vector<std::string> words;
        size_t i = 0, restAt = std::string::npos;
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i])) ++i;
            if (i == line.size()) break;
            if (words.size() == 1) restAt = i;
            if (line[i] == '#' && !(words.size() == 1 && words[0] == "frame")) break;
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) ++i;
            words.push_back(line.substr(start, i - start));
        }
        if (words.empty()) continue;
        std::string rest = restAt == std::string::npos ? "" : line.substr(restAt);
        while (!rest.empty() && IsBlank(rest.back())) rest.pop_back();

        Command c;
        c.line = number;
        const std::string wrong = ParseLine(words, rest, c);
        if (!wrong.empty()) return "line " + std::to_string(number) + ": " + wrong;
        // An hour of game time takes some twenty seconds to run under emulation.
        waited += c.op == Op::Wait ? c.a : 0;
        if (waited > MaxGameTime) {
            return "line " + std::to_string(number) + ": the waits add up to more than " +
                   std::to_string(MaxGameTime) + " ms of game time";
        }
        commands.push_back(std::move(c));
    }
    return "";
}


std::string Read(const std::string& script, bool fromDefaults, Playing& playing) {
    std::vector<Command> commands;
    const std::string error = Parse(script, commands);
    if (!error.empty()) return error;
    playing = Playing{};
    if (fromDefaults) playing.commands = Defaults();
    playing.commands.insert(playing.commands.end(), commands.begin(), commands.end());
    return "";
}

std::string PlayOn(Playing& playing, Stage& stage, uint64_t untilMs) {
    while (!playing.Over()) {
        const uint64_t now = stage.NowMilliseconds();
        if (now >= untilMs) {
            // At the moment itself: on to its last frame line, if it has one.
            size_t last = playing.commands.size();
            int64_t into = playing.intoWait;
            for (size_t i = playing.next; i < playing.commands.size(); ++i, into = 0) {
                const Command& c = playing.commands[i];
                if (!TakesNoTime(c, into)) break;
                if (c.op == Op::Frame) last = i;
            }
            if (last == playing.commands.size()) return "";
            while (playing.next <= last) {
                const Command& c = playing.commands[playing.next];
                const bool rest = c.op == Op::Wait;
                const std::string error = rest ? (stage.RunFor(0), std::string()) : Apply(c, stage);
                ++playing.next;
                playing.intoWait = 0;
                if (!error.empty()) return error;
            }
            return "";
        }
        const Command& c = playing.commands[playing.next];
        if (c.op == Op::Wait) {
            const int64_t left = c.a - playing.intoWait;
            if (static_cast<uint64_t>(left) > untilMs - now) {
                const auto step = static_cast<uint32_t>(untilMs - now);
                stage.RunFor(step);
                playing.intoWait += step;
                continue;
            }
            stage.RunFor(static_cast<uint32_t>(left));
            playing.intoWait = 0;
            ++playing.next;
            continue;
        }
        const std::string error = Apply(c, stage);
        ++playing.next;
        if (!error.empty()) return error;
    }
    return "";
}

const std::vector<CommandHelp> kCommands = {
    {"frame LABEL", "draw the HUD as it is now into the next frame, named LABEL (the rest of the line) on the "
                    "contact sheet and, with --annotate, below the frame"},
    {"wait MS", "let MS milliseconds of game time pass (0 to 3600000; an hour in all)"},
    {"player on|off", "a player in the game, or none (loading screens, menus)"},
    {"health N", "the player's health (a number such as 45 or 45.5)"},
    {"armour N", "the player's armour"},
    {"maxima H A", "the most health and armour the player can have (0 to 255 each)"},
    {"money N", "the player's money, the new total (not a change; a '+' is refused). A change shows its signed "
                "amount where the weapon icon was, for 6 to 15 s"},
    {"wanted N", "the wanted level, 0 to 6. After a change the panel blinks through \"no stars\" for about 5 s"},
    {"weapon TYPE [SLOT]", "the weapon in hand by the game's type number (24 Desert Eagle, 31 M4), in slot 0 to 12"},
    {"ammo N [N]", "the game prints the ammo: clip and total, or a single count"},
    {"key NAME on|off", "hold or release a key: fullhud, phone, circle, l2, r2, triangle"},
    {"hud on|off", "the game's HUD shown, or hidden as the game hides it after its menu"},
    {"widescreen old|new", "another plug-in scales the radar as each version of the widescreen fix does at 16:9"},
};

ScriptCheck CheckScript(const std::string& script) {
    ScriptCheck check;
    std::vector<Command> commands;
    check.error = Parse(script, commands);
    for (const Command& c : commands) check.frames += c.op == Op::Frame;
    return check;
}

}  // namespace session
