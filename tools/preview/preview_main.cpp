// The HUD preview: runs the shipped Veldrane.asi in the simulated host through
// the scripted session and writes what it drew as PNG frames plus a contact
// sheet, so a layout change can be seen without starting the game.
//
//   veldrane-preview ASI DATA_FOLDER OUT_FOLDER [WIDTHxHEIGHT] [--font FILE] [--script FILE]
//
// A script replaces the built-in session: one command a line (wait MS, frame LABEL,
// player on|off, health N, armour N, maxima H A, money N, wanted N, weapon TYPE [SLOT],
// ammo N [N], key fullhud|phone|circle|l2|r2|triangle on|off, hud on|off; '#' comments).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "render.h"
#include "session.h"
#include "sim/host.h"
#include "support/plugin_env.h"

namespace {

constexpr uint32_t RadarMapHandle = 0xFFFF0001;

// The game's radar is a round map; a plain dark-green disc stands in for it.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ASI DATA_FOLDER OUT_FOLDER [WIDTHxHEIGHT] [--font FILE] [--script FILE]\n",
                     argv[0]);
        return 2;
    }
    session::Options options{argv[1], argv[2], 1280, 720};
    const std::string out = argv[3];
    std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--font" && i + 1 < argc) {
            font = argv[++i];
        } else if (arg == "--script" && i + 1 < argc) {
            std::ifstream in(argv[++i]);
            std::stringstream text;
            text << in.rdbuf();
            if (!in || text.str().empty()) {
                std::fprintf(stderr, "cannot read the script %s\n", argv[i]);
                return 2;
            }
            options.script = text.str();
        } else if (std::sscanf(arg.c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width < 64 ||
                   options.height < 64 || options.width > 7680 || options.height > 4320) {
            std::fprintf(stderr, "bad size '%s': give WIDTHxHEIGHT, e.g. 1280x720\n", arg.c_str());
            return 2;
        }
    }

    const session::Result result = session::Run(options);
    if (!result.error.empty()) {
        std::fprintf(stderr, "the session failed: %s\n", result.error.c_str());
        return 1;
    }
    std::vector<std::pair<std::string, preview::Image>> sheet;
    int number = 0;
    int failures = 0;
    for (const session::Moment& moment : result.moments) {
        preview::Image image = preview::Blank(options.width, options.height);
        static const sim::TexturePixels map = RadarMapPixels();
        preview::DrawRecord(image, HostRadar(moment, options.width, options.height), font, [](uint32_t handle) {
            return handle == RadarMapHandle ? &map : sim::TextureForHandle(handle);
        });
        preview::DrawRecord(image, moment.frame.draws, font);
        preview::DrawRingStrip(image, moment.ringQuarters, font);
        const std::string caption = moment.label + "  (" + std::to_string(moment.timeMs / 1000.0).substr(0, 5) + " s)";
        preview::DrawCaption(image, caption, font);
        for (const std::string& failure : moment.frame.failures) {
            std::fprintf(stderr, "%s: %s\n", moment.label.c_str(), failure.c_str());
            ++failures;
        }
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%03d.png", ++number);
        std::string error;
        if (!preview::SavePng(out + name, image, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("%s%s  %s\n", out.c_str(), name, moment.label.c_str());
        sheet.emplace_back(caption, std::move(image));
    }
    std::string error;
    if (!preview::SavePng(out + "/contact-sheet.png", preview::ContactSheet(sheet, 4, 480, font), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s/contact-sheet.png\n", out.c_str());
    return failures == 0 ? 0 : 1;
}
