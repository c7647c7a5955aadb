#include "host_radar.h"

#include <cmath>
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
// with the textures the plug-in chose. An approximation of the game's radar
// code, so that a Radar.ini change can be judged.
sim::DrawRecord HostRadar(const session::Moment& moment, int width, int height) {
    const float sx = width / 640.0f, sy = height / 448.0f;
    auto sprite = [&](uint32_t handle, float x0, float y0, float x1, float y1) {
        // Layout y counts up from the bottom; (x0, y0) is the texture's top left.
        return sim::SpriteDraw{handle, x0 * sx, height - y1 * sy, x1 * sx, height - y0 * sy, 255, 255, 255, 255};
    };
    sim::DrawRecord record;
    const float mapX = test::OperandFloat(0x5834D4), mapY = test::OperandFloat(0x583500);
    const float mapW = test::OperandFloat(0x5834C2), mapH = test::OperandFloat(0x5834F6);
    record.sprites.push_back(sprite(RadarMapHandle, mapX, mapY, mapX + mapW, mapY - mapH));
    // Quarter sites, upper left, upper right, lower left, lower right, with the
    // texture operand each one draws.
    const struct {
        uint32_t x, y, w, h;
        uint32_t handle;
        bool right, lower;
    } quarters[] = {
        {0x58A79B, 0x58A7C7, 0x58A7E9, 0x58A801, moment.ringQuarters[0], false, false},
        {0x58A836, 0x58A868, 0x58A840, 0x58A8AB, moment.ringQuarters[3], true, false},
        {0x58A8E9, 0x58A913, 0x58A943, 0x58A921, moment.ringQuarters[1], false, true},
        {0x58A98A, 0x58A9C7, 0x58A99D, 0x58A9D5, moment.ringQuarters[2], true, true},
    };
    for (const auto& q : quarters) {
        // Until the ring worker writes its first handles the game draws its own
        // disc there, which is not ours to show.
        if (sim::TextureForHandle(q.handle) == nullptr) continue;
        const float x = test::OperandFloat(q.x), y = test::OperandFloat(q.y);
        const float w = test::OperandFloat(q.w), h = test::OperandFloat(q.h);
        const float cx = x + w / 2, cy = y - h / 2;
        const float outerX = q.right ? x + w + 4 : x - 4, outerY = q.lower ? y - h - 4 : y + 4;
        // The game mirrors one quarter picture to close the circle.
        record.sprites.push_back(sprite(q.handle, outerX, outerY, cx, cy));
    }
    return record;
}

}  // namespace preview
