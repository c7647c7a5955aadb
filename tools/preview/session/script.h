// The session script's language, read and played in one place for the preview
// (the simulated host) and the page (its fibres): the commands, their reading
// with errors by line, the built-in session and where a script of the
// player's own starts. What a script plays against is a Stage.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace session {

// The script commands, for help texts: usage and what the command does.
struct CommandHelp {
    const char* usage;
    const char* meaning;
};
extern const std::vector<CommandHelp> kCommands;

// What a session script holds ("": the built-in session), checked before anything runs.
struct ScriptCheck {
    std::string error;  // "" or "line N: what is wrong"
    int frames = 0;     // frame lines
};
ScriptCheck CheckScript(const std::string& script);

// At most this many frame lines in a script.
constexpr int kMaxFrames = 1000;

// A text as one printable line: control characters as \n, \t, \xNN; cut to
// `limit` bytes with "..." after.
std::string Printable(const std::string& text, size_t limit = 60);

// The built-in session script.
const char* DefaultScript();

struct Key {
    const char* name;
    uint32_t address;
    uint32_t held;
    bool word;  // 32 bits, else 16
};

enum class Op { Frame, Wait, Player, Hud, Health, Armour, Maxima, Money, Wanted, Weapon, Ammo, Key, Widescreen };

// One line of a script. Line 0: a command of the defaults a script starts from.
struct Command {
    int line = 0;
    Op op = Op::Frame;
    int64_t a = 0, b = 0;
    bool on = false, two = false;
    float value = 0;
    std::string label;
    const Key* key = nullptr;
};

// Splits a script (empty: the built-in one) into its commands; "" or
// "line N: what is wrong".
std::string Parse(const std::string& script, std::vector<Command>& commands);

// What a script plays against: the host's clock and the host's own code.
class Stage {
public:
    virtual ~Stage() = default;
    // Lets `milliseconds` of game time pass, the plug-in's threads running.
    virtual void RunFor(uint32_t milliseconds) = 0;
    // Milliseconds after the plug-in's attach.
    virtual uint64_t NowMilliseconds() = 0;
    // The host formats its ammo text from two numbers (clip and total) or one;
    // "" or what went wrong.
    virtual std::string FormatAmmo(int32_t first, int32_t second, bool two) = 0;
    // A frame line: "" or an error that stops the session.
    virtual std::string Frame(const Command& frame) = 0;
};

// A script as it plays: its commands (with the defaults' first when it starts
// from them), the next one to come and how far into it when it is a wait.
struct Playing {
    std::vector<Command> commands;
    size_t next = 0;
    int64_t intoWait = 0;
    bool Over() const { return next >= commands.size(); }
};

// Reads `script` (empty: the built-in one) to play. With `fromDefaults` it
// starts where a script of the player's own does: a player in the game with
// everything at rest and the money loaded, after the 1.5 s the money display
// takes over the game's loading of the money (which it never shows).
std::string Read(const std::string& script, bool fromDefaults, Playing& playing);

// Plays on from where `playing` stands until the stage's clock reaches
// `untilMs` (a wait is left part of the way through), or to the end. Of the
// lines that take no time at `untilMs` itself, those up to its last frame line
// are played, so that a frame's moment is as the frame shows it. "" or the
// error, with its line.
std::string PlayOn(Playing& playing, Stage& stage, uint64_t untilMs = UINT64_MAX);

}  // namespace session
