#pragma once

#include <stdint.h>

#include "core/files.h"
#include "core/platform.h"

// Points the host's HUD dictionary path at Veldrane\hud.txd when that file
// exists and opens for reading; otherwise the host keeps its own. True when redirected.
bool RedirectHudTxd();
// An older copy has pointed the host's HUD dictionary path at `olderPath`, a
// path the host opens from its own folder; `opened` is that file as it is
// reached now. Where the host's loader could not load it, the host's own path
// goes back. True when it did.
bool KeepOlderHudTxdLoadable(const char* olderPath, const char* opened);
// Allocates the three sprite blocks and readies the name tables; safe to call
// from more than one thread, it runs once.
void PrepareTextureTables();
// The body of the texture load hook: loads the six dictionaries.
extern "C" void LoadPluginTextures();

extern "C" const char* HudTxdPath;

struct TxdLoad {
    const char* slotName;
    const char* path;
};
constexpr int PluginTxdCount = 6;
extern TxdLoad PluginTxds[PluginTxdCount];  // in load order; start-up spells the paths
extern const char* const WeaponIconNames[43];

// What the texture load hook found, for the log: per dictionary in load order.
enum class DictionaryOutcome : uint8_t { NotTried, Loaded, Missing, Unreadable, Damaged, Folder };
extern "C" volatile DictionaryOutcome DictionaryOutcomes[PluginTxdCount];
// The file's state behind a Missing, Folder or Unreadable outcome, for its wording.
inline FileState OutcomeState(DictionaryOutcome outcome) {
    return outcome == DictionaryOutcome::Missing  ? FileState::Missing
           : outcome == DictionaryOutcome::Folder ? FileState::Folder
                                                  : FileState::Held;
}

// Why a dictionary's chunk headers do not hold together; the host's loader
// would end or hang the game on such a file.
enum class DictionaryDamage : uint8_t {
    None,
    Empty,             // 0 bytes
    TooShort,          // shorter than a dictionary's headers
    NotADictionary,    // the outer chunk is of another type
    SizeBeyondFile,    // the outer chunk claims more bytes than the file holds
    FewerTextures,     // the texture count is larger than the texture chunks present
    TextureDamaged,    // a texture chunk is of another type or runs past its dictionary
    // What the game's loader would refuse or overrun in a texture's own header:
    TexturePlatform,   // made for another platform than Direct3D 9
    TextureFormat,     // a pixel format, palette or cube map the game's loader does not take
    TextureEmpty,      // 0 pixels wide or high
    TextureLevels,     // more picture levels than its size and format allow
    TextureLevelSize,  // a picture level whose byte count is not the size of its picture
    // What would run the game out of memory:
    TextureTooLarge,     // wider or higher than the game takes
    DictionaryTooLarge,  // the textures so far need more memory than a dictionary may have
};
struct DictionaryCheck {
    DictionaryDamage damage;
    uint64_t claimed;  // SizeBeyondFile: bytes the header claims; FewerTextures: the count;
                       // TextureDamaged and after: the texture's number, from 1
    uint32_t found;    // TooShort, SizeBeyondFile: the file's size; FewerTextures: texture chunks present;
                       // TexturePlatform: the platform; TextureEmpty: width | height << 16;
                       // TextureLevels: the level count; TextureLevelSize: the level's byte count;
                       // TextureTooLarge: width | height << 16; DictionaryTooLarge: megabytes needed
};
// Walks the chunk headers of an open dictionary file and the header of each
// texture, as the game's loader will read them.
DictionaryCheck CheckDictionary(HANDLE file);
// The check's verdict as the log words it ("its texture 3 is damaged").
class LogLine;
void LogDictionaryDamage(LogLine& line, const DictionaryCheck& check);
extern "C" DictionaryCheck DictionaryChecks[PluginTxdCount];  // for Damaged outcomes
// Bit n set: the dictionary's nth texture name (DictionaryTextureName) was not found in it.
extern "C" volatile uint64_t DictionaryLacks[PluginTxdCount];
const char* DictionaryTextureName(int dictionary, int index);
