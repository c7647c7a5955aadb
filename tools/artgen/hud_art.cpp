// The radar ring quarters, the wanted stars, the black ring, its hit flash and the phone.
#include <cmath>
#include <string>

#include "art.h"
#include "texture_names.h"

namespace artgen {

namespace {

constexpr float kPi = 3.14159265358979f;

Frame FrameFor(PixelSize size, float designWidth, float designHeight) {
    return {size.width, size.height, size.width / designWidth, size.height / designHeight};
}

// ---- ring quarters ----

// Designed on a 64-unit square: the ring's centre is the bottom-right corner and the arc runs
// from 9 o'clock (the bottom-left corner) to 12 o'clock (the top-right corner). The arc's ends
// meet the bottom and right edges, where the neighbouring quarter carries on; its outer side
// keeps clear of the top and left edges, which clamped filtering would smear.
// The layout draws the quarters at alpha 150 of 255, so the band is wide (some 23 pixels of a
// 720p screen across, 15 down) and its two states far apart in lightness, to read at a glance.
constexpr float kQuarterDesign = 64;
constexpr float kBandOuter = 62.5f;
constexpr float kBandInner = 48.f;
constexpr int kSegments = 10;
// Between segments; the arc's two ends get half of it, so where the game puts two quarters
// side by side the segments keep the same spacing across the seam.
constexpr float kSegmentGap = 1.6f;
constexpr float kSegmentEdge = 1.1f;

struct SegmentPixel {
    int segment = -1;
    float outline = 0;  // coverage of the whole segment
    float inside = 0;   // coverage of the segment less its edge
    float across = 0;   // 0 at the band's inner radius, 1 at the outer
};

std::vector<SegmentPixel> QuarterGeometry(const Frame& f) {
    std::vector<SegmentPixel> out(static_cast<size_t>(f.width) * f.height);
    const float scale = f.EdgeScale();
    const float step = (kPi / 2) / kSegments;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            // Towards the centre: (dx, dy) both >= 0 inside the quadrant.
            const float dx = kQuarterDesign - (x + 0.5f) / f.sx;
            const float dy = kQuarterDesign - (y + 0.5f) / f.sy;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float phi = std::atan2(dy, dx);  // 0 at 9 o'clock, pi/2 at 12 o'clock
            const int k = std::clamp(static_cast<int>(phi / step), 0, kSegments - 1);
            const float from = k * step, to = from + step;
            // Distance to the segment: the band's two circles and its two radial cuts, each
            // cut pulled back by half the gap.
            const float radial = std::max(kBandInner - r, r - kBandOuter);
            const float side =
                std::max(kSegmentGap / 2 - r * std::sin(phi - from), kSegmentGap / 2 - r * std::sin(to - phi));
            const float d = std::max(radial, side);
            SegmentPixel& p = out[static_cast<size_t>(y) * f.width + x];
            p.segment = k;
            p.outline = EdgeCoverage(d * scale);
            p.inside = EdgeCoverage((d + kSegmentEdge) * scale);
            p.across = std::clamp((r - kBandInner) / (kBandOuter - kBandInner), 0.f, 1.f);
        }
    }
    return out;
}

// Slot 0: none filled; 10: all; 1..9: the first quarter with that many; 11..19: the second
// quarter with slot - 10. The game draws this picture upright at the radar's upper left and
// mirrors it into the other three quarters; health's two quarters lie on the left (first
// above), armour's on the right (first below). So the first quarter fills from its 12 o'clock
// end and the second from its 9 o'clock end: health grows from 12 o'clock down the left side to
// 6, armour from 6 o'clock up the right side to 12, each as one unbroken arc.
bool SegmentFilled(int slot, int segment) {
    if (slot <= kSegments) return segment >= kSegments - slot;
    return segment < slot - kSegments;
}

// ---- wanted stars ----

constexpr float kWantedDesignW = 128, kWantedDesignH = 16;
constexpr int kStars = 6;

// ---- black ring ----

// Its inner edge meets the gauge's outer edge in the shipped layout; it is half as wide as the
// gauge, a frame round it rather than the heavier shape.
constexpr float kRingDesign = 128;
constexpr float kRingInner = 49.6f;  // the game's quarters show through inside
constexpr float kRingOuter = 55.5f;
constexpr float kRingSoftness = 2.5f;  // width of each edge's fade

float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

txd::Texture BlackRing(const std::string& name, Colour edge, Colour middle) {
    const Frame f = FrameFor(kRingSize, kRingDesign, kRingDesign);
    Canvas canvas(f);
    const float c = kRingDesign / 2;
    const float mid = (kRingInner + kRingOuter) / 2, halfBand = (kRingOuter - kRingInner) / 2;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const float dx = (x + 0.5f) / f.sx - c, dy = (y + 0.5f) / f.sy - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float alpha = SmoothStep(kRingInner - kRingSoftness / 2, kRingInner + kRingSoftness / 2, r) *
                                (1 - SmoothStep(kRingOuter - kRingSoftness / 2, kRingOuter + kRingSoftness / 2, r));
            if (alpha <= 0) continue;
            const float centreness = 1 - std::min(std::fabs(r - mid) / halfBand, 1.f);
            canvas.Blend(x, y, Mix(edge, middle, centreness), alpha);
        }
    }
    return canvas.ToTexture(name);
}

// ---- phone ----

// Designed on 64 x 128 units. The plug-in prints the clock about a quarter of the way down, so
// the display is centred there and left empty.
constexpr float kPhoneDesignW = 64, kPhoneDesignH = 128;
constexpr float kDisplayCentreY = 32;

txd::Texture Phone(const std::string& name, const Fonts& fonts) {
    Canvas canvas(FrameFor(kPhoneSize, kPhoneDesignW, kPhoneDesignH));
    const Colour ink = Rgb(8, 9, 11, 240);

    const Shape body = RoundRect({32, 64}, {28.5f, 62.5f}, 10);
    canvas.Fill(body, ink, 0.6f);
    canvas.Fill(body, VerticalGradient(2, Rgb(84, 90, 102), 126, Rgb(38, 41, 48)));
    // A lighter rim: the face sits slightly lower than the edge.
    canvas.Fill(RoundRect({32, 64.5f}, {26.8f, 60.8f}, 8.6f),
                VerticalGradient(4, Rgb(52, 56, 64), 124, Rgb(30, 32, 38)));

    canvas.Fill(Capsule({26, 8}, {38, 8}, 1.3f), Rgb(12, 13, 15));

    const Vec2 display{32, kDisplayCentreY};
    canvas.Fill(RoundRect(display, {24, 17}, 3.5f), Rgb(14, 15, 18));
    canvas.Fill(RoundRect(display, {22, 15}, 2.2f), VerticalGradient(17, Rgb(92, 148, 138), 47, Rgb(46, 92, 86)));
    // A faint sheen along the top of the glass.
    canvas.Fill(RoundRect({32, 20.5f}, {21, 3.2f}, 2.2f), Rgb(255, 255, 255, 22));

    // Call, menu and hang-up keys.
    canvas.Fill(Capsule({12, 57}, {20, 57}, 3.2f), ink, 0.6f);
    canvas.Fill(Capsule({12, 57}, {20, 57}, 3.2f), VerticalGradient(54, Rgb(120, 210, 120), 60, Rgb(50, 140, 60)));
    canvas.Fill(Capsule({44, 57}, {52, 57}, 3.2f), ink, 0.6f);
    canvas.Fill(Capsule({44, 57}, {52, 57}, 3.2f), VerticalGradient(54, Rgb(235, 110, 100), 60, Rgb(170, 40, 36)));
    canvas.Fill(RoundRect({32, 57}, {6.5f, 4}, 3), ink, 0.6f);
    canvas.Fill(RoundRect({32, 57}, {6.5f, 4}, 3), VerticalGradient(53, Rgb(225, 228, 234), 61, Rgb(165, 170, 180)));

    static const char* const kKeys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
    for (int i = 0; i < 12; ++i) {
        const float cx = 15.5f + (i % 3) * 16.5f, cy = 71 + (i / 3) * 13;
        const Shape key = RoundRect({cx, cy}, {7, 5}, 2.4f);
        canvas.Fill(key, ink, 0.6f);
        canvas.Fill(key, VerticalGradient(cy - 5, Rgb(232, 234, 238), cy + 5, Rgb(176, 180, 190)));
        DrawText(canvas, fonts.bold, kKeys[i], {cx, cy + 2.6f}, 7.5f, Rgb(34, 36, 42), Align::Centre);
    }
    canvas.Fill(Capsule({29, 122}, {35, 122}, 0.9f), Rgb(12, 13, 15));
    return canvas.ToTexture(name);
}

}  // namespace

// Lit: light, saturated colours; unlit: a near-black track of the vital's hue. At alpha 150 a
// lit segment stays red or blue over a sunlit map and bright over a dark one, and an unlit one
// stays dark on both; the dark outline sets each segment off from a light map.
const RingColours kHealthColours = {Rgb(246, 58, 48), Rgb(255, 108, 88), Rgb(26, 6, 6), Rgb(4, 1, 1, 235)};
const RingColours kArmourColours = {Rgb(72, 168, 255), Rgb(186, 232, 255), Rgb(6, 16, 30), Rgb(1, 2, 5, 235)};

txd::Dictionary MakeRingQuarters(const RingColours& colours) {
    const Frame f = FrameFor(kRingQuarterSize, kQuarterDesign, kQuarterDesign);
    const std::vector<SegmentPixel> geometry = QuarterGeometry(f);
    txd::Dictionary d;
    for (size_t slot = 0; slot < kRingNames.size(); ++slot) {
        Canvas canvas(f);
        for (int y = 0; y < f.height; ++y) {
            for (int x = 0; x < f.width; ++x) {
                const SegmentPixel& p = geometry[static_cast<size_t>(y) * f.width + x];
                if (p.outline <= 0) continue;
                canvas.Blend(x, y, colours.edge, p.outline);
                const Colour inside = SegmentFilled(static_cast<int>(slot), p.segment)
                                          ? Mix(colours.fillInner, colours.fillOuter, p.across)
                                          : colours.empty;
                canvas.Blend(x, y, inside, p.inside);
            }
        }
        d.textures.push_back(canvas.ToTexture(std::string(kRingNames[slot])));
    }
    return d;
}

txd::Dictionary MakeWanted() {
    const Frame f = FrameFor(kWantedSize, kWantedDesignW, kWantedDesignH);
    const float outer = 6.4f, inner = outer * 0.46f;
    // A five-pointed star's box sits lower than its centre; shift it to centre the box.
    const float cy = kWantedDesignH / 2 + outer * (1 - std::cos(kPi / 5)) / 2;
    const Paint lit = VerticalGradient(cy - outer, Rgb(255, 236, 140), cy + outer, Rgb(236, 150, 18));
    txd::Dictionary d;
    for (size_t level = 0; level < kWantedNames.size(); ++level) {
        Canvas canvas(f);
        for (int i = 0; i < kStars; ++i) {
            const Shape star = Star({(i + 0.5f) * kWantedDesignW / kStars, cy}, outer, inner, 0.35f);
            // The game's stars count from the right-hand end, so those light first.
            const bool on = i >= kStars - static_cast<int>(level);
            canvas.Fill(star, on ? Rgb(26, 14, 0, 235) : Rgb(0, 0, 0, 170), 1.0f);
            if (on)
                canvas.Fill(star, lit);
            else
                canvas.Fill(star, Rgb(120, 120, 128, 130));
        }
        d.textures.push_back(canvas.ToTexture(std::string(kWantedNames[level])));
    }
    return d;
}

txd::Dictionary MakeMisc(const Fonts& fonts) {
    txd::Dictionary d;
    d.textures.push_back(BlackRing(std::string(kMiscNames[0]), Rgb(0, 0, 0, 235), Rgb(0, 0, 0, 235)));
    d.textures.push_back(BlackRing(std::string(kMiscNames[1]), Rgb(150, 6, 6, 235), Rgb(238, 44, 34, 235)));
    d.textures.push_back(Phone(std::string(kMiscNames[2]), fonts));
    return d;
}

}  // namespace artgen
