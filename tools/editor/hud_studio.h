// The whole HUD in the page: the plug-in's own texture loading, workers and
// draw hooks, run against the simulated host's routines in WebAssembly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hud_overlaps.h"
#include "render.h"

namespace studio {

// What the player asks to see. The workers turn it into overlay state.
struct HudState {
    int wanted = 0;          // level 0 to 6
    bool wantedBlink = false;  // a moment into the blink after a change, the stars on
    int weapon = -1;         // the weapon taken in hand just now, by type; -1: none lately
    int ammoFirst = 30, ammoSecond = 120;  // -1 second: a single count
    int moneyChange = 0;     // a money change just now; 0: none
    bool phone = false;      // the phone is up
    int about = 0;           // about slide 1 to 4 on screen; 0: none
    bool hit = false;        // the player was just hurt: the black ring flashes
};

// A change in the host at a moment of a session, as the preview's script makes
// it: `health 45`, `money 1250`, `wanted 3`, `weapon 31`, `ammo 30 120`, `key phone on`.
struct Change {
    enum Kind { Health, Armour, Money, Wanted, Weapon, Ammo, PhoneKey };
    uint64_t atMs;  // after the attach
    Kind kind;
    int32_t a = 0, b = 0;  // the command's numbers; the key: 1 held, 0 let go
};

// A session: the plug-in attaches at 0, the game has a player from GameStartMs
// on, the changes come in time order, and the HUD is drawn at momentMs (the
// changes after it have not come yet).
struct Timeline {
    std::vector<Change> changes;
    uint64_t momentMs = 0;
};
// As in the preview: a player after the game's 300 ms of loading; a script
// of the preview starts 1.5 s later, once the money display took the game's
// loading of the money.
constexpr uint64_t GameStartMs = 300;
constexpr uint64_t ScriptStartMs = 1800;

// Lays the host's defaults and has the plug-in load its six dictionaries
// from the game folder; texts are drawn with `fontFile`.
void Start(const std::string& fontFile);
// Loads the dictionaries again (after one changed) and sets the state anew.
void ReloadTextures();
// The session that shows `state` at its moment.
Timeline TimelineOf(const HudState& state);
// Plays `timeline` from the attach to its moment, with the plug-in's workers as
// threads; a session shown is left, what its script changed in the host undone.
void Show(const Timeline& timeline);
// Starts a session's plug-in at its attach, on a host as a fresh start of the
// game has it, with every worker the attach starts (the ring's too).
void AttachForSession(bool builtIn);
// One of the game's frames, as a session's frame line has it: the plug-in's
// hooks entered as the game enters them.
void GameFrame();
// The ring's quarters drawn now: a session's as its ring worker chose them,
// else for the gauge's counts in twentieths (RingQuarters).
void ShownRingQuarters(int health, int armour, uint32_t out[4]);
// Shows the moment of `state`'s session.
void SetState(const HudState& state);
// Ring-quarter handles for counts in twentieths: health first, health second,
// armour first, armour second, as the ring worker picks them.
void RingQuarters(int health, int armour, uint32_t out[4]);
// What the plug-in's hooks draw on a screen of width x height, from the
// overlay state as it is, and the font its texts are drawn with.
sim::DrawRecord HudRecord(int width, int height);
const std::string& HudFont();
// Where the plug-in draws each part of its own HUD while it shows ("the
// weapon icon", "the ammo", ...), on a screen of width x height, as its hooks
// draw them; the state shown stays as it was.
std::vector<PlacedBox> HudPlaces(int width, int height);
// Where the plug-in draws the radar's black ring now.
std::vector<PlacedBox> BlackRingPlace(int width, int height);

}  // namespace studio

// Puts the shipped dictionaries of `shippedFolder` into `dataFolder`, where the
// plug-in loads them from (studio_api.cpp).
void StudioLoadShipped(const std::string& shippedFolder, const std::string& dataFolder);
