// The whole HUD in the page: the plug-in's own texture loading, workers and
// draw hooks, run against the simulated host's routines in WebAssembly.
#pragma once

#include <cstdint>
#include <string>

#include "render.h"

namespace studio {

// What the player asks to see. The workers turn it into overlay state.
struct HudState {
    int wanted = 0;          // level 0 to 6
    bool wantedBlink = false;  // caught in the blink, showing "no stars"
    int weapon = -1;         // the weapon taken in hand just now, by type; -1: none lately
    int ammoFirst = 30, ammoSecond = 120;  // -1 second: a single count
    int moneyChange = 0;     // a money change just now; 0: none
    bool phone = false;      // the phone is up
    int about = 0;           // about slide 1 to 4 on screen; 0: none
    bool hit = false;        // the player was just hurt: the black ring flashes
};

// Lays the host's defaults and has the plug-in load its six dictionaries
// from the game folder; texts are drawn with `fontFile`.
void Start(const std::string& fontFile);
// Loads the dictionaries again (after one changed) and sets the state anew.
void ReloadTextures();
// Runs the workers on the page's clock until they show `state`.
void SetState(const HudState& state);
// Ring-quarter handles for counts in twentieths: health first, health second,
// armour first, armour second, as the ring worker picks them.
void RingQuarters(int health, int armour, uint32_t out[4]);
// Draws what the plug-in's hooks draw, for a screen of width x height, into
// `image`, which shows the part of that screen starting at (x, y).
void DrawHud(preview::Image& image, int x, int y, int width, int height);

}  // namespace studio

// Puts the shipped dictionaries of `shippedFolder` into `dataFolder`, where the
// plug-in loads them from (studio_api.cpp).
void StudioLoadShipped(const std::string& shippedFolder, const std::string& dataFolder);
