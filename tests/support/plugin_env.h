// What a test needs to run the plug-in in the simulated host: a game folder,
// the host's memory with a scripted player, and the loader's notifications.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/host.h"
#include "sim/sim.h"

namespace test {

constexpr uint32_t UsExecutableSize = 14383616;
constexpr uint32_t CompactExecutableSize = 5189632;

// A fresh game folder (C:\GAME) with gta_sa.exe of the given size (0: none):
// `folder` when given (an empty folder, left in place), else a new one under
// TMPDIR (or /tmp), removed with everything in it at the end.
class GameFolder {
public:
    explicit GameFolder(uint32_t executableSize = UsExecutableSize, const std::string& folder = "");
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;
    void Write(const std::string& relativePath, const std::string& content);
    void MakeDirectory(const std::string& relativePath);
    void SetExecutableSize(uint32_t size);
    // The folder's name as Windows shows it (UTF-8), in place of C:\GAME.
    void NameInWindows(const std::string& windowsName);
    const std::string& path() const { return path_; }
    // Veldrane\Veldrane.log as the plug-in left it; "" when there is none.
    std::string ReadLog() const;

private:
    std::string path_;
    bool owned_ = false;
};

// Whether the log holds `line` as a whole line (CRLF ends each).
bool HasLogLine(const std::string& log, const std::string& line);

// The player as the host keeps it, at fixed places in the host's data.
struct ScriptedPlayer {
    static constexpr uint32_t Record = 0xC00000;  // the player's ped
    static constexpr uint32_t PlayerData = 0xC01000;
    static constexpr uint32_t WantedRecord = 0xC01100;

    static void Present(bool present);
    static void Health(float value);
    static void Armour(float value);
    static void Maxima(uint8_t health, uint8_t armour);
    static void Wanted(uint32_t level);
    static void Weapon(int32_t type, uint8_t slot = 0);
    static void Money(int32_t value);
};

// Runs the library's entry point as the loader would.
bool Attach();
void Detach();
void NotifyThread(uint32_t reason);
// Names the plug-in's thread routines in the simulator's reports.
void NameThreads();

// A float's bits.
uint32_t Bits(float value);
// The float a host operand points at; 0 while it is not one of the plug-in's cells.
float OperandFloat(uint32_t site);

}  // namespace test

namespace test {

// Writes the five hooks into host code as start-up does, without the rest of it.
void InstallHooks();

// Writes the six dictionaries into Veldrane\ of the game folder, each holding
// every name of the default art (2x2 textures whose pixels tell them apart).
// Names in `skip` are left out.
void WritePluginDictionaries(const GameFolder& game, const std::vector<std::string>& skipFiles = {});

// All registers distinct, so that a hook that changes one is seen.
sim::Registers DistinctRegisters();

}  // namespace test
