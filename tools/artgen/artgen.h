// Generates the plug-in's default texture dictionaries (and, on request, a contact sheet PNG
// of every texture) from code and the DejaVu fonts.
#pragma once

#include <string>

namespace artgen {

inline constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/dejavu";

struct Options {
    std::string outDir;                     // receives health.txd ... about.txd
    std::string fontDir = kDefaultFontDir;  // holds DejaVuSans.ttf and DejaVuSans-Bold.ttf
    std::string sheetPath;                  // contact sheet PNG; none when empty
    bool compress = true;                   // DXT1/DXT3 per texture, as the host's own; else A8R8G8B8
};

// false with `error` set when a font cannot be loaded or a file cannot be written.
bool Generate(const Options& options, std::string& error);

}  // namespace artgen
