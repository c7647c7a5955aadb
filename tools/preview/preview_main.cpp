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

#include "host_radar.h"
#include "render.h"
#include "session.h"
#include "sim/host.h"
#include "support/plugin_env.h"

using preview::HostRadar;
using preview::RadarMapHandle;
using preview::RadarMapPixels;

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
