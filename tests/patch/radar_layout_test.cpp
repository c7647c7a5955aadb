// The radar layout file applied to host code.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/overlay_state.h"
#include "patch/ini_values.h"
#include "patch/patch.h"
#include "patch/radar_layout.h"
#include "support/plugin_env.h"

namespace {

uint32_t CellAddress(int cell) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FloatSlotTable[cell])); }

class RadarLayoutFile : public ::testing::Test {
protected:
    void SetUp() override {
        sim::MapHostImage();
        // Distinct host bytes at every byte site, to see what is left untouched.
        for (const LayoutRow& row : RadarLayout) {
            if (row.kind == LayoutKind::ByteKey || row.kind == LayoutKind::ByteConst) sim::HostSet<uint8_t>(row.site, 0x5A);
        }
        DecimalSeparator = ',';
    }
    test::GameFolder game;
};

TEST_F(RadarLayoutFile, WithoutAFileEveryKeyTakesItsDefault) {
    LoadRadarLayout();
    int floats = 0, bytes = 0, cell = 0;
    for (const LayoutRow& row : RadarLayout) {
        SCOPED_TRACE(row.key ? row.key : "fixed");
        switch (row.kind) {
            case LayoutKind::FloatKey:
                ++floats;
                EXPECT_EQ(sim::HostGet<uint32_t>(row.site), CellAddress(cell));
                EXPECT_EQ(test::Bits(FloatSlotTable[cell++]), 0u);
                break;
            case LayoutKind::ByteKey:
                ++bytes;
                EXPECT_EQ(sim::HostGet<uint8_t>(row.site), 0);
                break;
            case LayoutKind::FloatConst:
                EXPECT_EQ(sim::HostGet<uint32_t>(row.site), CellAddress(cell));
                EXPECT_EQ(FloatSlotTable[cell++], row.floatValue);
                break;
            case LayoutKind::ByteConst: EXPECT_EQ(sim::HostGet<uint8_t>(row.site), row.byteValue); break;
        }
    }
    EXPECT_EQ(floats, 30);
    EXPECT_EQ(bytes, 12);
    EXPECT_EQ(FloatSlotCounter, 39);
    EXPECT_EQ(test::Bits(BlackRingX), 0x42226666u);
    EXPECT_EQ(BlackRingY, 124.0f);
    EXPECT_EQ(BlackRingWidth, 252.0f);
    EXPECT_EQ(BlackRingHeight, 205.0f);
}

TEST_F(RadarLayoutFile, AFullFileGivesEachCellItsKey) {
    std::string ini = "[MAIN]\n";
    std::map<std::string, float> values;
    int n = 0;
    for (const LayoutRow& row : RadarLayout) {
        if (row.kind != LayoutKind::FloatKey) continue;
        values[row.key] = static_cast<float>(n) + 0.5f;
        ini += std::string(row.key) + "=" + std::to_string(n) + ",5\n";
        ++n;
    }
    ini += "Radar.MainBlackRing.X=1,25\nRADAR.MAINBLACKRING.Y=2\nradar.mainblackring.x-scale=3\n"
           "Radar.MainBlackRing.Y-Scale=4E1\n";
    game.Write("Veldrane/Radar.ini", ini);
    LoadRadarLayout();
    int cell = 0;
    for (const LayoutRow& row : RadarLayout) {
        if (row.kind == LayoutKind::FloatKey) {
            SCOPED_TRACE(row.key);
            EXPECT_EQ(test::OperandFloat(row.site), values[row.key]);
            EXPECT_EQ(FloatSlotTable[cell], static_cast<float>(cell) + 0.5f) << "cell " << cell;
        }
        if (row.kind == LayoutKind::FloatKey || row.kind == LayoutKind::FloatConst) ++cell;
    }
    const float constants[] = {0.0f, 0.0f, 0.0f, 0.0f, -500.0f, -500.0f, -500.0f, 632.0f, 8.0f};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(test::Bits(FloatSlotTable[30 + i]), test::Bits(constants[i])) << "cell " << 30 + i;
    EXPECT_EQ(BlackRingX, 1.25f);
    EXPECT_EQ(BlackRingY, 2.0f);
    EXPECT_EQ(BlackRingWidth, 3.0f);
    EXPECT_EQ(BlackRingHeight, 40.0f);
}

TEST_F(RadarLayoutFile, ValuesFollowTheIniRules) {
    game.Write("Veldrane/Radar.ini",
               "[MAIN]\n"
               "radar.main.x=12,5\n"
               "Radar.Main.Y=12.5\n"
               "Radar.RingPlane.Color.Alpha=0x80\n"
               "Radar.RingPlane.Color.Red=300\n"
               "Radar.RingPlane.Color.Green=-1\n"
               "Radar.RingPlane.Color.Blue=$7F\n"
               "Radar.MainBlackRing.X=40.6\n");
    LoadRadarLayout();
    EXPECT_EQ(test::OperandFloat(0x5834D4), 12.5f);
    EXPECT_EQ(test::OperandFloat(0x583500), 0.0f) << "a point is not the decimal separator";
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A4FF), 0x80);
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A514), 0x5A) << "300 leaves the host byte untouched";
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A50D), 0x5A) << "-1 leaves the host byte untouched";
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A506), 0x7F) << "the rest of the layout is still applied";
    EXPECT_EQ(sim::HostGet<uint8_t>(0x58A9A2), 0xFF);
    EXPECT_EQ(FloatSlotCounter, 39);
    EXPECT_EQ(test::Bits(BlackRingX), 0x42226666u);
}

TEST_F(RadarLayoutFile, EveryWriteIsMadeWritableFirstExactly) {
    game.Write("Veldrane/Radar.ini", "[MAIN]\nRadar.RingPlane.Color.Red=300\n");
    const std::vector<uint8_t> before = sim::HostBytes(0x583000, 0x10000);
    LoadRadarLayout();
    const std::vector<uint8_t> after = sim::HostBytes(0x583000, 0x10000);
    const std::vector<sim::ProtectCall> calls = sim::ProtectCalls();
    ASSERT_EQ(calls.size(), 67u);
    for (size_t i = 0; i < 67; ++i) {
        const LayoutRow& row = RadarLayout[i];
        SCOPED_TRACE(i);
        const bool isFloat = row.kind == LayoutKind::FloatKey || row.kind == LayoutKind::FloatConst;
        EXPECT_EQ(calls[i].address, row.site);
        EXPECT_EQ(calls[i].size, isFloat ? 4u : 1u);
        EXPECT_EQ(calls[i].protection, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
    }
    for (uint32_t i = 0; i < after.size(); ++i) {
        if (after[i] == before[i]) continue;
        const uint32_t address = 0x583000 + i;
        bool covered = false;
        for (const sim::ProtectCall& call : calls) covered = covered || (address >= call.address && address < call.address + call.size);
        EXPECT_TRUE(covered) << "byte at 0x" << std::hex << address << " written without being made writable";
    }
}

}  // namespace

namespace {

TEST_F(RadarLayoutFile, GarbledOverlongAndBinaryValuesGiveTheDefaults) {
    const struct {
        const char* name;
        std::string value;
    } kinds[] = {
        {"garbled", "12,,5x$"},
        {"overlong", std::string(3000, '9') + ",5"},
        {"binary", std::string("\x01\x7f\xff\xfe,\x80", 6)},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string ini = "[MAIN]\n";
        for (const LayoutRow& row : RadarLayout) {
            if (row.key != nullptr) ini += std::string(row.key) + "=" + kind.value + "\n";
        }
        for (const char* key : {"Radar.MainBlackRing.X", "Radar.MainBlackRing.Y", "Radar.MainBlackRing.X-Scale",
                                "Radar.MainBlackRing.Y-Scale"}) {
            ini += std::string(key) + "=" + kind.value + "\n";
        }
        game.Write("Veldrane/Radar.ini", ini);
        const int firstCell = FloatSlotCounter;
        LoadRadarLayout();
        EXPECT_EQ(FloatSlotCounter, firstCell + 39);
        int cell = firstCell;
        for (const LayoutRow& row : RadarLayout) {
            if (row.kind == LayoutKind::FloatKey) EXPECT_EQ(test::Bits(FloatSlotTable[cell]), 0u) << row.key;
            if (row.kind == LayoutKind::ByteKey) EXPECT_EQ(sim::HostGet<uint8_t>(row.site), 0) << row.key;
            if (row.kind == LayoutKind::FloatKey || row.kind == LayoutKind::FloatConst) ++cell;
        }
        EXPECT_EQ(test::Bits(BlackRingX), 0x42226666u);
        EXPECT_EQ(BlackRingHeight, 205.0f);
    }
}

}  // namespace
