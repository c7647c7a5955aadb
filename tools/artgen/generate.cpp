/*
 * Builds all the art in memory, then writes one file per dictionary and, if asked, a contact
 * sheet. Fonts load first, so a missing font stops the run before the output directory is touched.
 * The dictionaries and their file names are paired purely by index.
 */
#include <filesystem>
#include <system_error>

#include "art.h"
#include "artgen.h"
#include "png.h"
#include "texture_names.h"
#include "utf8_path.h"

namespace artgen {

bool Generate(const Options& options, std::string& error) {
    Fonts fonts;
    if (!LoadFonts(options.fontDir, fonts, error)) return false;

    // In the order of kDictionaries.
    txd::Dictionary dictionaries[] = {
        MakeRingQuarters(kHealthColours),
        MakeRingQuarters(kArmourColours),
        MakeWanted(),
        MakeMisc(fonts),
        MakeWeapons(),
        MakeAbout(fonts),
    };
    // Catches a differing count only; a swapped order would still compile and put art under the
    // wrong file name.
    static_assert(std::size(dictionaries) == kDictionaries.size());
    // Opaque art in DXT1, art with any transparency in DXT3, like the game's own dictionaries.
    if (options.compress)
        for (txd::Dictionary& d : dictionaries)
            for (txd::Texture& t : d.textures) t.format = txd::CompressedFormatFor(t);

    const std::filesystem::path dir = txd::PathFromUtf8(options.outDir);
    std::error_code ec;
    // The error_code overload does not throw; a directory that could not be made shows up as a
    // failed write below.
    std::filesystem::create_directories(dir, ec);
    for (size_t i = 0; i < kDictionaries.size(); ++i) {
        const std::string path = txd::Utf8FromPath(dir / std::string(kDictionaries[i].file));
        if (!txd::WriteFile(path, dictionaries[i], error)) {
            error = path + ": " + error;
            // Files written before the failure stay on disk.
            return false;
        }
    }

    if (!options.sheetPath.empty()) {
        std::vector<SheetEntry> entries;
        for (size_t i = 0; i < kDictionaries.size(); ++i) {
            const std::string_view file = kDictionaries[i].file;
            // "health.txd" gives the label "health". The entry only points at the dictionary, so
            // the array must outlive the sheet's making.
            entries.push_back({std::string(file.substr(0, file.rfind('.'))), &dictionaries[i]});
        }
        const txd::Texture sheet = MakeContactSheet(entries, fonts);
        if (!txd::SavePng(options.sheetPath, sheet, error)) {
            error = options.sheetPath + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace artgen
