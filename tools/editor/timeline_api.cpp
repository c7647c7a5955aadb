// A session of the page's own: changes at moments after the attach, and the
// moment drawn, played by the plug-in's workers on the page's clock. The page's
// script adds the changes one by one, then shows the moment.
#include <emscripten/emscripten.h>

#include <cstring>

#include "hud_studio.h"

namespace {

studio::Timeline Pending;

struct KindName {
    const char* name;
    studio::Change::Kind kind;
};
// The preview's script words.
constexpr KindName Kinds[] = {{"health", studio::Change::Health}, {"armour", studio::Change::Armour},
                              {"money", studio::Change::Money},   {"wanted", studio::Change::Wanted},
                              {"weapon", studio::Change::Weapon}, {"ammo", studio::Change::Ammo},
                              {"key phone", studio::Change::PhoneKey}};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void StudioTimelineClear() { Pending = {}; }

// A change at `atMs` after the attach; false for an unknown word or a change
// earlier than the one before (the changes come in time order).
EMSCRIPTEN_KEEPALIVE int StudioTimelineAdd(double atMs, const char* word, int a, int b) {
    if (!(atMs >= 0) || atMs > 24.0 * 3600 * 1000) return 0;
    const auto at = static_cast<uint64_t>(atMs);
    if (!Pending.changes.empty() && at < Pending.changes.back().atMs) return 0;
    for (const KindName& k : Kinds) {
        if (std::strcmp(k.name, word) != 0) continue;
        Pending.changes.push_back({at, k.kind, a, b});
        return 1;
    }
    return 0;
}

// Plays the session from the attach to `momentMs`, with the changes up to it.
EMSCRIPTEN_KEEPALIVE void StudioTimelineShow(double momentMs) {
    Pending.momentMs = momentMs >= 0 && momentMs <= 24.0 * 3600 * 1000 ? static_cast<uint64_t>(momentMs) : 0;
    studio::Show(Pending);
}

}  // extern "C"
