// The primitives that write into host code.
#include <gtest/gtest.h>

#include <vector>

#include "patch/ini_values.h"
#include "patch/patch.h"
#include "support/plugin_env.h"

namespace {

constexpr uint32_t Site = 0x58A79B;

// Every byte that differs from `before` lies in the given range, and the
// record holds exactly one VirtualProtect: that range, read-write-execute.
void ExpectExactWrite(const std::vector<uint8_t>& before, uint32_t from, uint32_t site, uint32_t size) {
    const std::vector<uint8_t> after = sim::HostBytes(from, before.size());
    for (uint32_t i = 0; i < before.size(); ++i) {
        if (from + i >= site && from + i < site + size) continue;
        EXPECT_EQ(after[i], before[i]) << "byte outside the site changed at " << std::hex << from + i;
    }
    const std::vector<sim::ProtectCall> calls = sim::ProtectCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].address, site);
    EXPECT_EQ(calls[0].size, size);
    EXPECT_EQ(calls[0].protection, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
    EXPECT_TRUE(calls[0].oldProtectGiven);
}

class Primitives : public ::testing::Test {
protected:
    void SetUp() override {
        sim::MapHostImage();
        std::vector<uint8_t> pattern(64);
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(0xA0 + i);
        sim::HostWrite(Site - 16, pattern.data(), pattern.size());
        before = sim::HostBytes(Site - 16, 64);
        DecimalSeparator = ',';
    }
    std::vector<uint8_t> before;
};

TEST_F(Primitives, FloatConstPointsTheOperandAtTheFirstCell) {
    PatchFloatConst(Site, -500.0f);
    ExpectExactWrite(before, Site - 16, Site, 4);
    EXPECT_EQ(sim::HostGet<uint32_t>(Site), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FloatSlotTable[0])));
    EXPECT_EQ(test::Bits(FloatSlotTable[0]), 0xC3FA0000u);
    EXPECT_EQ(FloatSlotCounter, 1);
}

TEST_F(Primitives, FloatFromIniWritesOnlyAValueItRead) {
    test::GameFolder game;
    game.Write("Veldrane/Radar.ini", "[MAIN]\nComma=40,6\nPoint=40.6\nBad=abc\nEmpty=\n");
    OpenCurrentIni("Veldrane\\Radar.ini");
    const struct {
        const char* key;
        bool written;
    } cases[] = {{"Comma", true}, {"Point", true}, {"Bad", false}, {"Empty", false}, {"Missing", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const int cell = FloatSlotCounter;
        const uint32_t operand = sim::HostGet<uint32_t>(Site);
        EXPECT_EQ(PatchFloatFromIni(Site, c.key), c.written);
        EXPECT_EQ(FloatSlotCounter, cell + 1) << "every call keeps its own cell, used or not";
        if (c.written) {
            EXPECT_EQ(sim::HostGet<uint32_t>(Site), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&FloatSlotTable[cell])));
            EXPECT_EQ(test::Bits(FloatSlotTable[cell]), 0x42226666u);
        } else {
            EXPECT_EQ(sim::HostGet<uint32_t>(Site), operand) << "the host's operand was replaced";
            EXPECT_EQ(test::Bits(FloatSlotTable[cell]), 0u);
        }
        EXPECT_EQ(sim::HostGet<uint8_t>(Site + 4), before[20]);
    }
    CloseCurrentIni();
}

TEST_F(Primitives, FloatFromIniAddsTheOffset) {
    test::GameFolder game;
    game.Write("Veldrane/Radar.ini", "[MAIN]\nX=40,6\n");
    OpenCurrentIni("Veldrane\\Radar.ini");
    EXPECT_TRUE(PatchFloatFromIni(Site, "X", -10.5f));
    CloseCurrentIni();
    EXPECT_EQ(FloatSlotTable[0], 40.6f - 10.5f);
}

TEST_F(Primitives, ByteFromIniWritesOnlyValuesThatFitAByte) {
    test::GameFolder game;
    game.Write("Veldrane/Radar.ini", "[MAIN]\nDec=150\nHex=0x96\nDollar=$96\nBig=300\nNeg=-1\nEmpty=\n");
    OpenCurrentIni("Veldrane\\Radar.ini");
    const struct {
        const char* key;
        uint8_t expected;
    } cases[] = {{"Dec", 0x96},  {"Hex", 0x96}, {"Dollar", 0x96}, {"Missing", 0x77},
                 {"Empty", 0x77}, {"Big", 0x77}, {"Neg", 0x77}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        sim::HostSet<uint8_t>(Site, 0x77);
        EXPECT_EQ(PatchByteFromIni(Site, c.key), c.expected == 0x96);
        EXPECT_EQ(sim::HostGet<uint8_t>(Site), c.expected);
        EXPECT_EQ(sim::HostGet<uint8_t>(Site + 1), before[17]);
    }
    CloseCurrentIni();
}

TEST_F(Primitives, PatchByteWritesOneByte) {
    PatchByte(Site, 0x96);
    ExpectExactWrite(before, Site - 16, Site, 1);
    EXPECT_EQ(sim::HostGet<uint8_t>(Site), 0x96);
}

TEST_F(Primitives, JumpAndCallWriteOpcodeAndDisplacement) {
    const uint32_t target = 0x12345678;
    WriteJump(Site, reinterpret_cast<const void*>(static_cast<uintptr_t>(target)));
    ExpectExactWrite(before, Site - 16, Site, 5);
    EXPECT_EQ(sim::HostGet<uint8_t>(Site), 0xE9);
    EXPECT_EQ(sim::HostGet<uint32_t>(Site + 1), target - (Site + 5));

    sim::MapHostImage();
    WriteJump(0x58AA2A, reinterpret_cast<const void*>(static_cast<uintptr_t>(target)));
    EXPECT_EQ(sim::HostGet<uint32_t>(0x58AA2B), target - 0x58AA2Fu);
    WriteCall(0x5BD765, reinterpret_cast<const void*>(static_cast<uintptr_t>(0x5BD000)));
    EXPECT_EQ(sim::HostGet<uint8_t>(0x5BD765), 0xE8);
    EXPECT_EQ(sim::HostGet<int32_t>(0x5BD766), 0x5BD000 - 0x5BD76A) << "a backward displacement";
}

TEST_F(Primitives, AFullTableRefusesTheNextCellBeforeWritingAnything) {
    for (int i = 0; i < FloatSlotCount; ++i) PatchFloatConst(0x600000 + 4 * static_cast<uint32_t>(i), static_cast<float>(i));
    EXPECT_EQ(FloatSlotCounter, 201);
    EXPECT_EQ(FloatSlotTable[200], 200.0f);
    const size_t protects = sim::ProtectCalls().size();
    PatchFloatConst(Site, 1.0f);
    EXPECT_EQ(FloatSlotCounter, 201);
    EXPECT_EQ(sim::ProtectCalls().size(), protects) << "nothing made writable";
    EXPECT_EQ(sim::HostBytes(Site - 16, 64), before) << "nothing written";
}

}  // namespace
