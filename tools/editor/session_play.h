// A session in the page: a script in the preview's own language, read and
// played by the preview's own code (script.h) on the page's fibre clock, from
// the plug-in's attach, with every worker that changes what is drawn (the
// ring's too). A moment before the one shown is reached by playing again from
// the attach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace studio {

// Reads `script` ("" for the built-in session) as the session to play, shown
// at its attach; "" or the preview's own error ("line N: ..."), the session
// before then staying.
std::string SetSession(const std::string& script);
// Whether the HUD shows a session's moment (else one of the states).
bool SessionShown();
// Leaves the session for the states (the session stays, for the next PlayTo).
void LeaveSession();
// The HUD as it is `ms` after the attach: on from the moment shown when later,
// else played again from the attach. Runs the plug-in's threads.
void PlayTo(uint64_t ms);
uint64_t PlayNow();
// The host has been laid again (a layout read, a dictionary loaded): the next
// PlayTo plays from the attach.
void SessionHostChanged();

// A frame line of the session and its moment.
struct SessionFrame {
    std::string label;
    uint64_t atMs;
};
struct SessionTimes {
    uint64_t lengthMs = 0;  // the moment the script ends
    std::vector<SessionFrame> frames;
};
SessionTimes SessionInfo();
// The script the session plays as it was set ("": the built-in session).
const std::string& SessionScriptAsSet();

// When a session's script starts after the attach: the built-in one as the
// game has a player, one of the player's own 1.5 s later, from the defaults.
uint64_t ScriptStart(bool builtIn);
// The times of `script`'s frames and its end ("" error or as CheckScript says).
SessionTimes TimesOf(const std::string& script);

// `script` with `lines` (each without its line end) put in at `ms` after the
// attach: a wait that runs across `ms` split in two, else after the lines
// played at `ms` (see session::PlayOn); past the end, after a wait to `ms`.
// The script's own line end (CRLF or LF) is kept. "" when the script is not
// one the preview reads.
std::string PutAt(const std::string& script, uint64_t ms, const std::vector<std::string>& lines);

// The host's state that a one-click event changes, as the script leaves it at `ms`.
struct PlayerAt {
    float health = 0;
    int32_t money = 0, wanted = 0, weapon = 0;
    int64_t ammo[2] = {30, 120};
    bool ammoTwo = true;
};
PlayerAt PlayerStateAt(const std::string& script, uint64_t ms);
// The session's script with a one-click event at `ms`: "hurt", "weapon",
// "wanted+1", "wanted-1", "money", "phone"; "" for another word.
std::string EventAt(const std::string& script, uint64_t ms, const std::string& what);

}  // namespace studio
