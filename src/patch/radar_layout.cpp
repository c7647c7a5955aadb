#include "patch/radar_layout.h"

#include "core/data_folder.h"
#include "core/log.h"
#include "core/overlay_state.h"
#include "patch/ini_values.h"
#include "patch/patch.h"

namespace {
constexpr LayoutRow Key(uint32_t site, const char* key) {
    return {LayoutKind::FloatKey, LayoutAxis::None, 0, site, key, 0.0f};
}
constexpr LayoutRow KeyX(uint32_t site, const char* key) {
    return {LayoutKind::FloatKey, LayoutAxis::X, 0, site, key, 0.0f};
}
constexpr LayoutRow KeyY(uint32_t site, const char* key) {
    return {LayoutKind::FloatKey, LayoutAxis::Y, 0, site, key, 0.0f};
}
constexpr LayoutRow ByteKey(uint32_t site, const char* key) {
    return {LayoutKind::ByteKey, LayoutAxis::None, 0, site, key, 0.0f};
}
constexpr LayoutRow Float(uint32_t site, float value) {
    return {LayoutKind::FloatConst, LayoutAxis::None, 0, site, nullptr, value};
}
constexpr LayoutRow Byte(uint32_t site, uint8_t value) {
    return {LayoutKind::ByteConst, LayoutAxis::None, value, site, nullptr, 0.0f};
}

// A black ring value: a position read is moved like the rest; a value not
// read is the built-in one, never moved.
float ReadBlackRingValue(const char* key, float builtIn, float move) {
    float value = builtIn;
    const IniSource source = ReadIniFloat(key, &value);
    float moved = builtIn;
    const bool outOfRange = source == IniSource::File && !MoveWithinRange(value, move, &moved);
    const float used = source == IniSource::File && !outOfRange ? moved : builtIn;
    LogLine line;
    line.Text(CurrentIniName()).Text(" ").Text(key).Text(" = ").Float(used);
    if (source == IniSource::File && move != 0.0f) {
        line.Text(" (file ").Float(value).Text(", moved by ").Float(move).Text(outOfRange ? ": out of range, built-in value)" : ")");
    } else {
        LogIniSource(line, source, "built-in value");
    }
    line.End();
    if (outOfRange) {
        ReportKey(key, KeyOutcome::MovedOutOfRange);
    } else {
        ReportIniKey(key, source);
    }
    return used;
}
}  // namespace

// Applied in this order; float rows take FloatSlotTable cells 0..38 in order,
// a row whose key is missing included (its cell is set aside unused).
// Ring parts spell "Scale" with a capital S, the others with a small one; the
// profile functions match keys without regard to case, so either works.
constinit const LayoutRow RadarLayout[RadarLayoutRowCount] = {
    KeyX(0x58A79B, "Radar.Ring.Part1.X"),
    KeyY(0x58A7C7, "Radar.Ring.Part1.Y"),
    Key(0x58A7E9, "Radar.Ring.Part1.X-Scale"),
    Key(0x58A801, "Radar.Ring.Part1.Y-Scale"),
    KeyX(0x58A836, "Radar.Ring.Part2.X"),
    KeyY(0x58A868, "Radar.Ring.Part2.Y"),
    Key(0x58A840, "Radar.Ring.Part2.X-Scale"),
    Key(0x58A8AB, "Radar.Ring.Part2.Y-Scale"),
    KeyX(0x58A8E9, "Radar.Ring.Part3.X"),
    KeyY(0x58A913, "Radar.Ring.Part3.Y"),
    Key(0x58A921, "Radar.Ring.Part3.X-Scale"),
    Key(0x58A943, "Radar.Ring.Part3.Y-Scale"),
    KeyX(0x58A98A, "Radar.Ring.Part4.X"),
    KeyY(0x58A9C7, "Radar.Ring.Part4.Y"),
    Key(0x58A99D, "Radar.Ring.Part4.X-Scale"),
    Key(0x58A9D5, "Radar.Ring.Part4.Y-Scale"),
    KeyX(0x5834D4, "Radar.Main.X"),
    KeyY(0x583500, "Radar.Main.Y"),
    Key(0x5834C2, "Radar.Main.X-scale"),
    Key(0x5834F6, "Radar.Main.Y-scale"),
    Key(0x58A449, "Radar.RingPlane.X-scale"),
    KeyX(0x58A469, "Radar.RingPlane.X"),
    Key(0x58A47D, "Radar.RingPlane.Y-scale"),
    KeyY(0x58A499, "Radar.RingPlane.Y"),
    ByteKey(0x58A514, "Radar.RingPlane.Color.Red"),
    ByteKey(0x58A50D, "Radar.RingPlane.Color.Green"),
    ByteKey(0x58A506, "Radar.RingPlane.Color.Blue"),
    ByteKey(0x58A4FF, "Radar.RingPlane.Color.Alpha"),
    Key(0x58A5F0, "Radar.ZPosBar.BackTexture.X-scale"),
    KeyX(0x58A5E2, "Radar.ZPosBar.BackTexture.X"),
    Key(0x58A632, "Radar.ZPosBar.BackTexture.Y-scale"),
    KeyY(0x58A60E, "Radar.ZPosBar.BackTexture.Y"),
    ByteKey(0x58A5DF, "Radar.ZPosBar.BackTexture.Color.Red"),
    ByteKey(0x58A5D7, "Radar.ZPosBar.BackTexture.Color.Green"),
    ByteKey(0x58A5D5, "Radar.ZPosBar.BackTexture.Color.Blue"),
    ByteKey(0x58A5D3, "Radar.ZPosBar.BackTexture.Color.Alpha"),
    KeyX(0x58A6E6, "Radar.ZPosBar.Bar.X"),
    KeyY(0x58A71E, "Radar.ZPosBar.Bar.Y"),
    ByteKey(0x58A753, "Radar.ZPosBar.Bar.Color.Red"),
    ByteKey(0x58A74A, "Radar.ZPosBar.Bar.Color.Green"),
    ByteKey(0x58A741, "Radar.ZPosBar.Bar.Color.Blue"),
    ByteKey(0x58A73C, "Radar.ZPosBar.Bar.Color.Alpha"),
    // Ring-quarter draws: the lowest site of each group 150, the others 255.
    Byte(0x58A789, 0x96), Byte(0x58A78E, 0xFF), Byte(0x58A790, 0xFF), Byte(0x58A798, 0xFF),
    Byte(0x58A88F, 0x96), Byte(0x58A894, 0xFF), Byte(0x58A896, 0xFF), Byte(0x58A89A, 0xFF),
    Byte(0x58A8D9, 0x96), Byte(0x58A8DE, 0xFF), Byte(0x58A8E6, 0xFF), Byte(0x58A8EE, 0xFF),
    Byte(0x58A98F, 0x96), Byte(0x58A996, 0xFF), Byte(0x58A99A, 0xFF), Byte(0x58A9A2, 0xFF),
    Float(0x58EE87, 0.0f),
    Float(0x58EE68, 0.0f),
    Float(0x58EF59, 0.0f),
    Float(0x58EF3A, 0.0f),
    Float(0x58DD0F, -500.0f),
    Float(0x58DDFC, -500.0f),
    Float(0x58DFB3, -500.0f),
    Float(0x58F11F, 632.0f),
    Float(0x58F100, 8.0f),
};

void LoadRadarLayout() {
    char path[DataPathSize];
    ReadRadarLayout(DataPathNow("Radar.ini", path), true);
}

void ReadRadarLayout(const char* relativePath, bool apply) {
    OpenCurrentIni(relativePath);
    // Moves every position read below, so that the whole radar moves with two numbers.
    const float moveX = ReadIniFloat("Radar.Move.X", 0.0f);
    const float moveY = ReadIniFloat("Radar.Move.Y", 0.0f);
    for (const LayoutRow& row : RadarLayout) {
        const float move = row.axis == LayoutAxis::X ? moveX : row.axis == LayoutAxis::Y ? moveY : 0.0f;
        float unusedFloat;
        uint8_t unusedByte;
        switch (row.kind) {
            case LayoutKind::FloatKey:
                if (apply) PatchFloatFromIni(row.site, row.key, move);
                else ReadFloatKey(row.key, move, &unusedFloat);
                break;
            case LayoutKind::ByteKey:
                if (apply) PatchByteFromIni(row.site, row.key);
                else ReadByteKey(row.key, &unusedByte);
                break;
            case LayoutKind::FloatConst:
                if (apply) PatchFloatConst(row.site, row.floatValue);
                break;
            case LayoutKind::ByteConst:
                if (apply) PatchByte(row.site, row.byteValue);
                break;
        }
    }
    // The ring the status draw hook draws: read last, each with its own default.
    const float ringX = ReadBlackRingValue("Radar.MainBlackRing.X", 40.6f, moveX);
    const float ringY = ReadBlackRingValue("Radar.MainBlackRing.Y", 124.0f, moveY);
    const float ringWidth = ReadBlackRingValue("Radar.MainBlackRing.X-Scale", 252.0f, 0.0f);
    const float ringHeight = ReadBlackRingValue("Radar.MainBlackRing.Y-Scale", 205.0f, 0.0f);
    if (apply) {
        BlackRingX = ringX;
        BlackRingY = ringY;
        BlackRingWidth = ringWidth;
        BlackRingHeight = ringHeight;
    }
    CloseCurrentIni();
}
