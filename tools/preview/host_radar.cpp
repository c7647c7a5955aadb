#include "host_radar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sim/host_state.h"

namespace preview {

sim::TexturePixels RadarMapPixels() {
    constexpr int Size = 64;
    std::vector<uint8_t> rgba(Size * Size * 4, 0);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const float dx = (x + 0.5f) / Size - 0.5f, dy = (y + 0.5f) / Size - 0.5f;
            const float edge = (0.5f - std::sqrt(dx * dx + dy * dy)) * Size;  // pixels inside the rim
            const float cover = edge >= 1.0f ? 1.0f : (edge <= 0.0f ? 0.0f : edge);
            uint8_t* p = &rgba[(y * Size + x) * 4];
            p[0] = 40, p[1] = 60, p[2] = 45, p[3] = static_cast<uint8_t>(200 * cover);
        }
    }
    return {"", "radar map", Size, Size, rgba};
}

sim::TexturePixels RingPlanePixels() {
    constexpr int Size = 64;
    std::vector<uint8_t> rgba(Size * Size * 4, 0);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            const float dx = (x + 0.5f) / Size - 0.5f, dy = (y + 0.5f) / Size - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            // A thin ring near the edge, and a tick inwards at 12, 3, 6 and 9 o'clock.
            const bool ring = r > 0.465f && r < 0.485f;
            const bool tick = r > 0.40f && r <= 0.465f && (std::fabs(dx) < 0.015f || std::fabs(dy) < 0.015f);
            uint8_t* p = &rgba[(y * Size + x) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = ring || tick ? 255 : 0;
        }
    }
    return {"", "ring plane", Size, Size, rgba};
}

const sim::TexturePixels* HostRadarPixels(uint32_t handle) {
    static const sim::TexturePixels map = RadarMapPixels();
    static const sim::TexturePixels plane = RingPlanePixels();
    static const sim::TexturePixels plain = {"", "plain", 1, 1, {255, 255, 255, 255}};
    if (handle == RadarMapHandle) return &map;
    if (handle == RingPlaneHandle) return &plane;
    if (handle == PlainHandle) return &plain;
    return sim::TextureForHandle(handle);
}

namespace {

// The float a layout operand points at: a cell of the plug-in's, or the game's
// own constant where a key was missing and the site kept the game's bytes.
float LayoutFloat(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    if (cell >= sim::HostImageStart && cell + 4 <= sim::HostImageEnd) return sim::HostGet<float>(cell);
    return sim::OperandFloat(site);
}

sim::DrawRecord HostRadarGeometry(const session::Moment& moment, int width, int height, bool aircraft,
                                  float altitude, std::vector<const char*>* parts);

}  // namespace

sim::DrawRecord HostRadar(const session::Moment& moment, int width, int height, bool aircraft, float altitude,
                          std::vector<const char*>* parts) {
    // The game draws its radar on Direct3D's thread: each step of the geometry
    // rounds to a single, as in the page's WebAssembly. At the preview's own 53
    // or 64 bits a sum can put an edge on the other side of a pixel's centre
    // (the altimeter's bar at 589.49999 rows, not the game's 589.50006).
    const sim::DrawThreadPrecision precision;
    return HostRadarGeometry(moment, width, height, aircraft, altitude, parts);
}

namespace {

// What the game itself draws from the layout the plug-in patched, placed,
// mirrored and tinted as the game's radar code does it; docs/host-facts.md has
// the game's code behind each box. Not inlined into HostRadar, so that none of
// it is computed before the precision is set.
__attribute__((noinline)) sim::DrawRecord HostRadarGeometry(const session::Moment& moment, int width, int height,
                                                            bool aircraft, float altitude,
                                                            std::vector<const char*>* parts) {
    auto named = [parts](const char* part) {
        if (parts != nullptr) parts->push_back(part);
    };
    // The game loads its factors through operands of their own, which another
    // plug-in (a widescreen fix) may point elsewhere: each element below reads
    // them through the operands of its own code.
    auto through = [](uint32_t site) {
        float value;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
        return value;
    };
    float sx = width * through(0x5834BC), sy = height * through(0x5834EE);
    // Layout y counts up from the screen's bottom.
    auto screenX = [&](float x) { return x * sx; };
    auto screenY = [&](float y) { return height - y * sy; };
    // A colour the game pushes as CRGBA(r, g, b, a): alpha first, at the lowest site.
    auto colour = [](sim::SpriteDraw& draw, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
        draw.r = sim::HostGet<uint8_t>(red), draw.g = sim::HostGet<uint8_t>(green);
        draw.b = sim::HostGet<uint8_t>(blue), draw.a = sim::HostGet<uint8_t>(alpha);
    };
    sim::DrawRecord record;
    const float mapX = LayoutFloat(0x5834D4), mapY = LayoutFloat(0x583500);
    const float mapW = LayoutFloat(0x5834C2), mapH = LayoutFloat(0x5834F6);
    record.sprites.push_back(
        {RadarMapHandle, screenX(mapX), screenY(mapY - mapH), screenX(mapX + mapW), screenY(mapY), 255, 255, 255, 255});
    named("Radar map");

    // The ring plane: four corners turned about the centre of its box by the
    // plane's roll, each at its radius (the box's size less 18 units) times the
    // sine and cosine of its angle. In level flight the corners lie at 45
    // degrees, so the picture fills an upright box 0.707 radius each way.
    sx = width * through(0x58A443), sy = height * through(0x58A475);
    if (aircraft) {
        const float x = LayoutFloat(0x58A469), y = LayoutFloat(0x58A499);
        const float w = LayoutFloat(0x58A449), h = LayoutFloat(0x58A47D);
        const float reachX = (w - 18.0f) * 0.70710678f, reachY = (h - 18.0f) * 0.70710678f;
        const float centreX = x + w * 0.5f, centreY = y - h * 0.5f;
        sim::SpriteDraw draw{RingPlaneHandle, screenX(centreX - reachX), screenY(centreY - reachY),
                             screenX(centreX + reachX), screenY(centreY + reachY), 0, 0, 0, 0};
        colour(draw, 0x58A514, 0x58A50D, 0x58A506, 0x58A4FF);
        record.sprites.push_back(draw);
        named("Ring plane");
    }
    // The altimeter: a plain strip from its X-scale left of its X to 10 units
    // left of it, as tall as its Y-scale below its Y; then a line 2 pixels high
    // from 25 units left of the bar's X to 5 pixels left of it, raised over a
    // fixed 76 units below the bar's Y by the height: all of it at 200 m, or at
    // 950 m once above 200 m.
    sx = width * through(0x58A5DA), sy = height * through(0x58A602);
    if (aircraft) {
        const float x = LayoutFloat(0x58A5E2), y = LayoutFloat(0x58A60E);
        const float w = LayoutFloat(0x58A5F0), h = LayoutFloat(0x58A632);
        sim::SpriteDraw strip{PlainHandle, screenX(x - w), screenY(y - h), screenX(x - 10.0f), screenY(y), 0, 0, 0, 0};
        colour(strip, 0x58A5DF, 0x58A5D7, 0x58A5D5, 0x58A5D3);
        record.sprites.push_back(strip);
        named("Altimeter background");

        sx = width * through(0x58A6E0), sy = height * through(0x58A706);
        const float barX = LayoutFloat(0x58A6E6), barY = LayoutFloat(0x58A71E);
        const float range = 76.0f * sy;
        const float raised = std::min(range, range * altitude / (altitude > 200.0f ? 950.0f : 200.0f));
        const float top = screenY(barY) + range - raised;
        sim::SpriteDraw bar{PlainHandle, screenX(barX - 25.0f), top + 2.0f, screenX(barX) - 5.0f, top, 0, 0, 0, 0};
        colour(bar, 0x58A753, 0x58A74A, 0x58A741, 0x58A73C);
        record.sprites.push_back(bar);
        named("Altimeter bar");
    }

    // The game draws one quarter picture four times, in this order, each box from
    // the radar's centre to 4 units beyond its outer edges. The texture's top left
    // lies at the box's first x (+0) and last y (+0xC), so giving the outer edge
    // there or the centre mirrors the picture: the upper-left quarter is upright,
    // the upper right mirrored left to right, the lower left top to bottom, the
    // lower right both ways. The lower-left quarter reads its height from the site
    // the layout calls its X-Scale, and its width from its Y-Scale.
    const struct {
        int handle;             // index into the moment's ring quarters
        uint32_t colour[4];     // sites of the colour's alpha, blue, green and red (pushed in that order)
        uint32_t x, y, w, h;    // operand sites: radar left, top, width, height
        bool right, lower;      // which quarter of the radar
        const char* part;
    } quarters[] = {
        {0, {0x58A789, 0x58A78E, 0x58A790, 0x58A798}, 0x58A79B, 0x58A7C7, 0x58A7E9, 0x58A801, false, false,
         "Ring quarter 1 (upper left)"},
        {3, {0x58A88F, 0x58A894, 0x58A896, 0x58A89A}, 0x58A836, 0x58A868, 0x58A840, 0x58A8AB, true, false,
         "Ring quarter 2 (upper right)"},
        {1, {0x58A8D9, 0x58A8DE, 0x58A8E6, 0x58A8EE}, 0x58A8E9, 0x58A913, 0x58A943, 0x58A921, false, true,
         "Ring quarter 3 (lower left)"},
        {2, {0x58A98F, 0x58A996, 0x58A99A, 0x58A9A2}, 0x58A98A, 0x58A9C7, 0x58A99D, 0x58A9D5, true, true,
         "Ring quarter 4 (lower right)"},
    };
    sx = width * through(0x58A793), sy = height * through(0x58A7BB);
    for (const auto& q : quarters) {
        const uint32_t handle = moment.ringQuarters[q.handle];
        // Until the ring worker writes its first handles the game draws its own
        // disc there, which is not ours to show.
        if (sim::TextureForHandle(handle) == nullptr) continue;
        const float x = LayoutFloat(q.x), y = LayoutFloat(q.y);
        const float w = LayoutFloat(q.w), h = LayoutFloat(q.h);
        const float centreX = x + w * 0.5f, centreY = y - h * 0.5f;
        const float outerX = q.right ? x + w + 4 : x - 4, outerY = q.lower ? y - h - 4 : y + 4;
        sim::SpriteDraw draw;
        draw.handle = handle;
        draw.left = screenX(outerX);    // +0
        draw.bottom = screenY(centreY);  // +4
        draw.right = screenX(centreX);  // +8
        draw.top = screenY(outerY);     // +0xC
        draw.a = sim::HostGet<uint8_t>(q.colour[0]);
        draw.b = sim::HostGet<uint8_t>(q.colour[1]);
        draw.g = sim::HostGet<uint8_t>(q.colour[2]);
        draw.r = sim::HostGet<uint8_t>(q.colour[3]);
        record.sprites.push_back(draw);
        named(q.part);
    }
    return record;
}

}  // namespace

}  // namespace preview
