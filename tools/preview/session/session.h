// A scripted play session against the shipped Veldrane.asi in the simulated
// host, on the virtual clock: no player, a player appears, takes damage, money
// changes, a weapon change, a wanted level, the full-HUD key, the phone key.
// Each moment of interest is kept with the frame the host drew and the host
// values the plug-in wrote.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script.h"
#include "sim/host.h"

namespace session {

struct Moment {
    std::string label;
    uint64_t timeMs;
    sim::Frame frame;
    uint32_t ringQuarters[4];  // health first, health second, armour first, armour second
    float weaponOperands[2];   // what 0x58F9E6 / 0x58FA12 point at
    float moneyOperands[2];    // 0x58F5FC / 0x58F5DC
    float fullHudOperands[4];  // 0x58EC16, 0x58EC04, 0x58F927, 0x58F913
    float radarBox[4];         // the radar map as the host draws it: left, top, right, bottom in pixels
};

struct Options {
    std::string asiPath;
    std::string dataFolder;  // holds Main.ini, Radar.ini and the dictionaries
    int width = 1280;
    int height = 720;
    // A session script (commands: kCommands); empty for the built-in session.
    std::string script;
    // An empty folder to play the game folder in; "" for a fresh one under TMPDIR,
    // removed at the end.
    std::string gameFolder;
    // Called with each moment as it is taken, instead of keeping it in the result;
    // a non-empty return stops the session with that error.
    std::function<std::string(const Moment&)> onMoment;
    // A script of the player's own starts from the defaults (see Play); false
    // starts it where the built-in session starts, as the Wine comparison needs.
    bool startFromDefaults = true;
};

struct Result {
    std::string error;  // "" when the session ran
    std::vector<Moment> moments;
    // Texture handles by "dictionary/name", as the host's store gave them out.
    std::map<std::string, uint32_t> handles;
    const Moment* Find(const std::string& label) const;
};

// Runs the session in the simulated host.
Result Run(const Options& options);

// Plays a script (empty: the built-in one) against whichever host runs the plug-in:
// the simulated one or the stand-in gta_sa.exe. Each "frame" draws through
// `drawFrame`. Returns "" or what is wrong, with its line.
// With `fromDefaults` the script starts from the defaults --help names (a player
// in the game, maxima 100, the money loaded), as a script of the player's own
// does. Each moment goes to `onMoment` when given (a non-empty return stops the
// session with it), else into `result`.
std::string Play(const std::string& script, Result& result, sim::Frame (*drawFrame)() = sim::DrawFrame,
                 const std::function<std::string(const Moment&)>& onMoment = {}, bool fromDefaults = false);

// A labelled frame as text: sprites by dictionary and texture name, texts with
// their font, the ring quarters and the host operands the plug-in points at.
std::string Trace(const Moment& moment);

// Handle of a texture the plug-in looked up, 0 if none: "misc/ringh".
uint32_t Handle(const Result& result, const std::string& dictionaryAndName);

}  // namespace session
