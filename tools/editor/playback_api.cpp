// A session in the page (session_play.h), for the page's script: set, asked
// about, played to a moment, and edited with a one-click event.
#include <emscripten/emscripten.h>

#include <cmath>
#include <string>

#include "json_text.h"
#include "session_play.h"

namespace {

std::string Reply;

// A moment from the page: a whole number of milliseconds, 0 to a day.
uint64_t Milliseconds(double ms) {
    if (!(ms >= 0)) return 0;
    return ms > 24.0 * 3600 * 1000 ? 24ull * 3600 * 1000 : static_cast<uint64_t>(ms);
}

}  // namespace

extern "C" {

// Reads a script ("" for the built-in session) as the session to play: "" when
// it now is, else the preview's own error ("line N: ..."), the session before
// staying. The page then plays it to a moment (StudioPlayTo).
EMSCRIPTEN_KEEPALIVE const char* StudioSessionSet(const char* script) {
    Reply = studio::SetSession(script != nullptr ? script : "");
    return Reply.c_str();
}

// {"lengthMs":N,"frames":[{"label":"...","atMs":N},...]}
EMSCRIPTEN_KEEPALIVE const char* StudioSessionInfo() {
    const studio::SessionTimes times = studio::SessionInfo();
    Reply = "{\"lengthMs\":" + std::to_string(times.lengthMs) + ",\"frames\":[";
    for (size_t i = 0; i < times.frames.size(); ++i) {
        Reply += i ? ",{\"label\":" : "{\"label\":";
        AppendJsonString(Reply, times.frames[i].label);
        Reply += ",\"atMs\":" + std::to_string(times.frames[i].atMs) + "}";
    }
    Reply += "]}";
    return Reply.c_str();
}

// The HUD as it is `ms` after the attach (the fibres run: it returns nothing).
EMSCRIPTEN_KEEPALIVE void StudioPlayTo(double ms) { studio::PlayTo(Milliseconds(ms)); }

EMSCRIPTEN_KEEPALIVE double StudioPlayNow() { return static_cast<double>(studio::PlayNow()); }

// The session's script with a one-click event at `ms`; "" for an unknown `what`.
EMSCRIPTEN_KEEPALIVE const char* StudioSessionEvent(double ms, const char* what) {
    Reply = studio::EventAt(studio::SessionScriptAsSet(), Milliseconds(ms), what != nullptr ? what : "");
    return Reply.c_str();
}

}  // extern "C"
