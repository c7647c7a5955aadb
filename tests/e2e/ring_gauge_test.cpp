// The ring as a player sees it: the shipped DLL and art through a session that
// steps each vital through all its counts, each frame drawn with the preview's
// own copy of the game's quarter drawing, and the pixels read along the ring.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gauge_measure.h"
#include "host_radar.h"
#include "render.h"
#include "session.h"

namespace {

// The screen: one pixel per layout unit.
constexpr int Width = 640, Height = 448;

// The shipped layout's radar: its centre, and half the size of each quarter's box
// (half the radar plus the 4 units the game adds).
constexpr float CentreX = 87, CentreY = 66, HalfWidth = 51, HalfHeight = 42;
// Where the art's band runs, as a fraction of the box from the centre.
constexpr float BandMiddle = 0.9f;
constexpr float Pi = 3.14159265358979f;

enum class Segment { Lit, Dark, Unclear };

struct Vital {
    const char* name;
    float startDegrees;  // where the vital's half-ring begins (counter-clockwise from 3 o'clock)
    bool (*lit)(uint8_t r, uint8_t g, uint8_t b);
};

// Health is drawn red, armour blue; an empty segment is a dim shade of either.
const Vital Vitals[] = {
    {"health", 90, [](uint8_t r, uint8_t g, uint8_t b) { return r > 90 && r > 2 * g && r > 2 * b; }},
    {"armour", 270, [](uint8_t r, uint8_t g, uint8_t b) { return b > 110 && b > r + 40; }},
};

// The twenty segments of a vital's half-ring, from where it begins, each read at
// the middle of its twentieth.
std::vector<bool> LitSegments(const preview::Image& image, const Vital& vital) {
    std::vector<bool> lit;
    for (int i = 0; i < 20; ++i) {
        const float angle = (vital.startDegrees + (i + 0.5f) * 9) * Pi / 180;
        const float x = (CentreX + BandMiddle * HalfWidth * std::cos(angle));
        const float y = Height - (CentreY + BandMiddle * HalfHeight * std::sin(angle));
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4];
        lit.push_back(vital.lit(p[0], p[1], p[2]));
    }
    return lit;
}

std::string Picture(const std::vector<bool>& lit) {
    std::string s;
    for (bool on : lit) s += on ? '#' : '.';
    return s;
}

TEST(RingGauge, EachVitalGrowsAsOneArcFromItsOwnEndForEveryCount) {
    // Health and armour step together through 0..20 twentieths of 100. Low
    // health blinks (empty for 900 ms, lit for one 250 ms pass, which also holds
    // back the armour), so each count is given time to arrive and then watched
    // for a little over one blink.
    std::string script = "maxima 100 100\nplayer on\nhealth 0\narmour 0\nwait 6000\n";
    constexpr int Looks = 12, LookMs = 100;
    for (int count = 0; count <= 20; ++count) {
        script += "health " + std::to_string(count * 5) + "\narmour " + std::to_string(count * 5) + "\nwait 1800\n";
        for (int look = 0; look < Looks; ++look) script += "frame look\nwait " + std::to_string(LookMs) + "\n";
    }
    session::Options options{VELDRANE_ASI_PATH, VELDRANE_DATA_DIR, Width, Height};
    options.script = script;
    const session::Result result = session::Run(options);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.moments.size(), 21u * Looks);

    // On foot: the ring plane and the altimeter stay away.
    // What each vital's half-ring showed at each look, in session order.
    std::vector<std::vector<bool>> lit[2];
    for (const session::Moment& moment : result.moments) {
        preview::Image image{Width, Height, std::vector<uint8_t>(Width * Height * 4, 0)};
        preview::DrawRecord(image, preview::HostRadar(moment, Width, Height, false), "", preview::HostRadarPixels);
        for (int v = 0; v < 2; ++v) lit[v].push_back(LitSegments(image, Vitals[v]));
    }

    for (int v = 0; v < 2; ++v) {
        SCOPED_TRACE(Vitals[v].name);
        for (int count = 0; count <= 20; ++count) {
            SCOPED_TRACE("count " + std::to_string(count));
            // A player still in play keeps one segment of health at zero.
            const int shown = count == 0 && v == 0 ? 1 : count;
            std::vector<bool> expected(20, false);
            for (int i = 0; i < shown; ++i) expected[i] = true;
            bool seen = false;
            for (int look = 0; look < Looks; ++look) {
                const std::vector<bool>& now = lit[v][count * Looks + look];
                // Only the blink may hide the segments, and only all of them at once.
                const bool dark = now == std::vector<bool>(20, false);
                if (!dark || v != 0 || shown > 2) {
                    EXPECT_EQ(Picture(now), Picture(expected))
                        << "at " << result.moments[count * Looks + look].timeMs << " ms";
                }
                seen = seen || now == expected;
            }
            EXPECT_TRUE(seen) << "never showed " << Picture(expected);
        }
    }
}

// At alpha 150 over a sunlit or a night map, a glance must tell lit segments from unlit ones
// and health from armour, and the black ring must frame the gauge, not outweigh it. The floors
// lie under what the art gives (bench/README.md) and above what the first drawing gave.
TEST(RingGauge, LitAndUnlitSegmentsDifferClearlyOverLightAndDarkMaps) {
    session::Result result;
    ASSERT_EQ(gauge::Session(VELDRANE_ASI_PATH, VELDRANE_DATA_DIR, result), "");
    const struct {
        const char* vital;
        double floor;
        bool (*coloured)(const double rgb[3]);
    } floors[] = {
        {"health", 2.2, [](const double c[3]) { return c[0] > c[1] + 60 && c[0] > c[2] + 60; }},
        {"armour", 3.0, [](const double c[3]) { return c[2] > c[0] + 40; }},
    };
    for (const gauge::Result& r : gauge::MeasureAll(result)) {
        SCOPED_TRACE(std::string(r.vital) + " over the " + r.map->name + " map");
        const gauge::Measure& m = r.measure;
        ASSERT_GT(m.pixels, 200) << "no segments went out between the full and the half-full frame";
        for (const auto& f : floors) {
            if (std::string(f.vital) != r.vital) continue;
            EXPECT_GE(gauge::Contrast(m.lit, m.unlit), f.floor)
                << "lit L " << m.lit << ", unlit L " << m.unlit;
            EXPECT_GT(m.lit, m.unlit) << "a lit segment is darker than an unlit one";
            EXPECT_TRUE(f.coloured(m.colour))
                << "a lit segment shows as " << m.colour[0] << ", " << m.colour[1] << ", " << m.colour[2];
        }
        EXPECT_LE(m.ringWidth, m.bandWidth * 5 / 4) << "the black ring outweighs the gauge";
    }
}

}  // namespace
