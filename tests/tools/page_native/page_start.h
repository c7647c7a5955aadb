// Starts the page's code natively as the page starts it: the shipped layout,
// dictionaries and font (VELDRANE_DATA_DIR, VELDRANE_FONT) in a folder of
// their own, the page's files in a fresh folder under /tmp.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "editor_api.h"

namespace page_native {

inline std::string StartPage() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/veldrane-page-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const fs::path shipped = fs::path(root) / "shipped";
    fs::create_directories(shipped);
    for (const char* name : {"Radar.ini", "health.txd", "armour.txd", "wanted.txd", "misc.txd", "weapon.txd", "about.txd"}) {
        fs::copy_file(fs::path(VELDRANE_DATA_DIR) / name, shipped / name);
    }
    fs::copy_file(VELDRANE_FONT, shipped / "DejaVuSans-Bold.ttf");
    EditorStartIn(root.c_str(), shipped.c_str());
    return root;
}

}  // namespace page_native
