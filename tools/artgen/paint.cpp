/*
 * Turns shapes, held as distance functions with a bounding box, into anti-aliased pixels. Shape
 * constructors capture their parameters in closures and the combining ones nest closures, so no
 * distance is computed until something is drawn. Both ways of drawing a shape go through
 * Rasterize, which walks the pixels near its bounds and hands coverage either straight to Blend or
 * to a Mask, whose stored coverage is painted later in one pass. The canvas keeps premultiplied
 * floats while blending, and ToTexture divides the alpha out again and rounds to bytes.
 */
#include "paint.h"

#include <cmath>
#include <utility>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265358979f;

Bounds Around(Vec2 c, float rx, float ry) { return {c.x - rx, c.y - ry, c.x + rx, c.y + ry}; }

Bounds Join(Bounds a, Bounds b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Bounds Inflate(Bounds b, float by) { return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by}; }

// Projects p onto the segment and clamps to its ends; a zero-length segment falls back to the
// distance to a. From (0,0) to (10,0), p (13,4) gives 1.3, clamped to 1, so the distance is that
// to b, 5.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 pa = p - a, ba = b - a;
    const float len2 = Dot(ba, ba);
    const float h = len2 > 0 ? std::clamp(Dot(pa, ba) / len2, 0.f, 1.f) : 0.f;
    return Length(pa - ba * h);
}

// Pixels of `clip` that design-space bounds `b` can touch.
PixelWindow Pixels(const Frame& f, Bounds b, PixelWindow clip) {
    PixelWindow r;
    // The extra pixel makes room for the soft rim, which reaches half an edge pixel beyond the
    // bounds. Bounds well outside the clip leave x1 <= x0, and the loops in Rasterize then run
    // zero times.
    r.x0 = std::max(clip.x0, static_cast<int>(std::floor(b.x0 * f.sx)) - 1);
    r.y0 = std::max(clip.y0, static_cast<int>(std::floor(b.y0 * f.sy)) - 1);
    r.x1 = std::min(clip.x1, static_cast<int>(std::ceil(b.x1 * f.sx)) + 1);
    r.y1 = std::min(clip.y1, static_cast<int>(std::ceil(b.y1 * f.sy)) + 1);
    return r;
}

Vec2 DesignPoint(const Frame& f, int x, int y) { return {(x + 0.5f) / f.sx, (y + 0.5f) / f.sy}; }

// A leaf goes through the edge ramp; a union multiplies what each part misses, recursing into
// nested unions. Two parts that each half cover a pixel give 1 - 0.5 * 0.5 = 0.75, where the
// merged distance would give 0.5.
float CoverageAt(const Shape& s, Vec2 p, float grow, float scale) {
    if (s.members.empty()) return EdgeCoverage((s.distance(p) - grow) * scale);
    float missed = 1;
    for (const Shape& m : s.members) missed *= 1 - CoverageAt(m, p, grow, scale);
    return 1 - missed;
}

// Calls fn(x, y, coverage) for every pixel the shape (grown by `grow`) touches.
//
// Works in tiles: one distance at a tile's centre settles the whole tile when the edge is
// farther away than the tile reaches, since the fields never overstate the distance to an
// edge (the outside distance of Intersect, Subtract and Ellipse is a lower bound, and so is the
// inside depth of Union). Under emulated floating point that is most of the run time saved.
template <typename Fn>
void Rasterize(const Frame& f, PixelWindow clip, const Shape& s, float grow, Fn&& fn) {
    constexpr int kTile = 4;
    const PixelWindow r = Pixels(f, Inflate(s.bounds, grow), clip);
    const float scale = f.EdgeScale();
    // Farthest a pixel centre of a tile lies from the tile's centre, in edge pixels.
    const float reach =
        std::sqrt(std::pow((kTile - 1) / 2.f / f.sx, 2.f) + std::pow((kTile - 1) / 2.f / f.sy, 2.f)) * scale;
    for (int ty = r.y0; ty < r.y1; ty += kTile) {
        for (int tx = r.x0; tx < r.x1; tx += kTile) {
            const int x1 = std::min(tx + kTile, r.x1), y1 = std::min(ty + kTile, r.y1);
            // Mean of the tile's pixel centres. Tiles cut short by the window are smaller, so the
            // full tile's reach still holds for them.
            const Vec2 centre{(tx + x1) / 2.f / f.sx, (ty + y1) / 2.f / f.sy};
            const float d = (s.distance(centre) - grow) * scale;
            // At a scale of 1 reach is about 2.12, so a tile is dropped from d = 2.62 up and
            // filled solid from -2.62 down; the half is the width of the ramp on each side of the
            // edge.
            if (d - reach >= 0.5f) continue;
            const bool inside = d + reach <= -0.5f;
            for (int y = ty; y < y1; ++y) {
                for (int x = tx; x < x1; ++x) {
                    const float c = inside ? 1.f : CoverageAt(s, DesignPoint(f, x, y), grow, scale);
                    if (c > 0) fn(x, y, c);
                }
            }
        }
    }
}

}  // namespace

Paint Solid(Colour c) {
    return [c](Vec2) { return c; };
}

Paint VerticalGradient(float y0, Colour top, float y1, Colour bottom) {
    return [=](Vec2 p) { return Mix(top, bottom, std::clamp((p.y - y0) / (y1 - y0), 0.f, 1.f)); };
}

Shape Circle(Vec2 centre, float radius) {
    return {[=](Vec2 p) { return Length(p - centre) - radius; }, Around(centre, radius, radius), {}};
}

Shape Ellipse(Vec2 centre, float rx, float ry) {
    // Distance on the unit circle, rescaled by the smaller radius: exact on the axes and close
    // enough elsewhere for ellipses that are not very flat.
    const float k = std::min(rx, ry);
    // With rx 15 and ry 18, a point 18 out along x gives (1.2 - 1) * 15 = 3, the true gap; 21.6
    // out along y also gives 3 where the gap is 3.6. Both radii must be non-zero.
    return {[=](Vec2 p) {
                const Vec2 q{(p.x - centre.x) / rx, (p.y - centre.y) / ry};
                return (Length(q) - 1) * k;
            },
            Around(centre, rx, ry),
            {}};
}

Shape Capsule(Vec2 a, Vec2 b, float radius) {
    return {[=](Vec2 p) { return SegmentDistance(p, a, b) - radius; },
            Inflate(Join({a.x, a.y, a.x, a.y}, {b.x, b.y, b.x, b.y}), radius),
            {}};
}

Shape TaperedCapsule(Vec2 a, float ra, Vec2 b, float rb) {
    // Exact distance to the hull of two circles (a cone with round ends).
    const Vec2 ba = b - a;
    // l2 and a2 must be positive: the centres differ and neither circle holds the other.
    const float l2 = Dot(ba, ba);
    const float rr = ra - rb;
    const float a2 = l2 - rr * rr;
    const float il2 = 1.f / l2;
    auto distance = [=](Vec2 p) {
        const Vec2 pa = p - a;
        const float y = Dot(pa, ba);
        const float z = y - l2;
        const Vec2 w = pa * l2 - ba * y;
        // x2, y2 and z2 are squared distances across the axis, along it from a, and along it from
        // b, all multiplied by l2 squared; il2 removes the factor after the root.
        const float x2 = Dot(w, w);
        const float y2 = y * y * l2;
        const float z2 = z * z * l2;
        // Signed squares compare the point's slope with the tangent's, choosing b's cap, a's cap
        // or the slanted side. For a (0,0) with radius 8 and b (10,0) with radius 2, the point
        // (8,10) falls on the side: 10 * 0.8 + 8 * 0.6 - 8 = 4.8.
        const float k = (rr > 0 ? 1.f : rr < 0 ? -1.f : 0.f) * rr * rr * x2;
        if ((z > 0 ? 1.f : -1.f) * a2 * z2 > k) return std::sqrt(x2 + z2) * il2 - rb;
        if ((y > 0 ? 1.f : -1.f) * a2 * y2 < k) return std::sqrt(x2 + y2) * il2 - ra;
        return (std::sqrt(x2 * a2 * il2) + y * rr) * il2 - ra;
    };
    return {distance, Join(Around(a, ra, ra), Around(b, rb, rb)), {}};
}

Shape RoundRect(Vec2 centre, Vec2 half, float radius, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    auto distance = [=](Vec2 p) {
        const Vec2 d = p - centre;
        const Vec2 local{std::fabs(d.x * c + d.y * s), std::fabs(-d.x * s + d.y * c)};
        // half already includes the radius. For half (22,13) and radius 5, the local point (20,12)
        // gives q (3,4), and 5 - 5 = 0 puts it on the rounded corner.
        const Vec2 q{local.x - half.x + radius, local.y - half.y + radius};
        const Vec2 outside{std::max(q.x, 0.f), std::max(q.y, 0.f)};
        return Length(outside) + std::min(std::max(q.x, q.y), 0.f) - radius;
    };
    const float ex = std::fabs(half.x * c) + std::fabs(half.y * s);
    const float ey = std::fabs(half.x * s) + std::fabs(half.y * c);
    return {distance, Around(centre, ex, ey), {}};
}

Shape Polygon(std::vector<Vec2> points, float rounding) {
    // Needs at least one point.
    Bounds b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (Vec2 p : points) b = Join(b, {p.x, p.y, p.x, p.y});
    auto distance = [pts = std::move(points), rounding](Vec2 p) {
        float d2 = Dot(p - pts[0], p - pts[0]);
        float sign = 1;
        const size_t n = pts.size();
        for (size_t i = 0, j = n - 1; i < n; j = i, ++i) {
            const Vec2 e = pts[j] - pts[i], w = p - pts[i];
            const Vec2 bv = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.f, 1.f);
            d2 = std::min(d2, Dot(bv, bv));
            // Each edge crossed by a horizontal line from p flips the sign, so winding order does
            // not matter. The half-open test on y counts a shared corner once.
            const bool c1 = p.y >= pts[i].y, c2 = p.y < pts[j].y, c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
        }
        return sign * std::sqrt(d2) - rounding;
    };
    return {distance, Inflate(b, rounding), {}};
}

Shape Star(Vec2 centre, float outer, float inner, float rounding) {
    std::vector<Vec2> pts;
    for (int i = 0; i < 10; ++i) {
        const float angle = -kPi / 2 + i * kPi / 5;
        const float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    return Polygon(std::move(pts), rounding);
}

Shape Arc(Vec2 centre, float radius, float from, float to, float halfWidth) {
    const Vec2 a{centre.x + radius * std::cos(from), centre.y + radius * std::sin(from)};
    const Vec2 b{centre.x + radius * std::cos(to), centre.y + radius * std::sin(to)};
    const float mid = (from + to) / 2, span = (to - from) / 2;
    auto distance = [=](Vec2 p) {
        const Vec2 d = p - centre;
        float off = std::atan2(d.y, d.x) - mid;
        // Wraps into -pi..pi. For an arc from pi to 2 pi, mid is 1.5 pi; a point straight up has
        // atan2 -pi / 2, and the difference of -2 pi becomes 0, inside the span.
        off = std::remainder(off, 2 * kPi);
        if (std::fabs(off) <= span) return std::fabs(Length(d) - radius) - halfWidth;
        return std::min(Length(p - a), Length(p - b)) - halfWidth;
    };
    return {distance, Around(centre, radius + halfWidth, radius + halfWidth), {}};
}

Shape Union(const std::vector<Shape>& parts) {
    // Needs at least one part. The parts are kept twice: in the closure for the tile test and as
    // members for CoverageAt.
    Bounds b = parts[0].bounds;
    for (const Shape& s : parts) b = Join(b, s.bounds);
    return {[parts](Vec2 p) {
                float d = parts[0].distance(p);
                for (size_t i = 1; i < parts.size(); ++i) d = std::min(d, parts[i].distance(p));
                return d;
            },
            b, parts};
}

// The explicit vector picks the other overload; passing the list itself would call this one again.
Shape Union(std::initializer_list<Shape> parts) { return Union(std::vector<Shape>(parts)); }

Shape Subtract(Shape from, Shape cut) {
    const Bounds b = from.bounds;
    return {
        [from = std::move(from), cut = std::move(cut)](Vec2 p) { return std::max(from.distance(p), -cut.distance(p)); },
        b,
        {}};
}

Shape Intersect(Shape a, Shape b) {
    const Bounds box{std::max(a.bounds.x0, b.bounds.x0), std::max(a.bounds.y0, b.bounds.y0),
                     std::min(a.bounds.x1, b.bounds.x1), std::min(a.bounds.y1, b.bounds.y1)};
    return {[a = std::move(a), b = std::move(b)](Vec2 p) { return std::max(a.distance(p), b.distance(p)); }, box, {}};
}

Shape Grow(Shape s, float by) {
    const Bounds b = Inflate(s.bounds, by);
    // Members stay empty, so coverage comes from the merged distance, unlike a fill's grow, which
    // reaches each part.
    return {[s = std::move(s), by](Vec2 p) { return s.distance(p) - by; }, b, {}};
}

Mask::Mask(Frame frame, PixelWindow window) : frame_(frame) {
    window_ = {std::max(window.x0, 0), std::max(window.y0, 0), std::min(window.x1, frame.width),
               std::min(window.y1, frame.height)};
    // A window beyond the frame would have a negative size: x0 140 in a frame 128 wide gives x1
    // 128, raised here to 140 so the mask is empty.
    window_.x1 = std::max(window_.x1, window_.x0);
    window_.y1 = std::max(window_.y1, window_.y0);
    v_.assign(static_cast<size_t>(window_.x1 - window_.x0) * (window_.y1 - window_.y0), 0.f);
}

void Mask::Add(const Shape& s, float grow) {
    Rasterize(frame_, window_, s, grow, [this](int x, int y, float c) { At(x, y) = std::max(At(x, y), c); });
}

Canvas::Canvas(Frame frame) : frame_(frame), px_(static_cast<size_t>(frame.width) * frame.height * 4, 0.f) {}

void Canvas::Clear(Colour c) {
    for (size_t i = 0; i < px_.size(); i += 4) {
        px_[i] = c.r * c.a;
        px_[i + 1] = c.g * c.a;
        px_[i + 2] = c.b * c.a;
        px_[i + 3] = c.a;
    }
}

void Canvas::Blend(int x, int y, Colour c, float coverage) {
    const float a = c.a * coverage;
    if (a <= 0) return;
    float* p = &px_[(static_cast<size_t>(y) * frame_.width + x) * 4];
    p[0] = c.r * a + p[0] * (1 - a);
    p[1] = c.g * a + p[1] * (1 - a);
    p[2] = c.b * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
}

void Canvas::Fill(const Shape& s, const Paint& paint, float grow) {
    Rasterize(frame_, {0, 0, frame_.width, frame_.height}, s, grow,
              [&](int x, int y, float c) { Blend(x, y, paint(DesignPoint(frame_, x, y)), c); });
}

// The mask must use this canvas's frame, since its pixel coordinates index the canvas directly.
void Canvas::Fill(const Mask& m, const Paint& paint) {
    const PixelWindow& w = m.window();
    for (int y = w.y0; y < w.y1; ++y)
        for (int x = w.x0; x < w.x1; ++x)
            if (const float c = m.At(x, y); c > 0) Blend(x, y, paint(DesignPoint(frame_, x, y)), c);
}

Colour Canvas::At(int x, int y) const {
    const float* p = &px_[(static_cast<size_t>(y) * frame_.width + x) * 4];
    if (p[3] <= 0) return {};
    return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]};
}

txd::Texture Canvas::ToTexture(const std::string& name) const {
    txd::Texture t;
    t.name = name;
    t.width = static_cast<uint16_t>(frame_.width);
    t.height = static_cast<uint16_t>(frame_.height);
    t.rgba.resize(px_.size());
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.f, 1.f) * 255 + 0.5f); };
    for (int y = 0; y < frame_.height; ++y) {
        for (int x = 0; x < frame_.width; ++x) {
            const Colour c = At(x, y);
            uint8_t* o = &t.rgba[(static_cast<size_t>(y) * frame_.width + x) * 4];
            const uint8_t alpha = byte(c.a);
            // Fully transparent texels keep black, so nothing stray bleeds in under filtering.
            if (alpha == 0) continue;
            o[0] = byte(c.r);
            o[1] = byte(c.g);
            o[2] = byte(c.b);
            o[3] = alpha;
        }
    }
    return t;
}

}  // namespace artgen
