// veldrane-txd: builds, lists and extracts the plug-in's texture dictionaries.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "names.h"
#include "png.h"
#include "texture_names.h"
#include "txd.h"
#include "utf8_path.h"

#ifdef _WIN32
#include <windows.h>
// needs windows.h first
#include <shellapi.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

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
    "      in it, unless --partial is given.\n"
    "  veldrane-txd list FILE.txd\n"
    "      prints each texture's name, size and format\n"
    "  veldrane-txd extract [--force] FILE.txd DIR\n"
    "      writes DIR/<name>.png for every texture; --force replaces files already there\n";

// Everything below works on UTF-8; the Windows command line is wide, so convert it here.
std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) args.push_back(txd::Utf8FromPath(fs::path(wide[i])));
        LocalFree(wide);
        return args;
    }
#endif
    args.assign(argv, argv + argc);
    return args;
}

// Names and paths come from files and the command line; never print them raw.
void Error(const std::string& message) {
    std::fprintf(stderr, "veldrane-txd: %s\n", txd::Printable(message).c_str());
}

void Wrote(const std::string& path, const std::string& what) {
    std::printf("wrote %s (%s)\n", txd::Printable(path).c_str(), what.c_str());
}

int UsageError(const std::string& message) {
    Error(message);
    std::fputs(kUsageText, stderr);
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
bool PathFits(const std::string& path, size_t more = 0) {
    const std::string problem = txd::PathTooLong(path, more);
    if (problem.empty()) return true;
    Error(problem);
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
bool ReadBase(const std::string& basePath, const std::string& outPath, bool force,
              txd::Dictionary& base, std::string& baseShown) {
    std::string error;
    if (!basePath.empty()) {
        if (!txd::ReadFile(basePath, base, error)) {
            Error(error);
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
        std::fprintf(stderr, "veldrane-txd: warning: %s; every texture is encoded anew\n",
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

// The textures Veldrane looks up in a dictionary of OUT's file name (any case);
// empty for a name that is not one of its dictionaries.
std::vector<std::string> NamesLookedUp(const std::string& outPath) {
    std::string file = txd::Utf8FromPath(txd::PathFromUtf8(outPath).filename());
    std::transform(file.begin(), file.end(), file.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    for (const artgen::DictionaryNames& d : artgen::kDictionaries)
        if (d.file == file) return std::vector<std::string>(d.names.begin(), d.names.end());
    return {};
}

// The texture's index in `d`, or past every index when `d` lacks it.
size_t PlaceIn(const txd::Dictionary& d, const std::string& name) {
    for (size_t i = 0; i < d.textures.size(); ++i)
        if (d.textures[i].name == name) return i;
    return d.textures.size();
}

int Build(const std::string& dir, const std::string& outPath, FormatChoice choice, bool force,
          const std::string& basePath, bool partial) {
    // A texture's file: its name (31 at most) and ".png"; the new dictionary: its
    // temporary name (".new" and two digits).
    if (!PathFits(dir, 1 + txd::kMaxNameLength + 4) || !PathFits(outPath, 6) || !PathFits(basePath)) return kFailed;
    std::error_code ec;
    const fs::path folder = txd::PathFromUtf8(dir);
    if (!fs::is_directory(folder, ec)) {
        Error(fs::exists(folder, ec) ? "'" + dir + "' is a file; build takes a folder of PNG files"
                                     : "there is no folder '" + dir + "'");
        return kFailed;
    }
    const fs::file_status outStatus = fs::symlink_status(txd::PathFromUtf8(outPath), ec);
    if (fs::is_directory(outStatus)) {
        Error("'" + outPath + "' is a folder");
        return kFailed;
    }
    if (fs::exists(outStatus) && !force) {
        Error("'" + outPath + "' already exists; add --force to replace it");
        return kFailed;
    }
    txd::Dictionary base;
    std::string baseShown;
    if (!ReadBase(basePath, outPath, force, base, baseShown)) return kFailed;

    std::vector<std::string> files;  // file names within the folder
    bool ok = true;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = txd::Utf8FromPath(it->path().filename());
        const std::string shown = txd::Utf8FromPath(it->path());
        if (!EndsWithPng(file)) {
            if (OtherPicture(file)) {
                std::fprintf(stderr, "veldrane-txd: skipped '%s': only .png files become textures\n",
                             txd::Printable(shown).c_str());
            }
            continue;
        }
        std::error_code typeError;
        const fs::file_status status = fs::status(it->path(), typeError);
        if (fs::is_regular_file(status)) {
            files.push_back(file);
        } else if (fs::is_symlink(fs::symlink_status(it->path(), typeError)) && !fs::exists(status)) {
            Error("'" + shown + "' is a link to nothing");
            ok = false;
        } else {
            Error("'" + shown + "' is not a file");
            ok = false;
        }
    }
    if (ec) {
        Error("cannot list '" + dir + "': " + ec.message());
        return kFailed;
    }
    if (files.empty() && ok) {
        Error("no .png files in '" + dir + "'");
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
            Error("'" + path + "': " + nameProblem);
            ok = false;
            continue;
        }
        const std::string name = t.name;
        if (!txd::LoadPng(path, t, error, txd::kMaxSide)) {
            Error(error);
            ok = false;
            continue;
        }
        t.name = name;
        const txd::Texture* old = txd::Find(base, name);
        if (old != nullptr) {
            const std::string change = txd::SizeChange(*old, t);
            if (!change.empty())
                std::fprintf(stderr, "veldrane-txd: note: '%s': %s\n", txd::Printable(path).c_str(),
                             txd::Printable(change).c_str());
        }
        if (old != nullptr && KeepStored(t, *old, choice)) {
            ++kept;
        } else if (choice != FormatChoice::kArgb) {
            t.format = txd::CompressedFormatFor(t);
        }
        const std::string problem = txd::CheckTexture(t);
        if (!problem.empty()) {
            Error("'" + path + "': " + problem);
            ok = false;
            continue;
        }
        dict.textures.push_back(std::move(t));
    }
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) {
        Error("'" + dir + "': " + clash);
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
            Error(what + "; add their PNGs, give the old dictionary with --base, or add --partial");
            return kFailed;
        }
        std::fprintf(stderr, "veldrane-txd: note: %s (--partial)\n", txd::Printable(what).c_str());
    }

    std::string error;
    std::vector<uint8_t> bytes;
    if (!txd::Write(dict, bytes, error) ||
        !txd::SaveBytes(outPath, bytes, force ? txd::Existing::kReplace : txd::Existing::kRefuse, error)) {
        Error(error);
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
    Wrote(outPath, what);
    return kOk;
}

int List(const std::string& path) {
    txd::Dictionary dict;
    std::string error;
    if (!txd::ReadFile(path, dict, error)) {
        Error(error);
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures)
        std::printf("%s %s %s\n", txd::Printable(t.name).c_str(), SizeText(t).c_str(),
                    txd::FormatName(t.format));
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) Error("warning: " + path + ": " + clash);
    return kOk;
}

int Extract(const std::string& path, const std::string& dir, bool force) {
    txd::Dictionary dict;
    std::string error;
    if (!PathFits(path)) return kFailed;
    if (!txd::ReadFile(path, dict, error)) {
        Error(error);
        return kFailed;
    }
    // Everything is checked before the first file is written, so a refusal leaves no trace.
    bool ok = true;
    for (size_t i = 0; i < dict.textures.size(); ++i) {
        const std::string problem = txd::FileNameProblem(dict.textures[i].name);
        if (!problem.empty()) {
            Error(path + ": texture " + std::to_string(i) + " '" + dict.textures[i].name +
                  "' cannot be a file name: " + problem);
            ok = false;
        }
    }
    const std::string clash = txd::NameClash(dict);
    if (!clash.empty()) {
        Error(path + ": " + clash + "; their files would overwrite each other");
        ok = false;
    }
    size_t longest = 0;
    for (const txd::Texture& t : dict.textures) longest = std::max(longest, t.name.size());
    // Each file: a separator, its name, ".png" and, while it is written, ".new" and two digits.
    if (ok && !PathFits(dir, 1 + longest + 4 + 6)) ok = false;
    const fs::path folder = txd::PathFromUtf8(dir);
    std::error_code ec;
    if (ok) {
        for (const txd::Texture& t : dict.textures) {
            const fs::path png = folder / txd::PathFromUtf8(t.name + ".png");
            const fs::file_status there = fs::symlink_status(png, ec);
            if (!fs::exists(there)) continue;
            const std::string shown = txd::Utf8FromPath(png);
            if (fs::is_directory(there)) {
                Error("'" + shown + "' is a folder");
                ok = false;
            } else if (!force) {
                Error("'" + shown + "' already exists; add --force to replace it");
                ok = false;
            }
        }
    }
    if (!ok) {
        Error("nothing extracted");
        return kFailed;
    }
    if (fs::exists(fs::symlink_status(folder, ec)) && !fs::is_directory(folder, ec)) {
        Error("'" + dir + "' is not a folder");
        return kFailed;
    }
    fs::create_directories(folder, ec);
    if (ec) {
        Error("cannot create '" + dir + "': " + ec.message());
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures) {
        const std::string png = txd::Utf8FromPath(folder / txd::PathFromUtf8(t.name + ".png"));
        if (!txd::SavePng(png, t, error, force ? txd::Existing::kReplace : txd::Existing::kRefuse)) {
            Error(error);
            return kFailed;
        }
        Wrote(png, SizeText(t) + " " + txd::FormatName(t.format));
    }
    return kOk;
}

int Run(const std::vector<std::string>& args) {
    const std::string command = args.size() > 1 ? args[1] : "";
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    if (command.empty()) return UsageError("no command given");
    if (command != "build" && command != "list" && command != "extract")
        return UsageError("unknown command '" + command + "'");

    std::vector<std::string> operands;
    FormatChoice format = FormatChoice::kKeep;
    std::string base;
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
            if (i + 1 >= args.size()) return UsageError("--format needs dxt or argb");
            const std::string& name = args[++i];
            if (name != "dxt" && name != "argb")
                return UsageError("unknown format '" + name + "' (dxt or argb)");
            format = name == "dxt" ? FormatChoice::kDxt : FormatChoice::kArgb;
        } else if (a == "--base" && command == "build") {
            if (i + 1 >= args.size()) return UsageError("--base needs a dictionary");
            base = args[++i];
        } else if (a == "--partial" && command == "build") {
            partial = true;
        } else if (a == "--force" && command != "list") {
            force = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option '" + a + "' for " + command);
        } else {
            operands.push_back(a);
        }
    }
    const size_t wanted = command == "list" ? 1 : 2;
    if (operands.size() != wanted)
        return UsageError(command + " takes " + std::to_string(wanted) + " file or folder name" +
                          (wanted == 1 ? "" : "s") + ", not " + std::to_string(operands.size()));
    if (command == "build") return Build(operands[0], operands[1], format, force, base, partial);
    if (command == "list") return PathFits(operands[0]) ? List(operands[0]) : kFailed;
    return Extract(operands[0], operands[1], force);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(Arguments(argc, argv));
    } catch (const std::exception& e) {
        Error(e.what());
        return kFailed;
    }
}
