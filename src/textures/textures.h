#pragma once

#include <stdint.h>

// Points the host's HUD dictionary path at Veldrane\hud.txd when that file
// exists and opens for reading; otherwise the host keeps its own. True when redirected.
bool RedirectHudTxd();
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

// What the texture load hook found, for the log: per dictionary in load order.
enum class DictionaryOutcome : uint8_t { NotTried, Loaded, Missing, Unreadable, Folder };
extern "C" volatile DictionaryOutcome DictionaryOutcomes[PluginTxdCount];
// Bit n set: the dictionary's nth texture name (DictionaryTextureName) was not found in it.
extern "C" volatile uint64_t DictionaryLacks[PluginTxdCount];
const char* DictionaryTextureName(int dictionary, int index);
