#include "session.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "support/plugin_env.h"

namespace session {
namespace {

using test::ScriptedPlayer;

Moment Capture(const std::string& label, sim::Frame (*drawFrame)()) {
    Moment m;
    m.label = label;
    m.timeMs = sim::NowMilliseconds();
    m.frame = drawFrame();
    const uint32_t quarters[4] = {0x58A81F, 0x58A973, 0x58AA21, 0x58A8C9};
    for (int i = 0; i < 4; ++i) m.ringQuarters[i] = sim::HostGet<uint32_t>(quarters[i]);
    m.weaponOperands[0] = test::OperandFloat(0x58F9E6);
    m.weaponOperands[1] = test::OperandFloat(0x58FA12);
    m.moneyOperands[0] = test::OperandFloat(0x58F5FC);
    m.moneyOperands[1] = test::OperandFloat(0x58F5DC);
    const uint32_t fullHud[4] = {0x58EC16, 0x58EC04, 0x58F927, 0x58F913};
    for (int i = 0; i < 4; ++i) m.fullHudOperands[i] = test::OperandFloat(fullHud[i]);
    return m;
}

// The host formats its ammo text from two numbers (clip and total) or one.
std::string HostFormatsAmmo(int32_t first, int32_t second, bool two) {
    sim::Registers registers = test::DistinctRegisters();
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

// One command a line; '#' starts a comment. Returns "" or what is wrong, with its line.
std::string PlayScript(const std::string& script, Result& result, sim::Frame (*drawFrame)()) {
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') continue;
        auto fail = [&](const std::string& what) { return "line " + std::to_string(number) + ": " + what; };
        auto next = [&](int64_t* value) { return static_cast<bool>(words >> *value); };
        auto onOff = [&](bool* on) {
            std::string state;
            words >> state;
            *on = state == "on";
            return state == "on" || state == "off";
        };
        int64_t a = 0, b = 0;
        bool on = false;
        if (command == "frame") {
            std::string label;
            std::getline(words >> std::ws, label);
            if (label.empty()) return fail("frame needs a label");
            result.moments.push_back(Capture(label, drawFrame));
        } else if (command == "wait") {
            if (!next(&a) || a < 0 || a > 3600000) return fail("wait needs milliseconds, 0 to 3600000");
            sim::RunFor(static_cast<uint32_t>(a));
        } else if (command == "player") {
            if (!onOff(&on)) return fail("player on|off");
            ScriptedPlayer::Present(on);
        } else if (command == "hud") {
            if (!onOff(&on)) return fail("hud on|off");
            sim::HostSet<uint8_t>(0xB7356F, on ? 0 : 1);
        } else if (command == "health" || command == "armour") {
            float value;
            if (!(words >> value)) return fail(command + " needs a number");
            if (command == "health") ScriptedPlayer::Health(value);
            else ScriptedPlayer::Armour(value);
        } else if (command == "maxima") {
            if (!next(&a) || !next(&b) || a < 0 || a > 255 || b < 0 || b > 255) {
                return fail("maxima needs two bytes: health, armour");
            }
            ScriptedPlayer::Maxima(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
        } else if (command == "money" || command == "wanted") {
            if (!next(&a) || a < INT32_MIN || a > INT32_MAX) return fail(command + " needs a 32-bit number");
            if (command == "money") ScriptedPlayer::Money(static_cast<int32_t>(a));
            else ScriptedPlayer::Wanted(static_cast<uint32_t>(a));
        } else if (command == "weapon") {
            if (!next(&a) || a < INT32_MIN || a > INT32_MAX) return fail("weapon needs a type");
            if (!next(&b)) b = 0;
            if (b < 0 || b > 12) return fail("the weapon slot is 0 to 12");
            ScriptedPlayer::Weapon(static_cast<int32_t>(a), static_cast<uint8_t>(b));
        } else if (command == "ammo") {
            if (!next(&a) || a < INT32_MIN || a > INT32_MAX) return fail("ammo needs one or two numbers");
            const bool two = next(&b);
            const std::string failure = HostFormatsAmmo(static_cast<int32_t>(a), static_cast<int32_t>(b), two);
            if (!failure.empty()) return fail(failure);
        } else if (command == "key") {
            std::string name;
            words >> name;
            const Key* key = nullptr;
            for (const Key& k : Keys) key = name == k.name ? &k : key;
            if (key == nullptr) return fail("key fullhud|phone|circle|l2|r2|triangle on|off");
            if (!onOff(&on)) return fail("key " + name + " on|off");
            if (key->word) sim::HostSet<uint32_t>(key->address, on ? key->held : 0);
            else sim::HostSet<int16_t>(key->address, static_cast<int16_t>(on ? key->held : 0));
        } else {
            return fail("unknown command " + command);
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

std::string Play(const std::string& script, Result& result, sim::Frame (*drawFrame)()) {
    return PlayScript(script.empty() ? BuiltInScript : script, result, drawFrame);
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
std::string Number(float value) {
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
        out << "  sprite " << TextureName(s.handle) << " " << Number(s.left) << " " << Number(s.bottom) << " "
            << Number(s.right) << " " << Number(s.top) << " rgba " << int{s.r} << " " << int{s.g} << " " << int{s.b}
            << " " << int{s.a} << "\n";
    }
    for (const sim::TextDraw& t : m.frame.draws.texts) {
        char colours[48];
        std::snprintf(colours, sizeof colours, "%08X/%08X", t.font.colour, t.font.dropColour);
        out << "  text \"" << t.text << "\" " << Number(t.x) << " " << Number(t.y) << " scale "
            << Number(t.font.scaleX) << " " << Number(t.font.scaleY) << " style " << t.font.style << " edge "
            << t.font.edge << " wrap " << t.font.wrapBits << " colour " << colours << "\n";
    }
    out << "  ring";
    for (uint32_t quarter : m.ringQuarters) out << " " << TextureName(quarter);
    out << "\n  operands weapon " << Number(m.weaponOperands[0]) << " " << Number(m.weaponOperands[1]) << " money "
        << Number(m.moneyOperands[0]) << " " << Number(m.moneyOperands[1]) << " full-hud";
    for (float f : m.fullHudOperands) out << " " << Number(f);
    out << "\n";
    for (const std::string& failure : m.frame.failures) out << "  failure " << failure << "\n";
    return out.str();
}

}  // namespace session
