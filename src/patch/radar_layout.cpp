#include "patch/radar_layout.h"

#include "core/overlay_state.h"
#include "patch/ini_values.h"
#include "patch/patch.h"

namespace {
constexpr LayoutRow Key(uint32_t site, const char* key) { return {LayoutKind::FloatKey, site, key, 0.0f, 0}; }
constexpr LayoutRow ByteKey(uint32_t site, const char* key) { return {LayoutKind::ByteKey, site, key, 0.0f, 0}; }
constexpr LayoutRow Float(uint32_t site, float value) { return {LayoutKind::FloatConst, site, nullptr, value, 0}; }
constexpr LayoutRow Byte(uint32_t site, uint8_t value) { return {LayoutKind::ByteConst, site, nullptr, 0.0f, value}; }
}  // namespace

// Applied in this order; float rows take FloatSlotTable cells 0..38 in order.
// Ring parts spell "Scale" with a capital S, the others with a small one; the
// profile functions match keys without regard to case, so either works.
constinit const LayoutRow RadarLayout[RadarLayoutRowCount] = {
    Key(0x58A79B, "Radar.Ring.Part1.X"),
    Key(0x58A7C7, "Radar.Ring.Part1.Y"),
    Key(0x58A7E9, "Radar.Ring.Part1.X-Scale"),
    Key(0x58A801, "Radar.Ring.Part1.Y-Scale"),
    Key(0x58A836, "Radar.Ring.Part2.X"),
    Key(0x58A868, "Radar.Ring.Part2.Y"),
    Key(0x58A840, "Radar.Ring.Part2.X-Scale"),
    Key(0x58A8AB, "Radar.Ring.Part2.Y-Scale"),
    Key(0x58A8E9, "Radar.Ring.Part3.X"),
    Key(0x58A913, "Radar.Ring.Part3.Y"),
    Key(0x58A921, "Radar.Ring.Part3.X-Scale"),
    Key(0x58A943, "Radar.Ring.Part3.Y-Scale"),
    Key(0x58A98A, "Radar.Ring.Part4.X"),
    Key(0x58A9C7, "Radar.Ring.Part4.Y"),
    Key(0x58A99D, "Radar.Ring.Part4.X-Scale"),
    Key(0x58A9D5, "Radar.Ring.Part4.Y-Scale"),
    Key(0x5834D4, "Radar.Main.X"),
    Key(0x583500, "Radar.Main.Y"),
    Key(0x5834C2, "Radar.Main.X-scale"),
    Key(0x5834F6, "Radar.Main.Y-scale"),
    Key(0x58A449, "Radar.RingPlane.X-scale"),
    Key(0x58A469, "Radar.RingPlane.X"),
    Key(0x58A47D, "Radar.RingPlane.Y-scale"),
    Key(0x58A499, "Radar.RingPlane.Y"),
    ByteKey(0x58A514, "Radar.RingPlane.Color.Red"),
    ByteKey(0x58A50D, "Radar.RingPlane.Color.Green"),
    ByteKey(0x58A506, "Radar.RingPlane.Color.Blue"),
    ByteKey(0x58A4FF, "Radar.RingPlane.Color.Alpha"),
    Key(0x58A5F0, "Radar.ZPosBar.BackTexture.X-scale"),
    Key(0x58A5E2, "Radar.ZPosBar.BackTexture.X"),
    Key(0x58A632, "Radar.ZPosBar.BackTexture.Y-scale"),
    Key(0x58A60E, "Radar.ZPosBar.BackTexture.Y"),
    ByteKey(0x58A5DF, "Radar.ZPosBar.BackTexture.Color.Red"),
    ByteKey(0x58A5D7, "Radar.ZPosBar.BackTexture.Color.Green"),
    ByteKey(0x58A5D5, "Radar.ZPosBar.BackTexture.Color.Blue"),
    ByteKey(0x58A5D3, "Radar.ZPosBar.BackTexture.Color.Alpha"),
    Key(0x58A6E6, "Radar.ZPosBar.Bar.X"),
    Key(0x58A71E, "Radar.ZPosBar.Bar.Y"),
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
    OpenCurrentIni("Veldrane\\Radar.ini");
    for (const LayoutRow& row : RadarLayout) {
        switch (row.kind) {
            case LayoutKind::FloatKey: PatchFloatFromIni(row.site, row.key); break;
            case LayoutKind::ByteKey: PatchByteFromIni(row.site, row.key); break;
            case LayoutKind::FloatConst: PatchFloatConst(row.site, row.floatValue); break;
            case LayoutKind::ByteConst: PatchByte(row.site, row.byteValue); break;
        }
    }
    // The ring the status draw hook draws: read last, each with its own default.
    BlackRingX = ReadIniFloat("Radar.MainBlackRing.X", 40.6f);
    BlackRingY = ReadIniFloat("Radar.MainBlackRing.Y", 124.0f);
    BlackRingWidth = ReadIniFloat("Radar.MainBlackRing.X-Scale", 252.0f);
    BlackRingHeight = ReadIniFloat("Radar.MainBlackRing.Y-Scale", 205.0f);
    CloseCurrentIni();
}
