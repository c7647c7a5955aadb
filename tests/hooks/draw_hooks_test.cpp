// The status draw hook, the ammo capture hooks and the ammo and money text hook,
// each entered through its trampoline as the host's code reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/overlay_state.h"
#include "support/plugin_env.h"

namespace {

class DrawHooks : public ::testing::Test {
protected:
    void SetUp() override {
        test::InstallHooks();
        sim::HostSet<float>(0x858B8C, 1.0f);  // Q
        sim::HostSet<float>(0x858B90, 0.0f);  // P
        sim::HostSet<int32_t>(0xC17044, 1280);
        sim::HostSet<int32_t>(0xC17048, 720);
        CurrentWantedTexture = 0x100;
        CurrentRingTexture = 0x200;
        CurrentWeaponTexture = 0x300;
        PhoneTexture = 0x400;
        CurrentAboutTexture = 0x500;
    }

    sim::DrawRecord Status() {
        sim::ClearRecorded();
        const sim::SiteRun run = sim::EnterSite(0x58AA2A, test::DistinctRegisters(), {1, 2, 3, 4});
        EXPECT_EQ(run.failure, "");
        return sim::Recorded();
    }

    sim::DrawRecord AmmoText(uint32_t hostArgument = 1) {
        sim::ClearRecorded();
        lastRun = sim::EnterSite(0x58EC28, test::DistinctRegisters(), {hostArgument, 0, 0, 0, 0, 0, 0xFEED});
        EXPECT_EQ(lastRun.failure, "");
        return sim::Recorded();
    }

    static float Sx() { return 1280.0f * (1.0f / 640.0f); }
    static float Sy() { return 720.0f * (1.0f / 448.0f); }
    sim::SiteRun lastRun;
};

TEST_F(DrawHooks, StatusDrawsItsItemsInOrderWhenTheirFlagsAreExactlyOne) {
    const struct {
        int32_t phone, about;
        std::vector<uint32_t> handles;
    } cases[] = {
        {0, 0, {0x100, 0x200, 0x300}},
        {1, 0, {0x100, 0x200, 0x300, 0x400}},
        {0, 1, {0x100, 0x200, 0x300, 0x500}},
        {1, 1, {0x100, 0x200, 0x300, 0x400, 0x500}},
        {2, -1, {0x100, 0x200, 0x300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "phone " << c.phone << ", about " << c.about);
        PhoneVisible = c.phone;
        AboutSlideVisible = c.about;
        const sim::DrawRecord record = Status();
        std::vector<uint32_t> handles;
        for (const sim::SpriteDraw& sprite : record.sprites) handles.push_back(sprite.handle);
        EXPECT_EQ(handles, c.handles);
        EXPECT_EQ(record.texts.size(), c.phone == 1 ? 1u : 0u);
        for (const sim::SpriteDraw& sprite : record.sprites) {
            EXPECT_EQ(sprite.r + sprite.g + sprite.b + sprite.a, 4 * 255) << "sprites are drawn untinted";
        }
    }
}

TEST_F(DrawHooks, TheWantedPanelRectangle) {
    const sim::DrawRecord record = Status();
    ASSERT_FALSE(record.sprites.empty());
    const sim::SpriteDraw& panel = record.sprites[0];
    EXPECT_FLOAT_EQ(panel.left, 535.0f * Sx());
    EXPECT_FLOAT_EQ(panel.right, 663.0f * Sx());
    EXPECT_NEAR(panel.top, 720.0f - 420.0f * Sy(), 1e-3);
    EXPECT_NEAR(panel.bottom, 720.0f - 404.0f * Sy(), 1e-3);
}

TEST_F(DrawHooks, TheSameRectangleOnADrawThreadWithSinglePrecision) {
    // Direct3D 9 puts the game's drawing thread in 24-bit x87 precision.
    sim::SetDrawThreadSinglePrecision(true);
    const sim::SpriteDraw panel = Status().sprites.at(0);
    sim::SetDrawThreadSinglePrecision(false);
    EXPECT_NEAR(panel.left, 535.0f * Sx(), 1e-3);
    EXPECT_NEAR(panel.right, 663.0f * Sx(), 1e-3);
    EXPECT_NEAR(panel.top, 720.0f - 420.0f * Sy(), 1e-2);
    EXPECT_NEAR(panel.bottom, 720.0f - 404.0f * Sy(), 1e-2);
}

TEST_F(DrawHooks, SpritesFollowTheMarginAndSizeFactorsAndTheLayout) {
    sim::HostSet<float>(0x858B8C, 0.5f);
    sim::HostSet<float>(0x858B90, 4.0f);
    BlackRingX = 26.0f;
    BlackRingY = 115.25f;
    BlackRingWidth = 252.0f;
    BlackRingHeight = 205.0f;
    const sim::SpriteDraw ring = Status().sprites.at(1);
    EXPECT_FLOAT_EQ(ring.left, (26.0f - 4.0f) * Sx());
    EXPECT_FLOAT_EQ(ring.right, (26.0f + 126.0f) * Sx());
    EXPECT_NEAR(ring.top, 720.0f - (115.25f + 4.0f) * Sy(), 1e-3);
    EXPECT_NEAR(ring.bottom, 720.0f - (115.25f - 102.5f) * Sy(), 1e-3);
}

TEST_F(DrawHooks, HiddenHudDrawsNothingAndLeavesTheSameWay) {
    sim::HostSet<uint8_t>(0xB7356F, 1);
    PhoneVisible = 1;
    AboutSlideVisible = 1;
    const sim::DrawRecord record = Status();  // the contract is checked inside
    EXPECT_TRUE(record.calls.empty());
}

TEST_F(DrawHooks, AHandleOfZeroIsNotDrawn) {
    CurrentRingTexture = 0;
    const sim::DrawRecord record = Status();
    ASSERT_EQ(record.sprites.size(), 2u);
    EXPECT_EQ(record.sprites[1].handle, 0x300u);
}

TEST_F(DrawHooks, ThePhoneClock) {
    PhoneVisible = 1;
    PhoneRise = 100.0f;
    PhoneTextY = 370.0f;
    sim::HostSet<uint8_t>(0xB70153, 9);
    sim::HostSet<uint8_t>(0xB70152, 5);
    const sim::DrawRecord record = Status();
    const sim::SpriteDraw& phone = record.sprites.at(3);
    EXPECT_NEAR(phone.top, 720.0f - 100.0f * Sy(), 1e-3);
    EXPECT_FLOAT_EQ(phone.left, 561.0f * Sx());
    ASSERT_EQ(record.texts.size(), 1u);
    const sim::TextDraw& clock = record.texts[0];
    EXPECT_EQ(clock.text, "09:05");
    EXPECT_FLOAT_EQ(clock.x, 1280.0f - 25.0f * Sx());
    EXPECT_FLOAT_EQ(clock.y, 370.0f * Sy()) << "a text's position counts down from the top";
    EXPECT_FLOAT_EQ(clock.font.scaleX, 0.35f * Sx());
    EXPECT_FLOAT_EQ(clock.font.scaleY, 1.0f * Sy());
    EXPECT_EQ(clock.font.dropColour, 0xFF0A0A00u) << "second colour (0, 10, 10, 255)";
    EXPECT_EQ(clock.font.colour, 0xFFE1E1E1u) << "HUD colour 4";
    EXPECT_EQ(clock.font.style, 3);
    EXPECT_EQ(clock.font.orientation, 2);
    EXPECT_EQ(clock.font.proportional, 0);
    EXPECT_EQ(clock.font.wrapBits, 0u);
    EXPECT_EQ(clock.font.edge, 2) << "edge 2 while printing";
    // Every text uses the same sequence of font calls, ending with the edge put back to 0.
    std::vector<std::string> sequence;
    for (const sim::HostCall& call : record.calls) {
        if (call.routine != "DrawSprite" && call.routine != "MakeRgba") sequence.push_back(call.routine);
    }
    const std::vector<std::string> expected = {"SetBackground", "SetScale",  "SetProportional", "SetFontStyle",
                                               "SetOrientation", "SetRightJustifyWrap", "SetEdge", "SetDropColour",
                                               "Sprintf",       "AsciiToGxt", "GetHudColour", "SetColour",
                                               "PrintString",   "SetEdge"};
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(record.calls.back().words, std::vector<uint32_t>{0});
}

TEST_F(DrawHooks, AmmoCaptureRecordsTheNumbersAndFormatsAsTheHost) {
    const struct {
        const char* name;
        uint32_t site;
        uint32_t eax, ecx, edx, esi;
        std::vector<uint32_t> pushed;
        int32_t first, second;
        const char* text;
    } cases[] = {
        {"two numbers, EDX 0", 0x58944D, 17, 50, 0, 0, {17, 50}, 17, 50, "17-50"},
        {"two numbers, EDX set", 0x58944D, 999, 120, 30, 0, {120, 30}, 120, 30, "120-30"},
        {"one number", 0x58947B, 1, 2, 3, 250, {}, 250, -1, "250-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Registers registers = test::DistinctRegisters();
        registers.eax = c.eax;
        registers.ecx = c.ecx;
        registers.edx = c.edx;
        if (c.site == 0x58947B) registers.esi = c.esi;
        std::vector<uint32_t> stack = c.pushed;
        stack.push_back(0xFEED);
        const sim::SiteRun run = sim::EnterSite(c.site, registers, stack);
        EXPECT_EQ(run.failure, "");
        EXPECT_EQ(AmmoFirst, c.first);
        EXPECT_EQ(AmmoSecond, c.second);
        // The host's own formatting: its buffer, its format, the numbers named.
        const sim::HostCall& call = sim::Recorded().calls.back();
        EXPECT_EQ(call.routine, "Sprintf");
        EXPECT_EQ(call.words[0], 0xB71670u);
        EXPECT_EQ(call.words[1], 0x866D9Cu);
        EXPECT_EQ(call.words[2], c.site == 0x58947B ? c.esi : c.pushed[0]);
        if (c.site == 0x58944D) EXPECT_EQ(call.words[3], c.pushed[1]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(0xB71670)).rfind(c.text, 0), 0u);
    }
}

TEST_F(DrawHooks, AmmoMarginsFollowTheDigitsOfTheSecondNumber) {
    AmmoTextVisible = 1;
    AmmoFirst = 250;
    const struct {
        int32_t second;
        std::vector<float> margins;  // right margins of the texts drawn, in order
    } cases[] = {
        {-1, {46.0f}}, {0, {46.0f, 58.0f}},  {9, {46.0f, 58.0f}},   {10, {46.0f, 70.0f}},
        {99, {46.0f, 70.0f}}, {100, {46.0f, 78.5f}}, {-5, {46.0f, 78.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        AmmoSecond = c.second;
        const sim::DrawRecord record = AmmoText();
        ASSERT_EQ(record.texts.size(), c.margins.size());
        for (size_t i = 0; i < c.margins.size(); ++i) {
            EXPECT_FLOAT_EQ(record.texts[i].x, 1280.0f - c.margins[i] * Sx());
            EXPECT_FLOAT_EQ(record.texts[i].y, 36.0f * Sy());
            EXPECT_FLOAT_EQ(record.texts[i].font.scaleX, 0.4f * Sx());
            EXPECT_FLOAT_EQ(record.texts[i].font.scaleY, 0.8f * Sy());
        }
        // The second number nearest the edge in grey, the first beside it in black.
        if (c.second != -1) {
            EXPECT_EQ(record.texts[0].text, std::to_string(c.second));
            EXPECT_EQ(record.texts[0].font.dropColour, 0xFF777777u);
        }
        EXPECT_EQ(record.texts.back().text, "250");
        EXPECT_EQ(record.texts.back().font.dropColour, 0xFF000000u);
    }
}

TEST_F(DrawHooks, AmmoTextCallsTheHostsFontRoutineFirstAndNothingElseWhenIdle) {
    AmmoTextVisible = 0;
    MoneyDelta = 0;
    const sim::DrawRecord record = AmmoText(7);
    ASSERT_EQ(record.calls.size(), 1u);
    EXPECT_EQ(record.calls[0].routine, "SetEdge");
    EXPECT_EQ(record.calls[0].words, std::vector<uint32_t>{7});
}

TEST_F(DrawHooks, TheClockSwitchGatesEveryText) {
    AmmoTextVisible = 1;
    AmmoSecond = 30;
    MoneyDelta = 1500;
    for (int32_t value : {0, 2, -1}) {
        SCOPED_TRACE(value);
        sim::HostSet<int32_t>(0xBAA400, value);
        EXPECT_TRUE(AmmoText().texts.empty());
    }
    sim::HostSet<int32_t>(0xBAA400, 1);
    EXPECT_EQ(AmmoText().texts.size(), 3u);
}

TEST_F(DrawHooks, TheMoneyText) {
    MoneyDelta = 1500;
    sim::HostSet<char>(0x866C8C, '+');
    sim::HostSet<char>(0x866C90, '0');
    const sim::DrawRecord record = AmmoText();
    ASSERT_EQ(record.texts.size(), 1u);
    EXPECT_EQ(record.texts[0].text, "+$1500");
    EXPECT_FLOAT_EQ(record.texts[0].x, 1280.0f - 40.0f * Sx());
    EXPECT_FLOAT_EQ(record.texts[0].y, 60.0f * Sy());
    EXPECT_FLOAT_EQ(record.texts[0].font.scaleX, 0.5f * Sx());
    bool formattedWithZero = false;
    for (const sim::HostCall& call : record.calls) {
        if (call.routine == "Sprintf") formattedWithZero = call.words[1] == 0x866C8C && call.words[2] == 1500 && call.words[3] == 0;
    }
    EXPECT_TRUE(formattedWithZero);
}

TEST_F(DrawHooks, TheHostFrameGetsThePlayerInFocusBeforeEachClockTest) {
    sim::HostSet<uint8_t>(0xB7CD74, 1);
    sim::HostSet<uint32_t>(0xB7CD98 + 400, 0x00C0FFEE);
    const struct {
        int32_t ammoVisible, second, money;
        uint32_t stored;
    } cases[] = {
        {0, 5, 0, 0xFEED},  // no test of the clock switch, no store
        {1, -1, 0, 0x00C0FFEE},
        {1, 5, 0, 0x00C0FFEE},
        {0, 5, 100, 0x00C0FFEE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ammoVisible << "/" << c.second << "/" << c.money);
        AmmoTextVisible = c.ammoVisible;
        AmmoSecond = c.second;
        MoneyDelta = c.money;
        AmmoText();
        const uint32_t e = lastRun.entry.esp;
        EXPECT_EQ(*reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(e + 24)), c.stored);
    }
}

}  // namespace
