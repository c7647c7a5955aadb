// veldrane-txd's commands: builds, lists and extracts the plug-in's texture dictionaries.
#include "txd_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "names.h"
#include "png.h"
#include "texture_names.h"
#include "txd.h"
#include "utf8_path.h"

namespace txdtool {

namespace fs = std::filesystem;

namespace {

const char kUsageText[] =
    "usage:\n"
    "  veldrane-txd build [--force] [--base OLD.txd] [--format dxt|argb] [--partial]\n"
    "                     DIR OUT.txd\n"
    "      one texture per DIR/*.png, named after the file (at most 31 characters).\n"
    "      Each side is a power of two from 1 to 2048 pixels: 64x64, 128x32 and\n"
    "      256x256 are fine, 100x100 and 4096x64 are not. dxt (the default) stores\n"
    "      opaque textures as DXT1 and the others as DXT3, like the game's own\n"
    "      dictionaries (small, some colour lost); argb keeps every pixel exactly\n"
    "      (A8R8G8B8, four to eight times the size).\n"
    "      An existing OUT.txd is replaced only with --force. Re-skinning is\n"
    "      lossless for what you did not change: a PNG that holds exactly the\n"
    "      pixels its texture has in OUT.txd (or in OLD.txd, with --base) keeps\n"
    "      that texture's stored bytes and format, and a texture of that\n"
    "      dictionary with no PNG in DIR is taken from it unchanged, so DIR may\n"
    "      hold only the pictures you changed. --format, when given, applies to\n"
    "      every texture. Without an old dictionary, an OUT.txd named like one of\n"
    "      Veldrane's (health.txd, ...) must hold every texture Veldrane looks up\n"
    "      in it, unless --partial is given. A name Windows would change (a\n"
    "      trailing dot or blank, as in weapon.txd.) or keeps for a device (CON,\n"
    "      ...) is refused.\n"
    "  veldrane-txd list FILE.txd\n"
    "      prints each texture's name, size and format\n"
    "  veldrane-txd extract [--force] FILE.txd DIR\n"
    "      writes DIR/<name>.png for every texture; --force replaces files already there\n";

// Names and paths come from files and the command line; never print them raw.
void Error(const Console& c, const std::string& message) {
    std::fprintf(c.err, "veldrane-txd: %s\n", txd::Printable(message).c_str());
}

void Wrote(const Console& c, const std::string& path, const std::string& what) {
    std::fprintf(c.out, "wrote %s (%s)\n", txd::Printable(path).c_str(), what.c_str());
}

int UsageError(const Console& c, const std::string& message) {
    Error(c, message);
    std::fputs(kUsageText, c.err);
    return kUsage;
}

// The file name's extension in lower case, with its dot: ".png".
std::string Extension(const std::string& file) {
    const size_t dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? "" : file.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext;
}

bool EndsWithPng(const std::string& file) { return Extension(file) == ".png"; }

// A picture saved in another format is easily taken for one the build will use.
bool OtherPicture(const std::string& file) {
    static const char* const kOthers[] = {".jpg", ".jpeg", ".bmp", ".tga", ".dds", ".gif", ".webp", ".tif", ".tiff"};
    const std::string ext = Extension(file);
    return std::any_of(std::begin(kOthers), std::end(kOthers), [&](const char* other) { return ext == other; });
}

std::string SizeText(const txd::Texture& t) {
    return std::to_string(t.width) + "x" + std::to_string(t.height);
}

// Paths the system cannot open are named before anything is written. `more`:
// the longest name written or read inside `path`.
bool PathFits(const Console& c, const std::string& path, size_t more = 0) {
    const std::string problem = txd::PathTooLong(path, more);
    if (problem.empty()) return true;
    Error(c, problem);
    return false;
}

// How build stores each texture.
enum class FormatChoice {
    kKeep,  // no --format: unchanged textures keep theirs, the others become DXT
    kDxt,
    kArgb,
};

// The dictionary whose unchanged textures a build keeps: OLD.txd of --base (which must be
// readable), else the OUT.txd that --force replaces (if it reads as one; if not, it is only
// replaced). Returns false after an error message.
bool ReadBase(const Console& c, const std::string& basePath, const std::string& outPath, bool force,
              txd::Dictionary& base, std::string& baseShown) {
    std::string error;
    if (!basePath.empty()) {
        if (!txd::ReadFile(basePath, base, error)) {
            Error(c, error);
            return false;
        }
        baseShown = basePath;
        return true;
    }
    std::error_code ec;
    if (!force || !fs::exists(fs::symlink_status(txd::PathFromUtf8(outPath), ec))) return true;
    if (txd::ReadFile(outPath, base, error)) {
        baseShown = outPath;
    } else {
        std::fprintf(c.err, "veldrane-txd: warning: %s; every texture is encoded anew\n",
                     txd::Printable(error).c_str());
        base = {};
    }
    return true;
}

// Takes over `old`'s stored bytes and format when `t` holds exactly its pixels and the
// choice allows that format.
bool KeepStored(txd::Texture& t, const txd::Texture& old, FormatChoice choice) {
    const bool oldCompressed = old.format != txd::Format::kArgb8888;
    if ((choice == FormatChoice::kDxt && !oldCompressed) ||
        (choice == FormatChoice::kArgb && oldCompressed))
        return false;
    if (old.width != t.width || old.height != t.height || old.rgba != t.rgba) return false;
    t.format = old.format;
    t.stored = old.stored;
    return true;
}

// The file name of a path as given, without its folder.
std::string FileNameOf(const std::string& path) { return txd::Utf8FromPath(txd::PathFromUtf8(path).filename()); }

// The Veldrane dictionary of OUT's file name (any case, as Windows finds files);
// null for a name that is not one of its dictionaries.
const artgen::DictionaryNames* VeldraneDictionary(const std::string& outPath) {
    std::string file = FileNameOf(outPath);
    std::transform(file.begin(), file.end(), file.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const artgen::DictionaryNames& d : artgen::kDictionaries)
        if (d.file == file) return &d;
    return nullptr;
}

// The textures Veldrane looks up in a dictionary of OUT's file name; empty for a
// name that is not one of its dictionaries.
std::vector<std::string> NamesLookedUp(const std::string& outPath) {
    const artgen::DictionaryNames* d = VeldraneDictionary(outPath);
    return d == nullptr ? std::vector<std::string>() : std::vector<std::string>(d->names.begin(), d->names.end());
}

// The texture's index in `d`, or past every index when `d` lacks it.
size_t PlaceIn(const txd::Dictionary& d, const std::string& name) {
    for (size_t i = 0; i < d.textures.size(); ++i)
        if (d.textures[i].name == name) return i;
    return d.textures.size();
}

int Build(const Console& c, const std::string& dir, const std::string& outPath, FormatChoice choice, bool force,
          const std::string& basePath, bool partial) {
    // A texture's file: its name (31 at most) and ".png"; the new dictionary: its
    // temporary name (".new" and two digits).
    if (!PathFits(c, dir, 1 + txd::kMaxNameLength + 4) || !PathFits(c, outPath, 6) || !PathFits(c, basePath)) return kFailed;
    std::error_code ec;
    const fs::path folder = txd::PathFromUtf8(dir);
    if (!fs::is_directory(folder, ec)) {
        Error(c, fs::exists(folder, ec) ? "'" + dir + "' is a file; build takes a folder of PNG files"
                                     : "there is no folder '" + dir + "'");
        return kFailed;
    }
    const fs::file_status outStatus = fs::symlink_status(txd::PathFromUtf8(outPath), ec);
    if (fs::is_directory(outStatus)) {
        Error(c, "'" + outPath + "' is a folder");
        return kFailed;
    }
    if (const std::string problem = txd::WindowsFileNameProblem(FileNameOf(outPath)); !problem.empty()) {
        Error(c, "'" + outPath + "': " + problem);
        return kFailed;
    }
    if (fs::exists(outStatus) && !force) {
        Error(c, "'" + outPath + "' already exists; add --force to replace it");
        return kFailed;
    }
    txd::Dictionary base;
    std::string baseShown;
    if (!ReadBase(c, basePath, outPath, force, base, baseShown)) return kFailed;
    // Textures of another dictionary would be taken in unchanged, and the ones this
    // one needs found missing.
    if (const artgen::DictionaryNames* d = VeldraneDictionary(outPath); d != nullptr && !basePath.empty() &&
        std::none_of(d->names.begin(), d->names.end(),
                     [&](std::string_view name) { return txd::Find(base, std::string(name)) != nullptr; })) {
        std::string kind(d->file.substr(0, d->file.size() - 4));
        Error(c, "'" + basePath + "', given with --base, is not " + (kind == "armour" ? "an " : "a ") + kind +
                     " dictionary: it holds none of the textures Veldrane looks up in " + std::string(d->file));
        return kFailed;
    }

    std::vector<std::string> files;  // file names within the folder
    bool ok = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = txd::Utf8FromPath(it->path().filename());
        const std::string shown = txd::Utf8FromPath(it->path());
        if (!EndsWithPng(file)) {
            if (OtherPicture(file)) {
                std::fprintf(c.err, "veldrane-txd: skipped '%s': only .png files become textures\n",
                             txd::Printable(shown).c_str());
            }
            continue;
        }
        std::error_code typeError;
        const fs::file_status status = fs::status(it->path(), typeError);
        if (fs::is_regular_file(status)) {
            files.push_back(file);
        } else if (fs::is_symlink(fs::symlink_status(it->path(), typeError)) && !fs::exists(status)) {
            Error(c, "'" + shown + "' is a link to nothing");
            ok = false;
        } else {
            Error(c, "'" + shown + "' is not a file");
            ok = false;
        }
    }
    if (ec) {
        Error(c, "cannot list '" + dir + "': " + ec.message());
        return kFailed;
    }
    if (files.empty() && ok) {
        Error(c, "no .png files in '" + dir + "'");
        return kFailed;
    }
    std::sort(files.begin(), files.end());

    txd::Dictionary dict;
    size_t kept = 0;
    for (const std::string& file : files) {
        txd::Texture t;
        std::string error;
        const std::string path = txd::Utf8FromPath(folder / txd::PathFromUtf8(file));
        t.name = file.substr(0, file.size() - 4);
        const std::string nameProblem = txd::FileNameProblem(t.name);
        if (!nameProblem.empty()) {
            Error(c, "'" + path + "': " + nameProblem);
            ok = false;
            continue;
        }
        const std::string name = t.name;
        if (!txd::LoadPng(path, t, error, txd::kMaxSide)) {
            Error(c, error);
            ok = false;
            continue;
        }
        t.name = name;
        const txd::Texture* old = txd::Find(base, name);
        if (old != nullptr) {
            const std::string change = txd::SizeChange(*old, t);
            if (!change.empty())
                std::fprintf(c.err, "veldrane-txd: note: '%s': %s\n", txd::Printable(path).c_str(),
                             txd::Printable(change).c_str());
        }
        if (old != nullptr && KeepStored(t, *old, choice)) {
            ++kept;
        } else if (choice != FormatChoice::kArgb) {
            t.format = txd::CompressedFormatFor(t);
        }
        const std::string problem = txd::CheckTexture(t);
        if (!problem.empty()) {
            Error(c, "'" + path + "': " + problem);
            ok = false;
            continue;
        }
        dict.textures.push_back(std::move(t));
    }
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) {
        Error(c, "'" + dir + "': " + clash);
        ok = false;
    }
    if (!ok) return kFailed;

    // A texture of the old dictionary with no PNG is one the modder did not change.
    size_t taken = 0;
    for (const txd::Texture& old : base.textures) {
        if (txd::Find(dict, old.name) != nullptr) continue;
        txd::Texture t = old;
        if (KeepStored(t, old, choice)) {
            ++kept;
        } else {
            t.stored.clear();
            t.format = choice == FormatChoice::kArgb ? txd::Format::kArgb8888 : txd::CompressedFormatFor(t);
        }
        dict.textures.push_back(std::move(t));
        ++taken;
    }
    // The old dictionary's order first, so that a re-skin moves no texture; new ones after it.
    std::stable_sort(dict.textures.begin(), dict.textures.end(),
                     [&](const txd::Texture& a, const txd::Texture& b) {
                         return PlaceIn(base, a.name) < PlaceIn(base, b.name);
                     });
    std::string lacking;
    size_t lackingCount = 0;
    for (const std::string& name : NamesLookedUp(outPath)) {
        if (txd::Find(dict, name) != nullptr) continue;
        lacking += (lackingCount++ == 0 ? "" : ", ") + name;
    }
    if (lackingCount != 0) {
        const std::string what = "'" + outPath + "' would lack " + std::to_string(lackingCount) +
                                 (lackingCount == 1 ? " texture" : " textures") + " Veldrane looks up: " + lacking;
        if (!partial) {
            Error(c, what + (basePath.empty() ? "; add their PNGs, give the old dictionary with --base, or add --partial"
                                              : "; '" + basePath + "', given with --base, lacks them too: add their "
                                                "PNGs, or add --partial"));
            return kFailed;
        }
        std::fprintf(c.err, "veldrane-txd: note: %s (--partial)\n", txd::Printable(what).c_str());
    }

    std::string error;
    std::vector<uint8_t> bytes;
    if (!txd::Write(dict, bytes, error) ||
        !txd::SaveBytes(outPath, bytes, force ? txd::Existing::kReplace : txd::Existing::kRefuse, error)) {
        Error(c, error);
        return kFailed;
    }
    size_t compressed = 0;
    for (const txd::Texture& t : dict.textures) compressed += t.format != txd::Format::kArgb8888;
    std::string what = std::to_string(dict.textures.size()) +
                       (dict.textures.size() == 1 ? " texture, " : " textures, ") +
                       std::to_string(compressed) + " of them compressed, " +
                       std::to_string(bytes.size()) + " bytes";
    if (!baseShown.empty()) {
        what += "; " + std::to_string(kept) + " kept as in " + txd::Printable(baseShown);
        if (taken != 0) what += " (" + std::to_string(taken) + " with no PNG in " + txd::Printable(dir) + ")";
        what += ", " + std::to_string(dict.textures.size() - kept) + " encoded";
    }
    Wrote(c, outPath, what);
    return kOk;
}

int List(const Console& c, const std::string& path) {
    txd::Dictionary dict;
    std::string error;
    if (!txd::ReadFile(path, dict, error)) {
        Error(c, error);
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures)
        std::fprintf(c.out, "%s %s %s\n", txd::Printable(t.name).c_str(), SizeText(t).c_str(),
                    txd::FormatName(t.format));
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) Error(c, "warning: " + path + ": " + clash);
    return kOk;
}

int Extract(const Console& c, const std::string& path, const std::string& dir, bool force) {
    txd::Dictionary dict;
    std::string error;
    if (!PathFits(c, path)) return kFailed;
    if (!txd::ReadFile(path, dict, error)) {
        Error(c, error);
        return kFailed;
    }
    // Everything is checked before the first file is written, so a refusal leaves no trace.
    bool ok = true;
    for (size_t i = 0; i < dict.textures.size(); ++i) {
        const std::string problem = txd::FileNameProblem(dict.textures[i].name);
        if (!problem.empty()) {
            Error(c, path + ": texture " + std::to_string(i) + " '" + dict.textures[i].name +
                  "' cannot be a file name: " + problem);
            ok = false;
        }
    }
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) {
        Error(c, path + ": " + clash + "; their files would overwrite each other");
        ok = false;
    }
    size_t longest = 0;
    for (const txd::Texture& t : dict.textures) longest = std::max(longest, t.name.size());
    // Each file: a separator, its name, ".png" and, while it is written, ".new" and two digits.
    if (ok && !PathFits(c, dir, 1 + longest + 4 + 6)) ok = false;
    const fs::path folder = txd::PathFromUtf8(dir);
    std::error_code ec;
    if (ok) {
        for (const txd::Texture& t : dict.textures) {
            const fs::path png = folder / txd::PathFromUtf8(t.name + ".png");
            const fs::file_status there = fs::symlink_status(png, ec);
            if (!fs::exists(there)) continue;
            const std::string shown = txd::Utf8FromPath(png);
            if (fs::is_directory(there)) {
                Error(c, "'" + shown + "' is a folder");
                ok = false;
            } else if (!force) {
                Error(c, "'" + shown + "' already exists; add --force to replace it");
                ok = false;
            }
        }
    }
    if (!ok) {
        Error(c, "nothing extracted");
        return kFailed;
    }
    if (fs::exists(fs::symlink_status(folder, ec)) && !fs::is_directory(folder, ec)) {
        Error(c, "'" + dir + "' is not a folder");
        return kFailed;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        Error(c, "cannot create '" + dir + "': " + ec.message());
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures) {
        const std::string png = txd::Utf8FromPath(folder / txd::PathFromUtf8(t.name + ".png"));
        if (!txd::SavePng(png, t, error, force ? txd::Existing::kReplace : txd::Existing::kRefuse)) {
            Error(c, error);
            return kFailed;
        }
        Wrote(c, png, SizeText(t) + " " + txd::FormatName(t.format));
    }
    return kOk;
}

}  // namespace

int Run(const std::vector<std::string>& args, const Console& c) {
    const std::string command = args.size() > 1 ? args[1] : "";
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsageText, c.out);
        return kOk;
    }
    if (command.empty()) return UsageError(c, "no command given");
    if (command != "build" && command != "list" && command != "extract")
        return UsageError(c, "unknown command '" + command + "'");

    std::vector<std::string> operands;
    FormatChoice format = FormatChoice::kKeep;
    std::string base;
    bool baseGiven = false;
    bool force = false;
    bool partial = false;
    bool optionsEnded = false;  // after "--", a name may start with '-'
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            operands.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--format" && command == "build") {
            if (i + 1 >= args.size()) return UsageError(c, "--format needs dxt or argb");
            const std::string& name = args[++i];
            if (name != "dxt" && name != "argb")
                return UsageError(c, "unknown format '" + name + "' (dxt or argb)");
            format = name == "dxt" ? FormatChoice::kDxt : FormatChoice::kArgb;
        } else if (a == "--base" && command == "build") {
            if (i + 1 >= args.size()) return UsageError(c, "--base needs a dictionary");
            if (baseGiven) return UsageError(c, "--base given twice; give the one old dictionary");
            base = args[++i];
            baseGiven = true;
        } else if (a == "--partial" && command == "build") {
            partial = true;
        } else if (a == "--force" && command != "list") {
            force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError(c, "unknown option '" + a + "' for " + command);
        } else {
            operands.push_back(a);
        }
    }
    const size_t wanted = command == "list" ? 1 : 2;
    if (operands.size() != wanted)
        return UsageError(c, command + " takes " + std::to_string(wanted) + " file or folder name" +
                          (wanted == 1 ? "" : "s") + ", not " + std::to_string(operands.size()));
    if (command == "build") return Build(c, operands[0], operands[1], format, force, base, partial);
    if (command == "list") return PathFits(c, operands[0]) ? List(c, operands[0]) : kFailed;
    return Extract(c, operands[0], operands[1], force);
}

}  // namespace txdtool
