#pragma once

#include <stdint.h>

// Reads Veldrane\Radar.ini once and moves, scales and colours the host's radar
// elements, then applies the fixed patches and reads the black ring. A key that
// is missing or unreadable leaves its host site as the game has it.
void LoadRadarLayout();
// The same reading of the file at `relativePath`, key by key, logged and told
// to LayoutKeyObserver; with `apply` false nothing is written, so that a tool
// can see what the plug-in would make of a file.
void ReadRadarLayout(const char* relativePath, bool apply);

enum class LayoutKind : uint8_t { FloatKey, ByteKey, FloatConst, ByteConst };
// Which of Radar.Move.X and Radar.Move.Y a float key's value is moved by.
enum class LayoutAxis : uint8_t { None, X, Y };

// The three bytes first, so that a row packs into 16 bytes rather than 20.
struct LayoutRow {
    LayoutKind kind;
    LayoutAxis axis;
    uint8_t byteValue;
    uint32_t site;
    const char* key;  // null for the fixed patches
    float floatValue;
};

constexpr int RadarLayoutRowCount = 67;
extern const LayoutRow RadarLayout[RadarLayoutRowCount];
