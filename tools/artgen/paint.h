// Anti-aliased drawing for the generated art: shapes are signed distance fields (negative
// inside), a pixel's coverage is taken from the distance at its centre over a one-pixel ramp.
// Coordinates are design units mapped to pixels by a frame's scale, so art can be drawn once
// and rendered at another texture size, or pre-squeezed for a box of another aspect.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "txd.h"

namespace artgen {

struct Vec2 {
    float x = 0, y = 0;
};
inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

// Straight (not premultiplied) colour, channels 0..1.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
};
inline Colour Rgb(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
inline Colour Mix(Colour p, Colour q, float t) {
    return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// A colour per design-space point.
using Paint = std::function<Colour(Vec2)>;
Paint Solid(Colour c);
Paint VerticalGradient(float y0, Colour top, float y1, Colour bottom);

struct Bounds {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Distance in design units, negative inside; `bounds` encloses every point inside.
struct Shape {
    std::function<float(Vec2)> distance;
    Bounds bounds;
    // For a union, its parts: coverage is then combined from theirs, which keeps a pixel inside
    // the union solid where it lies near the edges of several overlapping parts.
    std::vector<Shape> members;
};

Shape Circle(Vec2 centre, float radius);
Shape Ellipse(Vec2 centre, float rx, float ry);  // approximate distance, fine for shading edges
Shape Capsule(Vec2 a, Vec2 b, float radius);
Shape TaperedCapsule(Vec2 a, float ra, Vec2 b, float rb);
Shape RoundRect(Vec2 centre, Vec2 half, float radius, float angle = 0);
Shape Polygon(std::vector<Vec2> points, float rounding = 0);
Shape Star(Vec2 centre, float outer, float inner, float rounding = 0);
// Band of a circle between two angles (radians, y down: 0 = 3 o'clock, pi/2 = 6 o'clock).
Shape Arc(Vec2 centre, float radius, float from, float to, float halfWidth);
Shape Union(std::initializer_list<Shape> parts);
Shape Union(const std::vector<Shape>& parts);
Shape Subtract(Shape from, Shape cut);
Shape Intersect(Shape a, Shape b);
Shape Grow(Shape s, float by);

// Pixel size and how design units map onto it.
struct Frame {
    int width = 0, height = 0;
    float sx = 1, sy = 1;  // pixels per design unit

    // Pixels per design unit for anti-aliasing: the finer axis, so edges are never aliased.
    float EdgeScale() const { return std::min(sx, sy); }
};

// Pixels [x0, x1) x [y0, y1).
struct PixelWindow {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Coverage per pixel, 0..1, over a window of a frame (all of it unless told); outside the
// window coverage is 0 and writes are dropped.
class Mask {
public:
    explicit Mask(Frame frame) : Mask(frame, {0, 0, frame.width, frame.height}) {}
    Mask(Frame frame, PixelWindow window);
    const Frame& frame() const { return frame_; }
    const PixelWindow& window() const { return window_; }
    bool Contains(int x, int y) const { return x >= window_.x0 && y >= window_.y0 && x < window_.x1 && y < window_.y1; }
    float At(int x, int y) const { return v_[Index(x, y)]; }
    float& At(int x, int y) { return v_[Index(x, y)]; }
    // Adds a shape (union: the larger coverage wins), optionally grown by `grow` design units.
    void Add(const Shape& s, float grow = 0);

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y - window_.y0) * (window_.x1 - window_.x0) + (x - window_.x0);
    }
    Frame frame_;
    PixelWindow window_;
    std::vector<float> v_;
};

// Premultiplied pixels, composited source-over.
class Canvas {
public:
    explicit Canvas(Frame frame);
    Canvas(int width, int height) : Canvas(Frame{width, height, 1, 1}) {}
    const Frame& frame() const { return frame_; }
    int Width() const { return frame_.width; }
    int Height() const { return frame_.height; }

    void Clear(Colour c);
    void Blend(int x, int y, Colour c, float coverage);
    void Fill(const Shape& s, const Paint& paint, float grow = 0);
    void Fill(const Shape& s, Colour c, float grow = 0) { Fill(s, Solid(c), grow); }
    void Fill(const Mask& m, const Paint& paint);
    void Fill(const Mask& m, Colour c) { Fill(m, Solid(c)); }
    Colour At(int x, int y) const;  // straight colour

    txd::Texture ToTexture(const std::string& name) const;

private:
    Frame frame_;
    std::vector<float> px_;  // r, g, b, a premultiplied
};

// A single-pixel ramp around the edge, centred on it.
inline float EdgeCoverage(float pixelDistance) { return std::clamp(0.5f - pixelDistance, 0.f, 1.f); }

}  // namespace artgen
