// Writes the seed corpus of the texture dictionary fuzz target with the project's own
// writer: small dictionaries in each format it writes. Usage: txd_seeds DIR
#include <stdio.h>

#include <string>

#include "txd.h"

namespace {

txd::Texture Texture(const std::string& name, uint16_t w, uint16_t h, bool alpha, txd::Format format) {
    txd::Texture t;
    t.name = name;
    t.width = w;
    t.height = h;
    t.format = format;
    for (int i = 0; i < w * h; ++i)
        t.rgba.insert(t.rgba.end(), {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11),
                                     static_cast<uint8_t>(255 - i * 5),
                                     static_cast<uint8_t>(alpha ? i * 16 : 255)});
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: txd_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* file;
        txd::Dictionary d;
    } seeds[] = {
        {"argb.txd", {{Texture("ring", 2, 2, true, txd::Format::kArgb8888)}}},
        {"dxt1.txd", {{Texture("disc", 4, 4, false, txd::Format::kDxt1)}}},
        {"dxt3.txd", {{Texture("icon", 8, 4, true, txd::Format::kDxt3)}}},
        {"dxt5.txd", {{Texture("slide", 4, 8, true, txd::Format::kDxt5)}}},
        {"mixed.txd",
         {{Texture("h0", 4, 4, false, txd::Format::kDxt1), Texture("h1", 4, 4, true, txd::Format::kDxt3),
           Texture("w0", 1, 2, true, txd::Format::kArgb8888)}}},
        {"empty.txd", {}},
    };
    for (const auto& seed : seeds) {
        std::string error;
        if (!txd::WriteFile(dir + "/" + seed.file, seed.d, error)) {
            fprintf(stderr, "txd_seeds: %s: %s\n", seed.file, error.c_str());
            return 1;
        }
    }
    return 0;
}
