// The HUD preview: runs the shipped Veldrane.asi in the simulated host through
// the scripted session and writes what it drew as PNG frames plus a contact
// sheet, so a layout change can be seen without starting the game.
//
//   veldrane-preview ASI DATA_FOLDER OUT_FOLDER [WIDTHxHEIGHT] [--font FILE] [--script FILE]
//
// A script replaces the built-in session: one command a line (wait MS, frame LABEL,
// player on|off, health N, armour N, maxima H A, money N, wanted N, weapon TYPE [SLOT],
// ammo N [N], key fullhud|phone|circle|l2|r2|triangle on|off, hud on|off; '#' comments).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "render.h"
#include "session.h"
#include "sim/host.h"

namespace {

// A float the host loads through an operand the plug-in pointed at its own cell.
float Operand(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    float value = 0.0f;
    if (cell >= sim::HostImageEnd) std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(cell)), 4);
    return value;
}

constexpr uint32_t RadarMapHandle = 0xFFFF0001;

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
    const float mapX = Operand(0x5834D4), mapY = Operand(0x583500), mapW = Operand(0x5834C2), mapH = Operand(0x5834F6);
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
        const float x = Operand(q.x), y = Operand(q.y), w = Operand(q.w), h = Operand(q.h);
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
        static const std::vector<uint8_t> mapPixels = {40, 60, 45, 200};
        static const sim::TexturePixels map{"", "radar map", 1, 1, mapPixels};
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
