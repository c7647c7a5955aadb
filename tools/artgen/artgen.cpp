// veldrane-artgen: writes the plug-in's default texture dictionaries.
#include <cstdio>
#include <cstring>
#include <string>

#include "artgen.h"

namespace {

// Returns 2 so that a caller can end with return Usage(); a bad command line thus exits with 2,
// while a failed run exits with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: veldrane-artgen OUTDIR [--font-dir DIR] [--sheet SHEET.png] [--format dxt|argb]\n"
                 "  Writes health.txd, armour.txd, wanted.txd, misc.txd, weapon.txd and about.txd to OUTDIR.\n"
                 "  --font-dir DIR     folder of DejaVuSans.ttf and DejaVuSans-Bold.ttf (default %s)\n"
                 "  --sheet SHEET.png  also writes a contact sheet of every texture\n"
                 "  --format dxt|argb  DXT1/DXT3 per texture (default) or uncompressed A8R8G8B8\n",
                 artgen::kDefaultFontDir);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    artgen::Options options;
    bool haveOutDir = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--font-dir") == 0 || std::strcmp(arg, "--sheet") == 0) {
            // The third character tells the two options apart: 'f' in --font-dir, 's' in --sheet.
            // The ++i consumes the value, so the loop never sees it as an argument of its own,
            // even if it starts with a dash.
            if (i + 1 >= argc) return Usage();
            (arg[2] == 'f' ? options.fontDir : options.sheetPath) = argv[++i];
        } else if (std::strcmp(arg, "--format") == 0) {
            if (i + 1 >= argc) return Usage();
            const std::string format = argv[++i];
            if (format != "dxt" && format != "argb") return Usage();
            options.compress = format == "dxt";
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            // Asking for help prints the same text but succeeds, so the 2 is dropped.
            Usage();
            return 0;
        } else if (arg[0] == '-' || haveOutDir) {
            // An unknown option or a second directory ends the run before anything is written.
            return Usage();
        } else {
            options.outDir = arg;
            // A flag rather than a test of outDir, so an empty argument still counts as given.
            haveOutDir = true;
        }
    }
    if (!haveOutDir) return Usage();

    std::string error;
    if (!artgen::Generate(options, error)) {
        std::fprintf(stderr, "veldrane-artgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
