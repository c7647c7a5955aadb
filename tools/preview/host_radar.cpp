#include "host_radar.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "support/plugin_env.h"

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

// What the game itself draws from the layout the plug-in patched: the radar map
// (a plain panel here, the game's map is not ours) and the four ring quarters
// with the textures the plug-in chose, placed, mirrored and tinted as the game's
// radar code does it.
sim::DrawRecord HostRadar(const session::Moment& moment, int width, int height) {
    // The game loads its factors through operands of their own, which another
    // plug-in (a widescreen fix) may point elsewhere: the map through 0x5834BC
    // and 0x5834EE, the ring quarters through 0x58A793 and 0x58A7BB.
    auto through = [](uint32_t site) {
        float value;
        std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
        return value;
    };
    float sx = width * through(0x5834BC), sy = height * through(0x5834EE);
    // Layout y counts up from the screen's bottom.
    auto screenX = [&](float x) { return x * sx; };
    auto screenY = [&](float y) { return height - y * sy; };
    sim::DrawRecord record;
    const float mapX = test::OperandFloat(0x5834D4), mapY = test::OperandFloat(0x583500);
    const float mapW = test::OperandFloat(0x5834C2), mapH = test::OperandFloat(0x5834F6);
    record.sprites.push_back(
        {RadarMapHandle, screenX(mapX), screenY(mapY - mapH), screenX(mapX + mapW), screenY(mapY), 255, 255, 255, 255});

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
    } quarters[] = {
        {0, {0x58A789, 0x58A78E, 0x58A790, 0x58A798}, 0x58A79B, 0x58A7C7, 0x58A7E9, 0x58A801, false, false},
        {3, {0x58A88F, 0x58A894, 0x58A896, 0x58A89A}, 0x58A836, 0x58A868, 0x58A840, 0x58A8AB, true, false},
        {1, {0x58A8D9, 0x58A8DE, 0x58A8E6, 0x58A8EE}, 0x58A8E9, 0x58A913, 0x58A943, 0x58A921, false, true},
        {2, {0x58A98F, 0x58A996, 0x58A99A, 0x58A9A2}, 0x58A98A, 0x58A9C7, 0x58A99D, 0x58A9D5, true, true},
    };
    sx = width * through(0x58A793);
    sy = height * through(0x58A7BB);
    for (const auto& q : quarters) {
        const uint32_t handle = moment.ringQuarters[q.handle];
        // Until the ring worker writes its first handles the game draws its own
        // disc there, which is not ours to show.
        if (sim::TextureForHandle(handle) == nullptr) continue;
        const float x = test::OperandFloat(q.x), y = test::OperandFloat(q.y);
        const float w = test::OperandFloat(q.w), h = test::OperandFloat(q.h);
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
    }
    return record;
}

}  // namespace preview
