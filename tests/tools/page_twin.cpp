// The page's drawing built natively with the preview's x87, for the browser
// tests to hold the page's WebAssembly against. It plays a list of the calls
// the page's script makes, one a line:
//   open N        then N bytes of a layout, then a line end (EditorOpen)
//   gauge H A     health and armour, in twentieths (EditorGauge)
//   state W B WEAPON AMMO1 AMMO2 MONEY PHONE ABOUT HIT   (StudioState)
//   screen W H    a plain background of W x H (EditorBackground)
//   draw X Y W H HASH  draws that part of the screen (EditorDraw)
// and prints, for each draw, the FNV-1a hash of its RGBA pixels in hex.
//   page_twin CALLS DUMP_FOLDER
// writes the pixels of each draw whose hash is not HASH (the page's), at most
// 200 of them, to DUMP_FOLDER/N.rgba, N counting the draws from 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "page_start.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_twin CALLS DUMP_FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "page_twin: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string dumpFolder = argv[2];
    int dumps = 0;
    // At 53 bits, as Windows starts a thread and the preview's session runs its
    // threads (the drawing sets the drawing thread's 24 itself).
    const uint16_t windowsControl = 0x027F;
    asm volatile("fldcw %0" : : "m"(windowsControl));
    page_native::StartPage();
    long draws = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string call;
        words >> call;
        if (call == "open") {
            size_t size = 0;
            words >> size;
            std::string bytes(size, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(size));
            in.ignore(1);
            const std::string refused = EditorOpen(bytes.data(), static_cast<int>(size));
            if (!refused.empty()) {
                std::fprintf(stderr, "page_twin: a layout was refused: %s\n", refused.c_str());
                return 1;
            }
        } else if (call == "gauge") {
            int health = 0, armour = 0;
            words >> health >> armour;
            EditorGauge(health, armour);
        } else if (call == "state") {
            int v[9] = {};
            for (int& n : v) words >> n;
            StudioState(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        } else if (call == "screen") {
            int width = 0, height = 0;
            words >> width >> height;
            EditorBackground(width, height, nullptr);
        } else if (call == "draw") {
            int x = 0, y = 0, w = 0, h = 0;
            std::string pageHash;
            words >> x >> y >> w >> h >> pageHash;
            const uint8_t* rgba = EditorDraw(x, y, w, h);
            const size_t size = static_cast<size_t>(w) * h * 4;
            uint32_t hash = 2166136261u;
            for (size_t i = 0; i < size; ++i) hash = (hash ^ rgba[i]) * 16777619u;
            char shown[16];
            std::snprintf(shown, sizeof shown, "%08x", hash);
            std::printf("%s\n", shown);
            if (pageHash != shown && dumps++ < 200) {
                std::ofstream(dumpFolder + "/" + std::to_string(draws) + ".rgba", std::ios::binary)
                    .write(reinterpret_cast<const char*>(rgba), static_cast<std::streamsize>(size));
            }
            ++draws;
        } else if (!call.empty()) {
            std::fprintf(stderr, "page_twin: unknown call '%s'\n", call.c_str());
            return 1;
        }
    }
    return 0;
}
