// How well the health and armour gauge reads: the shipped DLL and art through a
// short session at 1280x720, each frame drawn with the preview's copy of the
// game's ring drawing over a flat light and a flat dark map, and the pixels of
// the segments that go out between a full and a half-full vital compared.
//
//   veldrane-bench-gauge ASI DATA_FOLDER [OUT_FOLDER]
//
// For each vital and background it prints the mean relative luminance of those
// pixels lit and unlit, their contrast ratio (WCAG: (L1 + 0.05) / (L2 + 0.05)),
// the mean colour of a lit segment, and, along the radius through one of those
// segments, how many pixels the gauge's band and the black ring around it take.
// With OUT_FOLDER it also writes the frames it measured, cropped to the radar.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "gauge_measure.h"

namespace {

void WriteCrop(const preview::Image& image, const std::string& path, int centreX, int centreY) {
    const int half = 150;
    preview::Image crop{2 * half, 2 * half, {}};
    for (int y = centreY - half; y < centreY + half; ++y)
        for (int x = centreX - half; x < centreX + half; ++x) {
            const int cx = std::clamp(x, 0, gauge::Width - 1), cy = std::clamp(y, 0, gauge::Height - 1);
            const uint8_t* p = &image.rgba[(static_cast<size_t>(cy) * gauge::Width + cx) * 4];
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
    session::Result result;
    if (const std::string error = gauge::Session(argv[1], argv[2], result); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::vector<std::pair<preview::Image, preview::Image>> frames;
    const std::vector<gauge::Result> results = gauge::MeasureAll(result, &frames);
    const gauge::Radar radar = gauge::Locate(*result.Find("full"));
    std::printf("%-7s %-6s %8s %8s %9s %16s %6s %5s %6s\n", "vital", "map", "lit L", "unlit L", "contrast",
                "lit colour", "pixels", "band", "ring");
    for (const gauge::Result& r : results) {
        const gauge::Measure& m = r.measure;
        std::printf("%-7s %-6s %8.3f %8.3f %8.2f:1 %5.0f %4.0f %4.0f %6d %4dpx %4dpx\n", r.vital, r.map->name, m.lit,
                    m.unlit, gauge::Contrast(m.lit, m.unlit), m.colour[0], m.colour[1], m.colour[2], m.pixels,
                    m.bandWidth, m.ringWidth);
    }
    if (argc == 4) {
        for (size_t i = 0; i < frames.size(); ++i) {
            const std::string name = std::string(argv[3]) + "/gauge-" + gauge::Backgrounds[i].name;
            WriteCrop(frames[i].first, name + "-full.png", radar.centreX, radar.centreY);
            WriteCrop(frames[i].second, name + "-half.png", radar.centreX, radar.centreY);
        }
    }
    return 0;
}
