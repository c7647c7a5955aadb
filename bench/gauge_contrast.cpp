// How well the health and armour gauge reads: the shipped DLL and art through a
// short session at 1280x720, each frame drawn with the preview's copy of the
// game's ring drawing over a flat light and a flat dark map, and the pixels of
// the segments that go out between a full and a half-full vital compared.
//
//   veldrane-bench-gauge ASI DATA_FOLDER [OUT_FOLDER]
//
// For each vital and background it prints the mean relative luminance of those
// pixels lit and unlit, their contrast ratio (WCAG: (L1 + 0.05) / (L2 + 0.05)),
// the mean colour of a lit segment, and, along the radius through the middle of
// the changed arc, how many pixels the gauge's band and the black ring around it
// take. With OUT_FOLDER it also writes the frames it measured, cropped to the radar.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host_radar.h"
#include "render.h"
#include "session.h"

namespace {

constexpr int Width = 1280, Height = 720;

struct Background {
    const char* name;
    uint8_t r, g, b;
};
// A sunlit desert or city map, and a night or countryside one.
constexpr Background Backgrounds[] = {{"light", 222, 214, 192}, {"dark", 28, 36, 30}};

double Linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double Luminance(const uint8_t* p) { return 0.2126 * Linear(p[0]) + 0.7152 * Linear(p[1]) + 0.0722 * Linear(p[2]); }

double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

preview::Image Render(const session::Moment& moment, const Background& bg, bool plugin = true) {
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

double Difference(const preview::Image& a, const preview::Image& b, size_t i) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]);
    return d;
}

// The pixels of one half of the radar (left: health, right: armour), within `reach` of its
// centre, that change most between the full and the half-full frame: the inside of the
// segments that went out. `bare` is the half-full frame without the plug-in's own drawing.
Measure Compare(const preview::Image& full, const preview::Image& half, const preview::Image& bare, bool right,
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

void WriteCrop(const preview::Image& image, const std::string& path, int centreX, int centreY) {
    const int half = 150;
    preview::Image crop{2 * half, 2 * half, {}};
    for (int y = centreY - half; y < centreY + half; ++y)
        for (int x = centreX - half; x < centreX + half; ++x) {
            const int cx = std::clamp(x, 0, Width - 1), cy = std::clamp(y, 0, Height - 1);
            const uint8_t* p = &image.rgba[(static_cast<size_t>(cy) * Width + cx) * 4];
            crop.rgba.insert(crop.rgba.end(), p, p + 4);
        }
    std::string error;
    if (!preview::SavePng(path, crop, error)) std::fprintf(stderr, "%s\n", error.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: veldrane-bench-gauge ASI DATA_FOLDER [OUT_FOLDER]\n");
        return 2;
    }
    session::Options options;
    options.asiPath = argv[1];
    options.dataFolder = argv[2];
    options.width = Width;
    options.height = Height;
    // Past the ring worker's 5 s start and the damage flash of the drop to half.
    options.script =
        "maxima 100 100\nplayer on\nhealth 100\narmour 100\nwait 7000\nframe full\n"
        "health 50\narmour 50\nwait 3000\nframe half\n";
    const session::Result result = session::Run(options);
    if (!result.error.empty()) {
        std::fprintf(stderr, "the session failed: %s\n", result.error.c_str());
        return 1;
    }
    const session::Moment* full = result.Find("full");
    const session::Moment* half = result.Find("half");
    if (full == nullptr || half == nullptr) return 1;

    // The radar's centre from the layout the plug-in patched: the map's box.
    const sim::DrawRecord radar = preview::HostRadar(*full, Width, Height);
    const sim::SpriteDraw& map = radar.sprites.at(0);
    const int centreX = static_cast<int>(std::lround((map.left + map.right) / 2));
    const int centreY = static_cast<int>(std::lround((map.top + map.bottom) / 2));
    // Past the quarters' boxes and the black ring, short of the screen's middle.
    const int reach = static_cast<int>(std::lround(std::max(map.right - map.left, map.bottom - map.top) * 0.75));

    std::printf("%-7s %-6s %8s %8s %9s %16s %6s %5s %6s\n", "vital", "map", "lit L", "unlit L", "contrast",
                "lit colour", "pixels", "band", "ring");
    for (const Background& bg : Backgrounds) {
        const preview::Image a = Render(*full, bg), b = Render(*half, bg), bare = Render(*half, bg, false);
        if (argc == 4) {
            WriteCrop(a, std::string(argv[3]) + "/gauge-" + bg.name + "-full.png", centreX, centreY);
            WriteCrop(b, std::string(argv[3]) + "/gauge-" + bg.name + "-half.png", centreX, centreY);
        }
        for (const bool right : {false, true}) {
            const Measure m = Compare(a, b, bare, right, centreX, centreY, reach);
            std::printf("%-7s %-6s %8.3f %8.3f %8.2f:1 %5.0f %4.0f %4.0f %6d %4dpx %4dpx\n", right ? "armour" : "health",
                        bg.name, m.lit, m.unlit, Contrast(m.lit, m.unlit), m.colour[0], m.colour[1], m.colour[2],
                        m.pixels, m.bandWidth, m.ringWidth);
        }
    }
    return 0;
}
