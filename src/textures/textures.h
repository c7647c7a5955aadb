#pragma once

#include <stdint.h>

// Points the host's HUD dictionary path at Veldrane\hud.txd.
void RedirectHudTxd();
// Allocates the three sprite blocks and readies the name tables; safe to call
// from more than one thread, it runs once.
void PrepareTextureTables();
// The body of the texture load hook: loads the six dictionaries.
extern "C" void LoadPluginTextures();

extern "C" const char HudTxdPath[];

struct TxdLoad {
    const char* slotName;
    const char* path;
};
constexpr int PluginTxdCount = 6;
extern const TxdLoad PluginTxds[PluginTxdCount];  // in load order
extern const char* const WeaponIconNames[43];
