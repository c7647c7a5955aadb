// Weapon icons: light silhouettes with a dark outline, so they read over sky and over tarmac.
// Each is drawn from its own outline shapes, side on, muzzle or business end to the right;
// details that tell models apart (a magazine's curve, a carry handle, a barrel shroud) are
// drawn large enough to survive the icon's size on screen.
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "art.h"
#include "texture_names.h"

namespace artgen {

namespace {

// Designed on 128 x 64 units, the shape of the box the plug-in draws the icon in.
constexpr float kDesignW = 128, kDesignH = 64;
// Both widths are in design units, so they scale with the texture. The outline is wider than the
// separator, so the rim inked around each later part stays within it.
constexpr float kOutline = 2.0f;    // around the whole silhouette
constexpr float kSeparator = 0.8f;  // between parts inside it
constexpr float kPi = 3.14159265358979f;

// Slightly see-through, so ink laid twice on one pixel comes out denser.
const Colour kInk = Rgb(8, 9, 11, 235);

enum class Tone { Light, Mid, Dark, Flame };

struct Part {
    Shape shape;
    Tone tone;
};

// Parts are drawn in order, later ones over earlier ones; all but dark details add to the
// outline.
class Icon {
public:
    // The four calls only queue a part; Render draws them, so call order is stacking order. Each
    // returns the icon, so calls can be chained.
    Icon& Light(Shape s) { return Add(std::move(s), Tone::Light); }
    Icon& Mid(Shape s) { return Add(std::move(s), Tone::Mid); }
    Icon& Dark(Shape s) { return Add(std::move(s), Tone::Dark); }
    Icon& Flame(Shape s) { return Add(std::move(s), Tone::Flame); }

    // Paints the whole outline first, then the parts in order on top of it. Outlining part by part
    // at full width would lay broad ink over the parts drawn before.
    void Render(Canvas& canvas) const {
        // One mask joins the grown parts before the ink is blended, so overlaps are inked once and
        // the translucent ink has an even tone.
        Mask outline(canvas.frame());
        // Dark details are left out so that a mark near an edge does not bulge the silhouette.
        for (const Part& p : parts_)
            if (p.tone != Tone::Dark) outline.Add(p.shape, kOutline);
        canvas.Fill(outline, kInk);
        // Built once and shared by every icon. The gradient runs over the icon's height and not
        // each part's, so parts at one height match: at y 33, halfway from 8 to 58, red is 226.5.
        static const Paint light = VerticalGradient(8, Rgb(255, 255, 255), 58, Rgb(198, 203, 211));
        static const Paint mid = VerticalGradient(8, Rgb(192, 197, 206), 58, Rgb(138, 144, 154));
        static const Paint flame = VerticalGradient(4, Rgb(255, 238, 140), 40, Rgb(255, 128, 36));
        for (const Part& p : parts_) {
            if (p.tone == Tone::Dark) {
                canvas.Fill(p.shape, Rgb(44, 48, 56));
                continue;
            }
            // The part is inked 0.8 units larger and then painted over it, which leaves a thin
            // line against the parts below. A later part covers this line where they overlap, so
            // the order decides which edges show.
            canvas.Fill(p.shape, kInk, kSeparator);
            canvas.Fill(p.shape, p.tone == Tone::Light ? light : p.tone == Tone::Mid ? mid : flame);
        }
    }

private:
    Icon& Add(Shape s, Tone t) {
        parts_.push_back({std::move(s), t});
        return *this;
    }
    std::vector<Part> parts_;
};

// Takes a centre and half sizes: Box(60, 53, 11, 7) spans 49..71 by 46..60, rounding included.
Shape Box(float cx, float cy, float hw, float hh, float r = 0, float angle = 0) {
    return RoundRect({cx, cy}, {hw, hh}, r, angle);
}
Shape Dot(float x, float y, float r) { return Circle({x, y}, r); }
Shape Stick(float x0, float y0, float x1, float y1, float r) { return Capsule({x0, y0}, {x1, y1}, r); }
// The wall is outer minus inner thick, so inner must be the smaller.
Shape Loop(float x, float y, float outer, float inner) {
    return Subtract(Circle({x, y}, outer), Circle({x, y}, inner));
}
// The hole is 2.2 smaller each way and shifted right and up, so the walls are 2.7 left, 1.7 right,
// 1.6 above and 2.8 below. hw and hh must exceed 2.2.
Shape TriggerGuard(float cx, float cy, float hw, float hh) {
    return Subtract(Box(cx, cy, hw, hh, hh * 0.8f),
                    Box(cx + 0.5f, cy - 0.6f, hw - 2.2f, hh - 2.2f, (hh - 2.2f) * 0.8f));
}

// ---- melee ----

void Fist(Icon& i) {
    i.Mid(Box(60, 53, 11, 7, 3));
    i.Light(Box(61, 38, 21, 13, 7));
    // Centres 11 apart with half width 5.6 overlap by 0.2, so no gap opens and each finger's
    // separator draws the line to the one before.
    for (float x : {45.5f, 56.5f, 67.5f, 78.5f}) i.Light(Box(x, 24, 5.6f, 9.5f, 5.5f));
    i.Light(Stick(43, 40, 67, 44.5f, 5.5f));
}

void BrassKnuckles(Icon& i) {
    i.Light(Box(64, 43, 27, 7, 7));
    const float xs[4] = {43, 57, 71, 85};
    std::vector<Shape> rings, holes;
    for (float x : xs) {
        rings.push_back(Dot(x, 25, 8.5f));
        holes.push_back(Dot(x, 25, 4.6f));
    }
    // Rings 14 apart with radius 8.5 overlap by 3; as one part they show no separator there.
    // Cutting all the holes from the joined rings leaves each one open.
    i.Light(Subtract(Union(rings), Union(holes)));
}

void GolfClub(Icon& i) {
    i.Light(Stick(22, 14, 99, 45, 1.8f));
    i.Mid(TaperedCapsule({12, 10}, 4.2f, {40, 21.3f}, 3.3f));
    i.Light(Stick(97, 43.5f, 100, 48, 2.4f));
    i.Light(TaperedCapsule({100, 49}, 3.2f, {116, 50}, 5.2f));
    for (float x : {105.f, 109.f, 113.f}) i.Dark(Stick(x, 48, x + 0.4f, 52, 0.5f));
}

void Nightstick(Icon& i) {
    i.Light(Stick(12, 26, 116, 26, 4.5f));
    i.Mid(Stick(36, 26, 36, 48, 3.6f));
    i.Mid(Dot(36, 50, 5));
}

void Knife(Icon& i) {
    i.Mid(Box(30, 33, 17, 5.5f, 5));
    i.Light(Polygon({{51, 28}, {96, 28}, {119, 25}, {106, 36}, {90, 39}, {51, 39}}, 0.8f));
    // Drawn after the handle and blade to hide the gap between the handle's end at 47 and the
    // blade's start near 50.
    i.Light(Box(49, 33, 2.4f, 9, 1.5f));
    i.Dark(Dot(22, 33, 1.4f));
    i.Dark(Dot(36, 33, 1.4f));
}

void Bat(Icon& i) {
    i.Light(TaperedCapsule({16, 43}, 3.2f, {110, 23}, 8.5f));
    i.Light(Dot(12, 44.5f, 4.8f));
    i.Mid(TaperedCapsule({17, 42.8f}, 3.6f, {42, 37.5f}, 4.3f));
}

void Shovel(Icon& i) {
    i.Mid(Subtract(Box(13, 32, 8, 9.5f, 5), Box(13, 32, 4.2f, 5.6f, 3)));
    i.Light(Stick(20, 32, 84, 32, 2.6f));
    i.Mid(TaperedCapsule({76, 32}, 2.8f, {92, 32}, 5));
    i.Light(Polygon({{88, 22}, {104, 21}, {122, 32}, {104, 43}, {88, 42}}, 2));
}

void PoolCue(Icon& i) {
    i.Light(TaperedCapsule({8, 40}, 4.4f, {121, 24}, 1.7f));
    // Follows the cue's axis a little wider than the cue, 3.7 against about 3.5 at x 46, so none
    // of the light wood shows beside it.
    i.Mid(TaperedCapsule({8, 40}, 4.45f, {46, 34.6f}, 3.7f));
}

void Katana(Icon& i) {
    i.Mid(Box(22, 39.5f, 15, 4.2f, 3.5f, -0.12f));
    // The blade curves up: its back, out to the tip, then its edge.
    const std::vector<Vec2> blade = {{41, 33.5f}, {66, 31},    {92, 26.5f}, {110, 22},  {123, 17.5f},
                                     {119, 22.5f}, {94, 30.5f}, {68, 35.5f}, {41, 38.5f}};
    i.Light(Polygon(blade, 0.3f));
    i.Light(Box(39, 37, 2.6f, 8, 2, -0.12f));
    // The marks climb 0.12 per unit of x, as the handle does, and lean 0.5 radians further.
    for (float x : {14.f, 20.f, 26.f, 32.f}) i.Dark(Box(x, 40.5f - (x - 22) * 0.12f, 0.7f, 2.6f, 0.5f, -0.12f + 0.5f));
}

void Chainsaw(Icon& i) {
    i.Mid(Box(88, 39, 33, 6.5f, 6.5f));
    i.Dark(Subtract(Box(88, 39, 30.5f, 4.4f, 4.4f), Box(88, 39, 29.3f, 3.2f, 3.2f)));
    i.Mid(Subtract(Box(36, 21, 15, 10, 7), Box(36, 23, 10.5f, 5.5f, 4)));
    i.Mid(Box(13, 40, 5, 9, 3));
    // Drawn after the bar, whose left end at 55 it hides by reaching 62.
    i.Light(Box(40, 37, 22, 13, 5));
    i.Dark(Stick(28, 35, 42, 35, 0.8f));
    i.Dark(Stick(28, 40, 42, 40, 0.8f));
}

// ---- thrown ----

void Grenade(Icon& i) {
    const Shape body = Ellipse({62, 39}, 15, 18);
    i.Light(body);
    // Shrunk by 2, this clips the grooves short of the body's edge; the sticks themselves run past
    // it, from 40 to 84 where the body spans 47 to 77.
    const Shape inner = Grow(body, -2);
    for (float y : {33.f, 41.f, 49.f}) i.Dark(Intersect(Stick(40, y, 84, y, 0.7f), inner));
    for (float x : {56.f, 68.f}) i.Dark(Intersect(Stick(x, 15, x, 62, 0.7f), inner));
    i.Mid(Box(62, 19, 6, 4, 1.5f));
    i.Light(Polygon({{66, 15}, {72, 15}, {79, 22}, {79, 40}, {75, 40}, {74, 24}}, 1));
    i.Light(Stick(55, 16, 58, 18, 1));
    i.Light(Loop(50, 13, 5.5f, 3.2f));
}

void TearGas(Icon& i) {
    // One union, so overlapping puffs read as a single cloud; separate parts would ink a rim
    // around each.
    i.Light(Union({Dot(70, 12, 4), Dot(80, 22, 8.5f), Dot(92, 15, 8), Dot(92, 25, 8), Dot(97, 29, 9),
                   Dot(109, 21, 7.5f), Dot(85, 34, 6.5f)}));
    i.Mid(Box(54, 11, 3, 2.5f, 1));
    i.Mid(Box(54, 16, 8, 3.5f, 1.5f));
    i.Light(Box(54, 38, 13, 19, 4));
    i.Mid(Box(54, 44, 13, 4, 0));
}

void Molotov(Icon& i) {
    i.Flame(TaperedCapsule({59, 14.5f}, 7, {65, 2.5f}, 0.8f));
    i.Light(TaperedCapsule({58, 42}, 11, {58, 33}, 4.5f));
    i.Light(Box(58, 29, 4.5f, 7, 2));
    i.Light(Box(58, 49, 12, 11, 5));
    // Contents up to a level surface: a box 2 units inside the body, kept only from y 50 down by
    // the second box, whose top is 55 - 5.
    i.Mid(Intersect(Box(58, 49, 10, 9, 4), Box(58, 55, 12, 5, 0)));
    i.Mid(Polygon({{53, 23}, {63, 23}, {64, 16}, {54, 15}}, 1));
    i.Mid(TaperedCapsule({54.5f, 22}, 2.2f, {50, 33}, 1.4f));
}

// ---- firearms ----

void Pistol(Icon& i, float dx) {
    // dx moves every x alike, so a variant can slide the gun along the icon without changing its
    // form.
    i.Mid(Stick(37 + dx, 17, 34 + dx, 13.5f, 2));
    i.Mid(Polygon({{40 + dx, 28}, {57 + dx, 28}, {52 + dx, 57}, {34 + dx, 57}, {36 + dx, 40}}, 2.5f));
    i.Light(TriggerGuard(64 + dx, 35.5f, 9, 6.5f));
    i.Light(Stick(62 + dx, 32, 61 + dx, 38, 1.2f));
    i.Light(Box(62 + dx, 30.5f, 22, 2.8f, 1));
    i.Light(Box(68 + dx, 22, 30, 6.2f, 1.8f));
    for (float x : {43.f, 46.f, 49.f}) i.Dark(Stick(x + dx, 18.5f, x + dx, 25.5f, 0.6f));
    i.Dark(Box(97 + dx, 21.5f, 0.8f, 1.6f));
}

void Colt(Icon& i) { Pistol(i, 0); }

void Silenced(Icon& i) {
    // Shifted left to make room: the slide then ends at 80 and the tube runs from 81 to 121.
    // Unshifted, the tube would need to reach 139, past the 128-unit width.
    Pistol(i, -18);
    i.Mid(Box(101, 22, 20, 5, 2.5f));
}

void PumpShotgun(Icon& i) {
    i.Mid(Polygon({{32, 18.5f}, {9, 24}, {7, 26}, {7, 40}, {10, 42}, {32, 31.5f}}, 1.5f));
    i.Light(TriggerGuard(46, 33, 6, 4.5f));
    i.Light(Box(84, 21, 38, 2.4f, 1.2f));
    i.Light(Box(80, 27, 30, 2.2f, 1.2f));
    i.Mid(Box(86, 27.5f, 13, 4.2f, 2));
    for (float x : {79.f, 83.f, 87.f, 91.f}) i.Dark(Stick(x, 25, x, 30, 0.55f));
    // The receiver goes last to cover the ends of the stock, both tubes and the guard's top.
    i.Light(Box(44, 24, 13, 6.5f, 1.5f));
}

void SawnOff(Icon& i) {
    i.Mid(Polygon({{39, 26}, {49, 29}, {41, 50}, {31, 52}, {27, 47}, {33, 33}}, 2));
    i.Light(TriggerGuard(50, 33, 5, 4));
    i.Light(Box(77, 21.5f, 24, 3, 1.5f));
    // Meets the upper barrel at y 24.5, where this part's separator draws the line between them.
    i.Light(Box(77, 27.5f, 24, 3, 1.5f));
    i.Light(Box(47, 25, 9, 6.5f, 1.5f));
    i.Dark(Dot(53, 28, 1.2f));
}

// A bolt-action rifle; `scope` adds the telescopic sight.
void Rifle(Icon& i, bool scope) {
    i.Mid(Polygon({{42, 24}, {10, 28}, {7, 30}, {7, 41}, {10, 43}, {36, 34}, {44, 33}}, 1.5f));
    i.Light(TriggerGuard(48, 34.5f, 5, 3.5f));
    i.Light(Box(92, 25.3f, 32, 1.7f, 0.8f));
    i.Mid(Box(76, 29, 24, 2.8f, 1.5f));
    i.Light(Box(50, 26.5f, 10, 3.4f, 1));
    i.Light(Stick(55, 24, 58, 31, 1));
    i.Light(Dot(58.5f, 32, 2));
    if (!scope) return;
    i.Mid(Box(48, 20.5f, 2, 2.5f));
    i.Mid(Box(64, 20.5f, 2, 2.5f));
    i.Light(Box(56, 15, 16, 3, 1.5f));
    i.Light(Box(74, 15, 4, 4.8f, 1.5f));
    i.Light(Box(38, 15, 3, 4, 1.2f));
}

void CountryRifle(Icon& i) { Rifle(i, false); }
void Sniper(Icon& i) { Rifle(i, true); }

void RocketLauncher(Icon& i) {
    i.Mid(Box(50, 40, 3.2f, 7, 1.5f, 0.2f));
    i.Mid(Box(70, 38, 2.5f, 5, 1.2f));
    i.Mid(Box(60, 24, 2.5f, 3.5f, 0.8f));
    i.Light(Box(58, 31, 44, 3.8f, 1.5f));
    i.Mid(Box(14, 31, 3.5f, 5.5f, 1.5f));
    i.Mid(Box(98, 31, 3, 4.5f, 1));
    i.Light(Polygon({{100, 25}, {111, 24}, {124, 31}, {111, 38}, {100, 37}}, 1.5f));
}

void HeatSeeker(Icon& i) {
    i.Mid(Box(50, 44, 3.4f, 7, 1.5f, 0.2f));
    i.Mid(Box(32, 40, 6, 4, 2));
    i.Mid(Box(56, 17, 12, 5.5f, 1.5f));
    i.Dark(Box(68.5f, 17, 1.2f, 3.5f, 0.6f));
    i.Light(Box(62, 31, 48, 6.5f, 2));
    i.Mid(Box(110, 31, 3, 8, 1.5f));
    i.Mid(Box(14, 31, 3, 8, 1.5f));
    i.Dark(Ellipse({112, 31}, 1.4f, 5));
}

void Flamethrower(Icon& i) {
    // The three tongues start from one point and form one union, so no ink line splits the flame.
    i.Flame(Union({TaperedCapsule({108, 25}, 4.5f, {124, 19}, 1.2f), TaperedCapsule({108, 25}, 4, {123, 32}, 1.2f),
                   TaperedCapsule({108, 25}, 4.5f, {125, 25.5f}, 2)}));
    i.Mid(Stick(18, 43, 38, 43, 7));
    i.Dark(Stick(22, 37.5f, 22, 48.5f, 0.8f));
    i.Dark(Stick(34, 37.5f, 34, 48.5f, 0.8f));
    i.Mid(Stick(46, 30, 42, 38, 1.6f));
    i.Mid(Polygon({{52, 31}, {60, 31}, {57, 44}, {50, 44}}, 1.5f));
    i.Light(Box(82, 25, 20, 3, 1.5f));
    i.Mid(Box(104, 25, 4, 4.5f, 1.2f));
    i.Light(Box(44, 27, 4, 3, 1));
    i.Light(Box(56, 27, 10, 5.5f, 1.5f));
}

void Minigun(Icon& i) {
    i.Mid(Subtract(Box(48, 13, 10, 7, 3), Box(48, 15, 7, 4, 2)));
    i.Mid(Polygon({{36, 36}, {44, 36}, {40, 52}, {32, 52}}, 1.5f));
    // Gaps of 2.4 lie between the barrels. The 2-unit outline reaches in from both sides and fills
    // them with ink.
    for (float y : {21.f, 27.f, 33.f}) i.Light(Box(86, y, 28, 1.8f, 0.9f));
    i.Mid(Box(104, 27, 2.5f, 9, 1.2f));
    i.Mid(Box(74, 27, 2.5f, 9, 1.2f));
    i.Mid(Box(30, 27, 7, 8, 2));
    i.Light(Box(48, 27, 12, 11, 3));
}

// ---- other items ----

void Satchel(Icon& i) {
    // With y down, pi to 2 pi is the upper half of the circle. Its ends, at y 27, disappear behind
    // the bag, whose top is at 23.
    i.Mid(Arc({64, 27}, 20, kPi, 2 * kPi, 2.2f));
    i.Light(Box(64, 40, 27, 17, 5));
    i.Mid(Polygon({{37, 27}, {91, 27}, {91, 40}, {64, 45}, {37, 40}}, 3));
    i.Light(Box(64, 44, 4, 3.5f, 1));
    i.Dark(Box(64, 44, 1.8f, 1.5f, 0.5f));
}

void Detonator(Icon& i) {
    i.Light(Stick(74, 27, 88, 10, 1.4f));
    i.Light(Dot(88.5f, 9, 2.6f));
    i.Light(Box(60, 40, 22, 14, 3));
    i.Mid(Box(52, 35, 6, 4, 2));
    i.Dark(Dot(70, 35, 2));
    for (float y : {45.f, 49.f}) i.Dark(Stick(46, y, 74, y, 0.8f));
}

void SprayCan(Icon& i) {
    for (Shape s : {Dot(63, 14, 1.8f), Dot(70, 10, 2.4f), Dot(71, 17, 2.2f), Dot(79, 7, 2.8f), Dot(80, 14, 3),
                    Dot(78, 21, 2.4f), Dot(89, 9, 3.2f), Dot(90, 17, 3.4f), Dot(87, 24, 2.6f)})
        i.Light(s);
    i.Mid(Box(44, 15, 3.5f, 3.5f, 1));
    i.Mid(Box(48.5f, 14, 1.8f, 1.3f, 0.5f));
    i.Light(Ellipse({44, 23}, 12, 5));
    i.Light(Box(44, 40, 12, 18, 3));
    i.Mid(Box(44, 42, 12, 7, 0));
}

void FireExtinguisher(Icon& i) {
    i.Mid(Stick(59, 18, 74, 21, 2));
    i.Mid(Stick(74, 21, 78, 38, 2));
    i.Mid(TaperedCapsule({78, 39}, 2.5f, {80, 50}, 3.5f));
    i.Mid(Stick(50, 12, 70, 9, 1.8f));
    i.Mid(Box(54, 18, 4.5f, 4, 1));
    i.Light(Box(54, 40, 11.5f, 18, 6));
    i.Mid(Box(54, 42, 11.5f, 6, 0));
}

void Camera(Icon& i) {
    i.Mid(Box(86, 19, 4, 2.5f, 1));
    i.Light(Polygon({{50, 23}, {56, 13}, {72, 13}, {78, 23}}, 1.5f));
    i.Light(Box(64, 37, 31, 16, 4));
    i.Mid(Box(37, 37, 3, 14, 1.5f));
    i.Mid(Box(44, 26, 5, 2.5f, 1));
    i.Mid(Dot(64, 38, 12.5f));
    i.Dark(Dot(64, 38, 8.5f));
    i.Light(Dot(61, 35, 2));
}

void Goggles(Icon& i) {
    i.Mid(Stick(10, 30, 118, 30, 2.6f));
    i.Mid(Box(64, 18, 5, 5, 1.5f));
    i.Light(Box(64, 29, 8, 4, 2));
    i.Light(Dot(45, 31, 13));
    i.Light(Dot(83, 31, 13));
    i.Dark(Dot(45, 31, 8.5f));
    i.Dark(Dot(83, 31, 8.5f));
    // 198 to 261 degrees with y down runs from the left almost to the top, so both lenses catch
    // light from the same side.
    i.Light(Arc({45, 31}, 6, kPi * 1.1f, kPi * 1.45f, 1));
    i.Light(Arc({83, 31}, 6, kPi * 1.1f, kPi * 1.45f, 1));
}

void Parachute(Icon& i) {
    // All lines end at (64,54), behind the pack, and their upper ends vanish under the canopy
    // drawn later.
    for (float x : {24.f, 44.f, 64.f, 84.f, 104.f}) i.Light(Stick(x, 29, 64, 54, 0.7f));
    i.Mid(Box(64, 56, 4, 4.5f, 1.5f));
    // The box keeps the ellipse above y 31 and the four circles bite scallops from that straight
    // hem.
    const Shape canopy = Subtract(Intersect(Ellipse({64, 31}, 44, 27), Box(64, 16, 46, 15)),
                                  Union({Dot(34, 36, 6.5f), Dot(54, 37, 6.5f), Dot(74, 37, 6.5f), Dot(94, 36, 6.5f)}));
    i.Light(canopy);
    // Each panel is the canopy cut by a wedge from (64,64), so it keeps the canopy's curve and
    // hem. For 44 and 56 the wedge's upper corners are at x 14 and 86; the second panel overlaps
    // the first, and its separator makes a seam.
    for (auto [a, b] : {std::pair{44.f, 56.f}, std::pair{72.f, 84.f}})
        i.Mid(Intersect(canopy, Polygon({{64, 64}, {a - 30, -20}, {b + 30, -20}})));
}

// ---- gifts ----

void PurpleToy(Icon& i) {
    i.Mid(Ellipse({16, 34}, 5, 14));
    i.Light(TaperedCapsule({20, 34}, 8, {96, 27}, 7));
    i.Light(Ellipse({104, 26}, 13, 9));
}

void ShortToy(Icon& i) {
    i.Mid(Box(30, 32, 5, 15, 3));
    i.Light(Stick(36, 32, 96, 32, 9));
    for (float x : {52.f, 64.f, 76.f}) i.Dark(Intersect(Stick(x, 20, x, 44, 0.8f), Grow(Stick(36, 32, 96, 32, 9), -1.5f)));
}

void Vibrator(Icon& i) {
    i.Light(TaperedCapsule({30, 34}, 9.5f, {104, 30}, 7.5f));
    i.Mid(Box(24, 34, 9, 9.5f, 4.5f));
    i.Dark(Stick(21, 27, 21, 41, 0.8f));
    i.Mid(Box(13, 34, 3, 5, 1.5f));
}

void SilverVibrator(Icon& i) {
    i.Light(Polygon({{22, 26}, {92, 26}, {118, 32}, {92, 38}, {22, 38}}, 2));
    for (float x : {46.f, 68.f}) i.Mid(Box(x, 32, 3.5f, 6.8f, 1));
    i.Mid(Box(16, 32, 5, 7.5f, 2));
}

void Flowers(Icon& i) {
    for (auto [x, y] : {std::pair{44.f, 20.f}, std::pair{64.f, 13.f}, std::pair{84.f, 21.f}})
        i.Mid(Stick(x, y, 64, 50, 1.3f));
    i.Mid(TaperedCapsule({62, 40}, 1, {44, 33}, 4));
    i.Mid(TaperedCapsule({66, 40}, 1, {86, 34}, 4));
    i.Light(Polygon({{50, 36}, {78, 36}, {68, 61}, {60, 61}}, 1.5f));
    i.Dark(Stick(56, 41, 72, 41, 0.7f));
    for (auto [x, y] : {std::pair{44.f, 20.f}, std::pair{64.f, 13.f}, std::pair{84.f, 21.f}}) {
        std::vector<Shape> petals;
        for (int k = 0; k < 5; ++k) {
            // Petals are 72 degrees apart, starting at the top. Neighbouring centres are about 6.5
            // apart against a radius of 4.2, so the petals overlap, and the small gap at the
            // middle is covered by the dot drawn next.
            const float a = -kPi / 2 + k * 2 * kPi / 5;
            petals.push_back(Dot(x + 5.5f * std::cos(a), y + 5.5f * std::sin(a), 4.2f));
        }
        i.Light(Union(petals));
        i.Mid(Dot(x, y, 2.8f));
    }
}

// The crook is the half circle from 90 to 270 degrees, by way of the left. It starts at (26,42),
// under the end dot, and finishes at (26,22), where the shaft begins.
void Cane(Icon& i) {
    // Lying down: the crook at the left, the tip at the right.
    i.Light(Union({Stick(26, 22, 112, 22, 2.8f), Arc({26, 32}, 10, kPi / 2, kPi * 1.5f, 2.8f), Dot(26, 42, 3.2f)}));
    i.Mid(Box(114, 22, 4, 3.4f, 1.2f));
    i.Mid(Box(40, 22, 2, 3.3f, 0.8f));
}

// ---- firearms, continued ----

// A magazine bent forward, along a circle whose centre lies ahead of it: `top` is the middle
// of its upper end, the band is `width` deep and sweeps `angle` radians down from there.
Shape CurvedMagazine(Vec2 top, float radius, float width, float angle) {
    // The centre is one radius ahead, so the band starts level and curves forward as it descends.
    // With top (67,28), radius 26, width 8 and angle 0.95, the centre is (93,28), the upper end
    // spans x 63 to 71 and the lower end is centred near (78,49).
    const Vec2 centre{top.x + radius, top.y};
    std::vector<Vec2> points;
    constexpr int kSteps = 8;
    for (int k = 0; k <= kSteps; ++k) {
        const float a = kPi - angle * k / kSteps;
        points.push_back({centre.x + (radius + width / 2) * std::cos(a), centre.y + (radius + width / 2) * std::sin(a)});
    }
    // Walks back along the inner edge so the 18 points form one closed outline; running forwards
    // again would make the outline cross itself. radius must exceed half the width.
    for (int k = kSteps; k >= 0; --k) {
        const float a = kPi - angle * k / kSteps;
        points.push_back({centre.x + (radius - width / 2) * std::cos(a), centre.y + (radius - width / 2) * std::sin(a)});
    }
    return Polygon(std::move(points), 0.8f);
}

void DesertEagle(Icon& i) {
    i.Mid(Stick(34, 16, 30, 11, 2));
    i.Mid(Polygon({{35, 29}, {56, 29}, {51, 60}, {31, 60}, {30, 52}}, 2.5f));
    i.Light(Subtract(Box(63, 38.5f, 10, 6.5f, 2), Box(63.5f, 37.5f, 7.6f, 4.3f, 1.5f)));
    i.Light(Stick(61, 33, 60, 39, 1.3f));
    i.Light(Polygon({{38, 28}, {110, 28}, {110, 36}, {72, 36}, {64, 33}, {38, 33}}, 1));
    i.Light(Polygon({{34, 12}, {102, 12}, {112, 16}, {112, 28}, {34, 28}}, 1.5f));
    for (float x : {40.f, 43.5f, 47.f}) i.Dark(Stick(x, 15, x + 1.5f, 25, 0.6f));
    i.Dark(Box(74, 17, 9, 1.6f, 0.8f));
    i.Dark(Box(112.5f, 21.5f, 0.8f, 2.2f));
}

void MicroUzi(Icon& i) {
    i.Mid(Stick(30, 22, 12, 24, 1.4f));
    i.Mid(Stick(30, 29, 12, 27, 1.4f));
    i.Mid(Box(11, 25.5f, 2.5f, 6, 1.2f));
    i.Light(Polygon({{53, 30}, {65, 30}, {62, 61}, {51, 61}}, 1.2f));
    // Covers the magazine down to about y 47, leaving the rest to 61 sticking out below the grip.
    i.Mid(Polygon({{50, 30}, {67, 30}, {65, 47}, {49, 47}}, 2));
    i.Light(TriggerGuard(74, 35, 7, 5));
    i.Light(Box(94, 23, 12, 3.4f, 1.2f));
    i.Mid(Box(99, 23, 3, 4.6f, 1));
    i.Light(Box(60, 23, 29, 8, 2.5f));
    i.Mid(Box(74, 13.5f, 3.5f, 2.5f, 1));
    i.Dark(Stick(40, 20, 52, 20, 0.7f));
    i.Dark(Stick(40, 26, 52, 26, 0.7f));
}

void Mp5(Icon& i) {
    i.Mid(Polygon({{34, 20}, {10, 22}, {7, 24}, {7, 38}, {10, 40}, {34, 30}}, 1.5f));
    i.Mid(Polygon({{42, 28}, {52, 28}, {48, 47}, {38, 46}}, 2));
    i.Light(TriggerGuard(56, 32.5f, 5.5f, 4));
    i.Light(CurvedMagazine({68, 28}, 40, 7.5f, 0.55f));
    i.Light(Stick(82, 17, 112, 17, 2.2f));
    i.Light(Loop(109, 14, 4, 2));
    i.Light(Stick(100, 24, 121, 24, 2));
    i.Mid(Box(120, 24, 2.5f, 3, 1));
    i.Mid(Polygon({{80, 19}, {106, 20}, {106, 29}, {80, 31}}, 2.5f));
    i.Light(Box(57, 24, 25, 6.5f, 1.8f));
    i.Mid(Dot(40, 15.5f, 3));
    i.Dark(Stick(87, 25, 101, 25, 0.7f));
}

void Ak47(Icon& i) {
    i.Mid(Polygon({{36, 22}, {8, 28}, {6, 31}, {7, 42}, {10, 43}, {36, 31}}, 1.5f));
    i.Mid(Polygon({{42, 28}, {51, 28}, {47, 46}, {38, 45}}, 2));
    i.Light(TriggerGuard(54, 32.5f, 5.5f, 4));
    i.Light(CurvedMagazine({67, 28}, 26, 8, 0.95f));
    i.Light(Stick(88, 24.5f, 121, 24.5f, 1.5f));
    i.Mid(Polygon({{110, 23}, {112, 14}, {115, 14}, {116, 23}}, 0.6f));
    i.Mid(Stick(72, 18, 100, 18, 1.9f));
    i.Mid(Box(81, 24.5f, 10, 4.5f, 2));
    i.Light(Box(56, 23, 20, 6, 1.5f));
    i.Mid(Box(72, 16.5f, 3, 2.5f, 0.8f));
}

void M4(Icon& i) {
    i.Mid(Polygon({{10, 19}, {30, 20}, {30, 28}, {12, 38}, {7, 36}, {7, 21}}, 1.5f));
    i.Light(Stick(26, 22, 40, 22, 2.4f));
    i.Mid(Polygon({{40, 28}, {49, 28}, {45, 46}, {36, 45}}, 2));
    i.Light(TriggerGuard(53, 32.5f, 5.5f, 4));
    i.Light(Polygon({{59, 28}, {68, 28}, {70, 50}, {61, 51}}, 1));
    i.Light(Stick(96, 25, 120, 25, 1.5f));
    i.Mid(Polygon({{96, 22}, {99, 10}, {102, 10}, {103, 22}}, 0.6f));
    i.Mid(Box(84, 24.5f, 13, 5, 2.5f));
    for (float x : {77.f, 82.f, 87.f, 92.f}) i.Dark(Stick(x, 22, x, 27, 0.6f));
    i.Light(Box(55, 24, 16, 6, 1.5f));
    // The hole reaches y 18.3, just past the handle's lower edge at 18, so the handle stands on
    // two legs and the receiver closes the opening from below.
    i.Light(Subtract(Box(55, 13, 13, 5, 2), Box(55, 15.5f, 9, 2.8f, 1.2f)));
}

void Tec9(Icon& i) {
    i.Mid(Polygon({{34, 27}, {48, 27}, {43, 55}, {29, 55}, {28, 50}}, 2));
    i.Light(TriggerGuard(56, 33.5f, 7, 5));
    i.Light(Polygon({{64, 28}, {74, 28}, {77, 60}, {67, 60}}, 1.2f));
    i.Mid(Box(97, 21.5f, 16, 5, 2));
    for (float x : {87.f, 93.f, 99.f, 105.f}) i.Dark(Dot(x, 21.5f, 1.6f));
    i.Light(Box(118, 21.5f, 5, 2, 0.8f));
    i.Light(Box(58, 21.5f, 24, 7, 2));
    i.Mid(Box(42, 14, 4, 2, 0.8f));
    i.Dark(Stick(46, 19, 66, 19, 0.7f));
}

void CombatShotgun(Icon& i) {
    // Three sticks that share end points form an open stock; the front ends are hidden by the
    // receiver, which starts at x 36.
    i.Mid(Stick(38, 19, 10, 21, 1.6f));
    i.Mid(Stick(38, 29, 12, 36, 1.6f));
    i.Mid(Stick(10, 21, 12, 36, 2.4f));
    i.Mid(Polygon({{40, 29}, {50, 29}, {46, 48}, {37, 47}}, 2));
    i.Light(TriggerGuard(54, 33.5f, 5.5f, 4));
    i.Light(Box(86, 28.5f, 24, 2.6f, 1.2f));
    i.Mid(Box(80, 28.5f, 12, 4.5f, 2));
    i.Light(Box(91, 20.5f, 28, 4.8f, 1.5f));
    for (float x : {72.f, 79.f, 86.f, 93.f, 100.f, 107.f}) i.Dark(Box(x, 20.5f, 2, 1.6f, 0.8f));
    i.Light(Box(50, 24, 14, 7.5f, 2));
    i.Dark(Dot(56, 27, 1.2f));
}

// Pairs a texture name with the function that queues its parts; the name serves to check the
// order, while MakeWeapons draws by index.
struct IconArt {
    std::string_view name;
    void (*draw)(Icon&);
};

constexpr IconArt kIcons[] = {
    {"gun_dildo1", PurpleToy},
    {"gun_dildo2", ShortToy},
    {"gun_vibe1", Vibrator},
    {"gun_vibe2", SilverVibrator},
    {"flowera", Flowers},
    {"gun_cane", Cane},
    {"unarmed", Fist},
    {"brassknuckle", BrassKnuckles},
    {"golfclub", GolfClub},
    {"nitestick", Nightstick},
    {"knifecur", Knife},
    {"bat", Bat},
    {"shovel", Shovel},
    {"poolcue", PoolCue},
    {"katana", Katana},
    {"chnsaw", Chainsaw},
    {"grenade", Grenade},
    {"teargas", TearGas},
    {"molotov", Molotov},
    {"colt45", Colt},
    {"silenced", Silenced},
    {"desert_eagle", DesertEagle},
    {"chromegun", PumpShotgun},
    {"sawnoff", SawnOff},
    {"shotgspa", CombatShotgun},
    {"micro_uzi", MicroUzi},
    {"mp5lng", Mp5},
    {"ak47", Ak47},
    {"m4", M4},
    {"tec9", Tec9},
    {"cuntgun", CountryRifle},
    {"sniper", Sniper},
    {"rocketla", RocketLauncher},
    {"heatseek", HeatSeeker},
    {"flame", Flamethrower},
    {"minigun", Minigun},
    {"satchel", Satchel},
    {"detonator", Detonator},
    {"spraycan", SprayCan},
    {"fire_ex", FireExtinguisher},
    {"camera", Camera},
    {"goggles", Goggles},
    {"gun_para", Parachute},
};
// Swapping two rows gives a name mismatch and a missing row gives a wrong count, and either stops
// the build. The final size test is needed because the loop would accept a list that is merely too
// short.
constexpr bool IconsInSlotOrder() {
    for (size_t i = 0; i < std::size(kIcons); ++i)
        if (kIcons[i].name != kWeaponNames[i]) return false;
    return std::size(kIcons) == kWeaponIconCount;
}
static_assert(IconsInSlotOrder());

}  // namespace

txd::Dictionary MakeWeapons() {
    // The scale maps design units to pixels: a 256 by 128 texture would give 2 on both axes. Art
    // coordinates need no change when the size does.
    const Frame frame{kWeaponSize.width, kWeaponSize.height, kWeaponSize.width / kDesignW,
                      kWeaponSize.height / kDesignH};
    txd::Dictionary d;
    for (size_t slot = 0; slot < kWeaponIconCount; ++slot) {
        // A new canvas and icon for each slot, since both accumulate what is drawn.
        Canvas canvas(frame);
        Icon icon;
        kIcons[slot].draw(icon);
        icon.Render(canvas);
        d.textures.push_back(canvas.ToTexture(std::string(kWeaponNames[slot])));
    }
    // Shown while no icon is: it must stay empty.
    d.textures.push_back(Canvas(frame).ToTexture(std::string(kDummyName)));
    // 43 icons followed by the empty texture, 44 in the order of kWeaponNames.
    return d;
}

}  // namespace artgen
