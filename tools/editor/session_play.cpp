// A session in the page (session_play.h): the preview's script reader and
// player against the page's stage, and a script's edit for a one-click event.
#include "session_play.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/overlay_state.h"
#include "editor_api.h"
#include "fibre_clock.h"
#include "hud_studio.h"
#include "script.h"
#include "weapon_choices.h"

namespace studio {
namespace {

// The page's clock and the capture hook's part of the host's ammo text.
class PageStage : public session::Stage {
public:
    void RunFor(uint32_t milliseconds) override { clock::RunTo(clock::NowMilliseconds() + milliseconds); }
    uint64_t NowMilliseconds() override { return clock::NowMilliseconds(); }
    std::string FormatAmmo(int32_t first, int32_t second, bool two) override {
        AmmoFirst = first;
        AmmoSecond = two ? second : -1;
        return "";
    }
    // The game draws a frame (the page draws its own whenever it redraws).
    std::string Frame(const session::Command&) override {
        GameFrame();
        return "";
    }
};

std::string Script;
session::Playing Playing;
bool Shown = false;
bool Fresh = false;  // played from the attach on, the host unchanged since
bool GameStarted = false;

void Restart() {
    editor::LayHostAgain();
    AttachForSession(Script.empty());
    session::Read(Script, !Script.empty(), Playing);
    GameStarted = false;
    Fresh = true;
}

// Where the event goes: the commands played before it (the first `index`),
// or the wait it splits, or past the end.
struct Place {
    size_t index = 0;
    bool split = false;
    int64_t first = 0, second = 0;  // the split wait's two parts
    bool past = false;
    uint64_t endMs = 0;
    int afterLine = 0;  // the script line the event follows; 0: before the first
};

Place PlaceOf(const std::vector<session::Command>& commands, uint64_t ms) {
    Place place;
    uint64_t t = GameStartMs;
    for (size_t i = 0; i < commands.size(); ++i) {
        const session::Command& c = commands[i];
        bool before;
        if (c.op == session::Op::Wait) {
            const uint64_t start = t;
            if (start < ms && ms < start + static_cast<uint64_t>(c.a) && c.line == 0) {
                // Inside the defaults' own start: the event comes first in the script.
                return place;
            }
            if (start < ms && ms < start + static_cast<uint64_t>(c.a)) {
                place.index = i;
                place.split = true;
                place.first = static_cast<int64_t>(ms - start);
                place.second = static_cast<int64_t>(start + c.a - ms);
                place.afterLine = c.line;
                return place;
            }
            t += static_cast<uint64_t>(c.a);
            before = start < ms;
        } else {
            before = t < ms || (t == ms && c.op == session::Op::Frame);
        }
        if (before) {
            // Lines at the moment are played on to its last frame line: all up to it.
            place.index = i + 1;
            if (c.line > 0) place.afterLine = c.line;
        }
    }
    place.endMs = t;
    place.past = ms > t;
    return place;
}

struct Line {
    size_t start, end, next;  // text, then its line end
};

std::vector<Line> LinesOf(const std::string& text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back({at, text.size(), text.size()});
            break;
        }
        const size_t next = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        lines.push_back({at, end, next});
        at = next;
    }
    return lines;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string SetSession(const std::string& script) {
    session::Playing check;
    const std::string error = session::Read(script, !script.empty(), check);
    if (!error.empty()) return error;
    Script = script;
    Fresh = false;
    Shown = true;
    return "";
}

bool SessionShown() { return Shown; }

void LeaveSession() {
    Shown = false;
    Fresh = false;
}

void SessionHostChanged() { Fresh = false; }

void PlayTo(uint64_t ms) {
    Shown = true;
    if (!Fresh || ms < clock::NowMilliseconds()) Restart();
    if (!GameStarted) {
        if (ms < GameStartMs) {
            clock::RunTo(ms);
            return;
        }
        clock::RunTo(GameStartMs);
        GameStarted = true;
    }
    PageStage stage;
    session::PlayOn(Playing, stage, ms);
    // Past the end the HUD goes on as the script left it. (At a frame line's
    // moment the threads it woke have not run yet, as in the frame.)
    if (ms > clock::NowMilliseconds()) clock::RunTo(ms);
}

uint64_t PlayNow() { return clock::NowMilliseconds(); }

uint64_t ScriptStart(bool builtIn) { return builtIn ? GameStartMs : ScriptStartMs; }

SessionTimes TimesOf(const std::string& script) {
    SessionTimes times;
    session::Playing playing;
    if (!session::Read(script, !script.empty(), playing).empty()) return times;
    uint64_t t = GameStartMs;
    for (const session::Command& c : playing.commands) {
        if (c.op == session::Op::Wait) t += static_cast<uint64_t>(c.a);
        if (c.op == session::Op::Frame) times.frames.push_back({c.label, t});
    }
    times.lengthMs = t;
    return times;
}

SessionTimes SessionInfo() { return TimesOf(Script); }

const std::string& SessionScriptAsSet() { return Script; }

namespace {

// `text` with `lines` put in at `ms`, its times as a script of the player's
// own has them (`fromDefaults`) or as the built-in session has them.
std::string PutInto(const std::string& text, bool fromDefaults, uint64_t ms, const std::vector<std::string>& lines) {
    session::Playing playing;
    if (!session::Read(text, fromDefaults, playing).empty()) return "";
    const std::vector<Line> all = LinesOf(text);
    std::string eol = "\n";
    for (const Line& l : all) {
        if (l.next > l.end) {
            eol = text.substr(l.end, l.next - l.end);
            break;
        }
    }
    std::string block;
    for (const std::string& l : lines) block += l + eol;
    const Place place = PlaceOf(playing.commands, ms);
    if (place.past) {
        std::string out = text;
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += eol;
        return out + "wait " + std::to_string(ms - place.endMs) + eol + block;
    }
    if (place.split) {
        const Line& l = all[static_cast<size_t>(place.afterLine - 1)];
        const std::string line = text.substr(l.start, l.end - l.start);
        // The wait's number: the word after "wait".
        size_t at = line.find("wait") + 4;
        while (at < line.size() && Blank(line[at])) ++at;
        size_t end = at;
        while (end < line.size() && !Blank(line[end])) ++end;
        const std::string indent = line.substr(0, line.find("wait"));
        const std::string first = line.substr(0, at) + std::to_string(place.first) + line.substr(end);
        const std::string terminator = l.next > l.end ? text.substr(l.end, l.next - l.end) : "";
        return text.substr(0, l.start) + first + eol + block + indent + "wait " + std::to_string(place.second) +
               terminator + text.substr(l.next);
    }
    if (place.afterLine == 0) return block + text;
    const Line& l = all[static_cast<size_t>(place.afterLine - 1)];
    if (l.next == l.end) return text.substr(0, l.end) + eol + block + text.substr(l.end);
    return text.substr(0, l.next) + block + text.substr(l.next);
}

}  // namespace

std::string PutAt(const std::string& script, uint64_t ms, const std::vector<std::string>& lines) {
    return PutInto(script.empty() ? session::DefaultScript() : script, !script.empty(), ms, lines);
}

PlayerAt PlayerStateAt(const std::string& script, uint64_t ms) {
    PlayerAt state;
    session::Playing playing;
    if (!session::Read(script, !script.empty(), playing).empty()) return state;
    const Place place = PlaceOf(playing.commands, ms);
    const size_t played = place.past ? playing.commands.size() : place.index;
    for (size_t i = 0; i < played; ++i) {
        const session::Command& c = playing.commands[i];
        switch (c.op) {
            case session::Op::Health: state.health = c.value; break;
            case session::Op::Money: state.money = static_cast<int32_t>(c.a); break;
            case session::Op::Wanted: state.wanted = static_cast<int32_t>(c.a); break;
            case session::Op::Weapon: state.weapon = static_cast<int32_t>(c.a); break;
            case session::Op::Ammo:
                state.ammo[0] = c.a, state.ammo[1] = c.b;
                state.ammoTwo = c.two;
                break;
            default: break;
        }
    }
    return state;
}

std::string EventAt(const std::string& script, uint64_t ms, const std::string& what) {
    const PlayerAt now = PlayerStateAt(script, ms);
    // The shortest decimal that reads back as the same float, without an
    // exponent (which a script does not take).
    auto number = [](float v) {
        char text[64];
        for (int digits = 1; digits <= 9; ++digits) {
            std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
            if (std::strtof(text, nullptr) == v && std::strchr(text, 'e') == nullptr) return std::string(text);
        }
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v));
        return std::string(text);
    };
    if (what == "hurt") return PutAt(script, ms, {"health " + number(std::max(0.0f, now.health - 25.0f))});
    if (what == "money") {
        const int64_t total = static_cast<int64_t>(now.money) + 250;
        return PutAt(script, ms, {"money " + std::to_string(std::min<int64_t>(total, INT32_MAX))});
    }
    if (what == "wanted+1" || what == "wanted-1") {
        const int level = std::clamp(now.wanted + (what == "wanted+1" ? 1 : -1), 0, 6);
        return PutAt(script, ms, {"wanted " + std::to_string(level)});
    }
    if (what == "weapon") {
        const std::vector<WeaponChoice> choices = WeaponChoices();
        int32_t next = choices.front().type;
        for (const WeaponChoice& w : choices) {
            if (w.type > now.weapon) {
                next = w.type;
                break;
            }
        }
        const std::string ammo = now.ammoTwo ? "ammo " + std::to_string(now.ammo[0]) + " " + std::to_string(now.ammo[1])
                                             : "ammo " + std::to_string(now.ammo[0]);
        return PutAt(script, ms, {"weapon " + std::to_string(next), ammo});
    }
    if (what == "phone") {
        // The key held for a tenth of a second: let go as the session's time runs on.
        const std::string text = script.empty() ? session::DefaultScript() : script;
        const std::string held = PutInto(text, !script.empty(), ms + 100, {"key phone off"});
        return held.empty() ? "" : PutInto(held, !script.empty(), ms, {"key phone on"});
    }
    return "";
}

}  // namespace studio
