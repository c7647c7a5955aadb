#pragma once

#include <stdint.h>

// Reads Veldrane\Radar.ini once and moves, scales and colours the host's radar
// elements, then applies the fixed patches and reads the black ring.
void LoadRadarLayout();

enum class LayoutKind : uint8_t { FloatKey, ByteKey, FloatConst, ByteConst };

struct LayoutRow {
    LayoutKind kind;
    uint32_t site;
    const char* key;  // null for the fixed patches
    float floatValue;
    uint8_t byteValue;
};

constexpr int RadarLayoutRowCount = 67;
extern const LayoutRow RadarLayout[RadarLayoutRowCount];
