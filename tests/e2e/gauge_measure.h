// The gauge's contrast as a player sees it: the shipped DLL and art through a
// short session (health and armour full, then at half), each frame drawn as the
// preview draws it over a flat light and a flat dark map, and the pixels of the
// segments that went out compared lit and unlit. Used by the benchmark that
// records the figures and by the test that holds a floor under them.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host_radar.h"
#include "render.h"
#include "session.h"

namespace gauge {


constexpr int Width = 1280, Height = 720;

struct Background {
    const char* name;
    uint8_t r, g, b;
};
// A sunlit desert or city map, and a night or countryside one.
constexpr Background Backgrounds[] = {{"light", 222, 214, 192}, {"dark", 28, 36, 30}};

inline double Linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double Luminance(const uint8_t* p) { return 0.2126 * Linear(p[0]) + 0.7152 * Linear(p[1]) + 0.0722 * Linear(p[2]); }

inline double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

inline preview::Image Render(const session::Moment& moment, const Background& bg, bool plugin = true) {
    preview::Image image{Width, Height, {}};
    image.rgba.reserve(static_cast<size_t>(Width) * Height * 4);
    for (int i = 0; i < Width * Height; ++i) image.rgba.insert(image.rgba.end(), {bg.r, bg.g, bg.b, 255});
    static sim::TexturePixels map;
    map = {"", "flat map", 4, 4, {}};
    for (int i = 0; i < 16; ++i) map.rgba.insert(map.rgba.end(), {bg.r, bg.g, bg.b, 255});
    preview::DrawRecord(image, preview::HostRadar(moment, Width, Height), "", [](uint32_t handle) {
        return handle == preview::RadarMapHandle ? &map : sim::TextureForHandle(handle);
    });
    if (plugin) preview::DrawRecord(image, moment.frame.draws, "");
    return image;
}

struct Measure {
    double lit = 0, unlit = 0;  // mean relative luminance
    double colour[3] = {0, 0, 0};
    int pixels = 0;
    int bandWidth = 0, ringWidth = 0;
};

inline double Difference(const preview::Image& a, const preview::Image& b, size_t i) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]);
    return d;
}

// The pixels of one half of the radar (left: health, right: armour), within `reach` of its
// centre, that change most between the full and the half-full frame: the inside of the
// segments that went out. `bare` is the half-full frame without the plug-in's own drawing.
inline Measure Compare(const preview::Image& full, const preview::Image& half, const preview::Image& bare, bool right,
                int centreX, int centreY, int reach) {
    std::vector<double> change(static_cast<size_t>(Width) * Height, 0);
    double most = 0;
    for (int y = std::max(0, centreY - reach); y < std::min(Height, centreY + reach); ++y)
        for (int x = right ? centreX : std::max(0, centreX - reach); x < (right ? std::min(Width, centreX + reach) : centreX);
             ++x) {
            const size_t i = static_cast<size_t>(y) * Width + x;
            const double d = Difference(full, half, i);
            change[i] = d;
            most = std::max(most, d);
        }
    Measure m;
    double sumX = 0, sumY = 0;
    for (size_t i = 0; i < change.size(); ++i) {
        if (most == 0 || change[i] < 0.6 * most) continue;
        m.lit += Luminance(&full.rgba[i * 4]);
        m.unlit += Luminance(&half.rgba[i * 4]);
        for (int c = 0; c < 3; ++c) m.colour[c] += full.rgba[i * 4 + c];
        sumX += static_cast<double>(i % Width);
        sumY += static_cast<double>(i / Width);
        ++m.pixels;
    }
    if (m.pixels == 0) return m;
    m.lit /= m.pixels;
    m.unlit /= m.pixels;
    for (double& c : m.colour) c /= m.pixels;

    // Along a radius through the middle of a segment next to the changed arc's middle (which is
    // a gap between two), outwards from the centre: the band is where the two frames differ,
    // the ring where the plug-in's drawing changes the picture beyond the band.
    const double middle = std::atan2(sumY / m.pixels - centreY, sumX / m.pixels - centreX);
    const double angle = middle + 3.14159265358979 / 40;
    bool inBand = false;
    for (int t = 0; t < reach; ++t) {
        const int x = static_cast<int>(std::lround(centreX + std::cos(angle) * t));
        const int y = static_cast<int>(std::lround(centreY + std::sin(angle) * t));
        if (x < 0 || y < 0 || x >= Width || y >= Height) break;
        const size_t i = static_cast<size_t>(y) * Width + x;
        if (change[i] >= 0.25 * most) {
            inBand = true;
            ++m.bandWidth;
        } else if (inBand && Difference(half, bare, i) >= 30) {
            ++m.ringWidth;
        }
    }
    return m;
}

struct Result {
    const char* vital;       // "health" or "armour"
    const Background* map;
    Measure measure;
};

// The radar's centre from the layout the plug-in patched (the map's box), and how far from it
// to look: past the quarters' boxes and the black ring, short of the screen's middle.
struct Radar {
    int centreX = 0, centreY = 0, reach = 0;
};

inline Radar Locate(const session::Moment& moment) {
    const sim::DrawRecord radar = preview::HostRadar(moment, Width, Height);
    const sim::SpriteDraw& map = radar.sprites.at(0);
    Radar r;
    r.centreX = static_cast<int>(std::lround((map.left + map.right) / 2));
    r.centreY = static_cast<int>(std::lround((map.top + map.bottom) / 2));
    r.reach = static_cast<int>(std::lround(std::max(map.right - map.left, map.bottom - map.top) * 0.75));
    return r;
}

// Runs the session; "" and the frames it took, or what went wrong.
inline std::string Session(const std::string& asi, const std::string& data, session::Result& result) {
    session::Options options;
    options.asiPath = asi;
    options.dataFolder = data;
    options.width = Width;
    options.height = Height;
    // Past the ring worker's 5 s start and the damage flash of the drop to half.
    options.script =
        "maxima 100 100\nplayer on\nhealth 100\narmour 100\nwait 7000\nframe full\n"
        "health 50\narmour 50\nwait 3000\nframe half\n";
    result = session::Run(options);
    if (!result.error.empty()) return "the session failed: " + result.error;
    if (result.Find("full") == nullptr || result.Find("half") == nullptr) return "the session took no frames";
    return "";
}

// Each vital over each map. `frames`, when given, receives the full and half frame per map.
inline std::vector<Result> MeasureAll(const session::Result& result,
                                   std::vector<std::pair<preview::Image, preview::Image>>* frames = nullptr) {
    const session::Moment& full = *result.Find("full");
    const session::Moment& half = *result.Find("half");
    const Radar radar = Locate(full);
    std::vector<Result> out;
    for (const Background& bg : Backgrounds) {
        const preview::Image a = Render(full, bg), b = Render(half, bg), bare = Render(half, bg, false);
        for (const bool right : {false, true}) {
            out.push_back({right ? "armour" : "health", &bg,
                           Compare(a, b, bare, right, radar.centreX, radar.centreY, radar.reach)});
        }
        if (frames != nullptr) frames->emplace_back(a, b);
    }
    return out;
}

}  // namespace gauge
