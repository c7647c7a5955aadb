#include "session.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sim/host_state.h"
#include "widescreen_standin.h"

namespace session {
namespace {

using sim::ScriptedPlayer;

Moment Capture(const std::string& label, sim::Frame (*drawFrame)()) {
    Moment m;
    m.label = label;
    m.timeMs = sim::NowMilliseconds();
    m.frame = drawFrame();
    const uint32_t quarters[4] = {0x58A81F, 0x58A973, 0x58AA21, 0x58A8C9};
    for (int i = 0; i < 4; ++i) m.ringQuarters[i] = sim::HostGet<uint32_t>(quarters[i]);
    m.weaponOperands[0] = sim::OperandFloat(0x58F9E6);
    m.weaponOperands[1] = sim::OperandFloat(0x58FA12);
    m.moneyOperands[0] = sim::OperandFloat(0x58F5FC);
    m.moneyOperands[1] = sim::OperandFloat(0x58F5DC);
    const uint32_t fullHud[4] = {0x58EC16, 0x58EC04, 0x58F927, 0x58F913};
    for (int i = 0; i < 4; ++i) m.fullHudOperands[i] = sim::OperandFloat(fullHud[i]);
    // The host multiplies the map's left, top, width and height by the factors it
    // loads through 0x5834BC and 0x5834EE, which another plug-in may redirect.
    auto through = [](uint32_t site) {
        float value;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
        return value;
    };
    const float width = static_cast<float>(sim::HostGet<int32_t>(0xC17044));
    const float height = static_cast<float>(sim::HostGet<int32_t>(0xC17048));
    const float fx = width * through(0x5834BC), fy = height * through(0x5834EE);
    m.radarBox[0] = through(0x5834D4) * fx;
    m.radarBox[1] = height - through(0x583500) * fy;
    m.radarBox[2] = m.radarBox[0] + through(0x5834C2) * fx;
    m.radarBox[3] = m.radarBox[1] + through(0x5834F6) * fy;
    return m;
}

// The host formats its ammo text from two numbers (clip and total) or one.
std::string HostFormatsAmmo(int32_t first, int32_t second, bool two) {
    sim::Registers registers = sim::DistinctRegisters();
    registers.eax = static_cast<uint32_t>(first);
    registers.ecx = static_cast<uint32_t>(second);
    registers.edx = 0;
    registers.esi = static_cast<uint32_t>(first);
    const uint32_t site = two ? 0x58944D : 0x58947B;
    const std::vector<uint32_t> stack =
        two ? std::vector<uint32_t>{static_cast<uint32_t>(first), static_cast<uint32_t>(second), 0}
            : std::vector<uint32_t>{0};
    return sim::EnterSite(site, registers, stack).failure;
}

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

struct Key {
    const char* name;
    uint32_t address;
    uint32_t held;
    bool word;  // 32 bits, else 16
};
constexpr Key Keys[] = {{"fullhud", 0xB72EE8, 0x00FF0000, true}, {"phone", 0xB72FD8, 255, true},
                        {"circle", 0xB7347A, 255, false},         {"l2", 0xB73462, 255, false},
                        {"r2", 0xB73466, 255, false},             {"triangle", 0xB73476, 255, false}};

constexpr size_t MaxLabelLength = 200;
constexpr int64_t MaxGameTime = 3600000;

enum class Op { Frame, Wait, Player, Hud, Health, Armour, Maxima, Money, Wanted, Weapon, Ammo, Key, Widescreen };

struct Command {
    int line = 0;
    Op op = Op::Frame;
    int64_t a = 0, b = 0;
    bool on = false, two = false;
    float value = 0;
    std::string label;
    const Key* key = nullptr;
};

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
    float parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::fixed);
    if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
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

// Splits a script into lines (LF, CRLF or CR alone ends one) and commands; '#'
// starts a comment, at the start of a line or as a word of its own after a command.
std::string Parse(const std::string& script, std::vector<Command>& commands) {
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

// Where a script starts: a player in the game with everything at rest, and the
// money already loaded, since the money display never shows the first change
// (the game loading the player's money).
void StartFromDefaults() {
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Health(100);
    ScriptedPlayer::Armour(0);
    ScriptedPlayer::Weapon(0, 0);
    ScriptedPlayer::Wanted(0);
    ScriptedPlayer::Present(true);
    ScriptedPlayer::Money(0);
    // The money display's first change and the pause after it.
    sim::RunFor(1500);
}

// Returns "" or what is wrong, with its line.
std::string PlayCommands(const std::vector<Command>& commands, Result& result, sim::Frame (*drawFrame)(),
                         const std::function<std::string(const Moment&)>& onMoment) {
    for (const Command& c : commands) {
        auto fail = [&](const std::string& what) { return "line " + std::to_string(c.line) + ": " + what; };
        switch (c.op) {
            case Op::Frame: {
                Moment moment = Capture(c.label, drawFrame);
                if (!onMoment) {
                    result.moments.push_back(std::move(moment));
                } else if (const std::string error = onMoment(moment); !error.empty()) {
                    return error;
                }
                break;
            }
            case Op::Wait: sim::RunFor(static_cast<uint32_t>(c.a)); break;
            case Op::Player: ScriptedPlayer::Present(c.on); break;
            case Op::Hud: sim::HostSet<uint8_t>(0xB7356F, c.on ? 0 : 1); break;
            case Op::Health: ScriptedPlayer::Health(c.value); break;
            case Op::Armour: ScriptedPlayer::Armour(c.value); break;
            case Op::Maxima: ScriptedPlayer::Maxima(static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.b)); break;
            case Op::Money: ScriptedPlayer::Money(static_cast<int32_t>(c.a)); break;
            case Op::Wanted: ScriptedPlayer::Wanted(static_cast<uint32_t>(c.a)); break;
            case Op::Weapon: ScriptedPlayer::Weapon(static_cast<int32_t>(c.a), static_cast<uint8_t>(c.b)); break;
            case Op::Ammo: {
                const std::string failure = HostFormatsAmmo(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b), c.two);
                if (!failure.empty()) return fail(failure);
                break;
            }
            case Op::Widescreen: c.on ? NewWidescreenFix() : OldWidescreenFix(); break;
            case Op::Key:
                if (c.key->word) sim::HostSet<uint32_t>(c.key->address, c.on ? c.key->held : 0);
                else sim::HostSet<int16_t>(c.key->address, static_cast<int16_t>(c.on ? c.key->held : 0));
                break;
        }
    }
    return "";
}

}  // namespace

const Moment* Result::Find(const std::string& label) const {
    for (const Moment& m : moments) {
        if (m.label == label) return &m;
    }
    return nullptr;
}

uint32_t Handle(const Result& result, const std::string& dictionaryAndName) {
    auto it = result.handles.find(dictionaryAndName);
    return it == result.handles.end() ? 0 : it->second;
}

const char* DefaultScript() { return BuiltInScript; }

std::string Play(const std::string& script, Result& result, sim::Frame (*drawFrame)(),
                 const std::function<std::string(const Moment&)>& onMoment, bool fromDefaults) {
    std::vector<Command> commands;
    const std::string error = Parse(script.empty() ? BuiltInScript : script, commands);
    if (!error.empty()) return error;
    if (fromDefaults) StartFromDefaults();
    return PlayCommands(commands, result, drawFrame, onMoment);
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
    {"widescreen old|new", "another plug-in scales the radar as each version of the widescreen fix does for the screen's shape"},
};

ScriptCheck CheckScript(const std::string& script) {
    ScriptCheck check;
    std::vector<Command> commands;
    check.error = Parse(script.empty() ? BuiltInScript : script, commands);
    for (const Command& c : commands) check.frames += c.op == Op::Frame;
    return check;
}

namespace {

std::string TextureName(uint32_t handle) {
    const sim::TexturePixels* texture = sim::TextureForHandle(handle);
    if (texture == nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "handle 0x%X", handle);
        return buffer;
    }
    std::string dictionary = texture->dictionary;
    for (char& c : dictionary) c = c == '\\' ? '/' : c;
    return dictionary + ":" + texture->name;
}

// Rounded, so that the x87 precision of one runtime and another cannot part them.
std::string Rounded(float value) {
    if (std::isnan(value)) return "nan";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return std::strcmp(buffer, "-0.00") == 0 ? "0.00" : buffer;
}

}  // namespace

std::string Trace(const Moment& m) {
    std::ostringstream out;
    out << "frame " << m.label << "\n";
    for (const sim::SpriteDraw& s : m.frame.draws.sprites) {
        out << "  sprite " << TextureName(s.handle) << " " << Rounded(s.left) << " " << Rounded(s.bottom) << " "
            << Rounded(s.right) << " " << Rounded(s.top) << " rgba " << int{s.r} << " " << int{s.g} << " " << int{s.b}
            << " " << int{s.a} << "\n";
    }
    for (const sim::TextDraw& t : m.frame.draws.texts) {
        char colours[48];
        std::snprintf(colours, sizeof colours, "%08X/%08X", t.font.colour, t.font.dropColour);
        out << "  text \"" << t.text << "\" " << Rounded(t.x) << " " << Rounded(t.y) << " scale "
            << Rounded(t.font.scaleX) << " " << Rounded(t.font.scaleY) << " style " << t.font.style << " edge "
            << t.font.edge << " wrap " << t.font.wrapBits << " colour " << colours << "\n";
    }
    out << "  radar " << Rounded(m.radarBox[0]) << " " << Rounded(m.radarBox[1]) << " " << Rounded(m.radarBox[2]) << " "
        << Rounded(m.radarBox[3]) << "\n";
    out << "  ring";
    for (uint32_t quarter : m.ringQuarters) out << " " << TextureName(quarter);
    out << "\n  operands weapon " << Rounded(m.weaponOperands[0]) << " " << Rounded(m.weaponOperands[1]) << " money "
        << Rounded(m.moneyOperands[0]) << " " << Rounded(m.moneyOperands[1]) << " full-hud";
    for (float f : m.fullHudOperands) out << " " << Rounded(f);
    out << "\n";
    for (const std::string& failure : m.frame.failures) out << "  failure " << failure << "\n";
    return out.str();
}

}  // namespace session
