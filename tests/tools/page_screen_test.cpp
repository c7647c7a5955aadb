// The page's screen drawn again only where it changed (EditorDraw, EditorChanged),
// against the same screen drawn whole: the pixels, and the page's canvas, which
// takes only the part that changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hud_studio.h"
#include "page_start.h"
#include "render.h"

extern "C" void EditorScreenFix(int fix);

namespace {

constexpr int W = 800, H = 600;

class PageScreen : public testing::Test {
protected:
    void SetUp() override {
        page_native::StartPage();
        EditorBackground(W, H, nullptr);
        canvas.assign(static_cast<size_t>(W) * H * 4, 0);
        Take(EditorDraw(0, 0, W, H));
    }

    // The whole screen as drawn from scratch: a new background has the next
    // drawing draw it whole, and clears the canvas, which then takes it all.
    std::vector<uint8_t> Whole() {
        EditorBackground(W, H, nullptr);
        const uint8_t* p = EditorDraw(0, 0, W, H);
        std::vector<uint8_t> whole(p, p + static_cast<size_t>(W) * H * 4);
        canvas = whole;
        return whole;
    }

    // What the page's canvas takes of a whole screen's drawing: the part that changed.
    void Take(const uint8_t* p) {
        const int* c = EditorChanged();
        for (int row = c[1]; row < c[1] + c[3]; ++row) {
            const size_t at = (static_cast<size_t>(row) * W + c[0]) * 4;
            std::memcpy(&canvas[at], p + at, static_cast<size_t>(c[2]) * 4);
        }
    }

    // Draws the screen again, as a playing page does, and holds it and the
    // canvas against the screen drawn whole.
    void Check(const std::string& when) {
        const uint8_t* p = EditorDraw(0, 0, W, H);
        const std::vector<uint8_t> again(p, p + static_cast<size_t>(W) * H * 4);
        Take(p);
        const std::vector<uint8_t> drawnCanvas = canvas;
        const std::vector<uint8_t> whole = Whole();
        EXPECT_EQ(Differing(again, whole), 0) << when << ": the screen drawn again where it changed is not the whole screen";
        EXPECT_EQ(Differing(drawnCanvas, whole), 0)
            << when << ": the page's canvas, given only the part that changed, is not the whole screen";
    }

    static int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size(); i += 4) n += std::memcmp(&a[i], &b[i], 4) != 0;
        return n;
    }

    std::vector<uint8_t> canvas;
};

// Every moment, at an odd step, of the built-in session: the ring's quarters
// and flash, the money change, the weapon icon and ammo, the wanted panel's
// blink, the full HUD, the phone's slide and clock, the about slides.
TEST_F(PageScreen, PlayingTheBuiltInSessionDrawsWhatTheWholeScreenShows) {
    ASSERT_STREQ(StudioSessionSet(""), "");
    StudioPlayTo(0);
    Whole();
    int changedFrames = 0;
    for (double t = 0; t < 52000; t += 173) {
        StudioPlayTo(t);
        const int* c = EditorChanged();
        Check("at " + std::to_string(static_cast<int>(t)) + " ms");
        changedFrames += c[2] > 0;
        if (HasFailure()) break;
    }
    // Else the comparison above proved nothing.
    EXPECT_GT(changedFrames, 20) << "hardly anything changed on the screen while the session played";
}

// What else the page changes between two drawings of the whole screen.
TEST_F(PageScreen, EachChangeThePageMakesIsDrawn) {
    ASSERT_STREQ(StudioSessionSet(""), "");
    StudioPlayTo(30000);
    Whole();
    const struct {
        const char* name;
        void (*change)();
    } cases[] = {
        {"the gauge's counts", [] { StudioState(0, 0, -1, 30, 120, 0, 0, 0, 0), EditorGauge(5, 17); }},
        {"a HUD state", [] { StudioState(3, 0, 31, 30, 120, 1250, 1, 0, 1); }},
        {"the radar moved", [] { EditorSet("Radar.Move.X", "200", 1); }},
        {"the old widescreen fix", [] { EditorScreenFix(1); }},
        {"the game as it is", [] { EditorScreenFix(0); }},
        {"the session again", [] { StudioPlayTo(12000); }},
    };
    for (const auto& c : cases) {
        c.change();
        Check(c.name);
    }
    // A drag draws the radar's part alone and the canvas takes it; the rest of
    // the screen is then drawn again as it is by the next whole screen.
    EditorSet("Radar.Move.X", "0", 1);
    const int x = 0, y = 300, w = 400, h = 300;
    const uint8_t* part = EditorDraw(x, y, w, h);
    for (int row = 0; row < h; ++row) {
        std::memcpy(&canvas[(static_cast<size_t>(y + row) * W + x) * 4], part + static_cast<size_t>(row) * w * 4,
                    static_cast<size_t>(w) * 4);
    }
    StudioPlayTo(31000);
    Check("a drag's part, then the session on");
}

// A drag draws a part of the screen alone: each part as the whole screen shows it,
// the texts' outlines too, which the game sizes by the whole screen's size.
TEST_F(PageScreen, APartIsDrawnAsTheWholeScreenShowsIt) {
    StudioState(3, 0, 31, 30, 120, 0, 1, 0, 1);
    struct Part {
        std::string name;
        int x, y, w, h;
    };
    std::vector<Part> parts = {{"the radar's corner", 0, 350, 330, 250}};
    // A part around each text the HUD prints, a little larger than the text.
    const sim::DrawRecord hud = studio::HudRecord(W, H);
    for (const sim::TextDraw& t : hud.texts) {
        preview::PixelBox b;
        ASSERT_TRUE(preview::TextBox(t, studio::HudFont(), W, H, b)) << t.text;
        const int x = std::max(0, static_cast<int>(b.left) - 7), y = std::max(0, static_cast<int>(b.top) - 7);
        parts.push_back({"the text \"" + t.text + "\"", x, y, std::min(W - x, static_cast<int>(b.right - b.left) + 14),
                         std::min(H - y, static_cast<int>(b.bottom - b.top) + 14)});
    }
    ASSERT_GE(hud.texts.size(), 2u) << "the ammo and the phone's clock print no text";
    for (const Part& c : parts) {
        const uint8_t* p = EditorDraw(c.x, c.y, c.w, c.h);
        const std::vector<uint8_t> part(p, p + static_cast<size_t>(c.w) * c.h * 4);
        const std::vector<uint8_t> whole = Whole();
        int differing = 0;
        for (int row = 0; row < c.h; ++row) {
            differing += std::memcmp(&part[static_cast<size_t>(row) * c.w * 4],
                                     &whole[(static_cast<size_t>(c.y + row) * W + c.x) * 4],
                                     static_cast<size_t>(c.w) * 4) != 0;
        }
        EXPECT_EQ(differing, 0) << c.name << ": rows of the part drawn alone differ from the whole screen there";
    }
}

}  // namespace
