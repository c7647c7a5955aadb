// veldrane-txd: builds, lists and extracts the plug-in's texture dictionaries.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "png.h"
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
    "  veldrane-txd build DIR OUT.txd    one texture per DIR/*.png, named after the file\n"
    "  veldrane-txd list FILE.txd        prints each texture's name and size\n"
    "  veldrane-txd extract FILE.txd DIR writes DIR/<name>.png for every texture\n";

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

void Error(const std::string& message) {
    std::fprintf(stderr, "veldrane-txd: %s\n", message.c_str());
}

bool EndsWithPng(const std::string& file) {
    if (file.size() < 4) return false;
    std::string ext = file.substr(file.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext == ".png";
}

// Texture names become file names on extraction; refuse the ones that would escape DIR or
// that Windows cannot store.
bool UsableAsFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string("/\\:*?\"<>|").find(c) != std::string::npos)
            return false;
    return true;
}

int Build(const std::string& dir, const std::string& outPath) {
    std::error_code ec;
    const fs::path folder = txd::PathFromUtf8(dir);
    if (!fs::is_directory(folder, ec)) {
        Error("'" + dir + "' is not a folder");
        return kFailed;
    }
    std::vector<std::string> files;  // file names within the folder
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = txd::Utf8FromPath(it->path().filename());
        if (EndsWithPng(file) && it->is_regular_file(ec)) files.push_back(file);
    }
    if (ec) {
        Error("cannot list '" + dir + "': " + ec.message());
        return kFailed;
    }
    if (files.empty()) {
        Error("no .png files in '" + dir + "'");
        return kFailed;
    }
    std::sort(files.begin(), files.end());

    txd::Dictionary dict;
    bool ok = true;
    for (const std::string& file : files) {
        txd::Texture t;
        std::string error;
        const std::string path = txd::Utf8FromPath(folder / txd::PathFromUtf8(file));
        if (!txd::LoadPng(path, t, error)) {
            Error(error);
            ok = false;
            continue;
        }
        t.name = file.substr(0, file.size() - 4);
        const std::string problem = txd::CheckTexture(t);
        if (!problem.empty()) {
            Error("'" + path + "': " + problem);
            ok = false;
            continue;
        }
        dict.textures.push_back(std::move(t));
    }
    if (!ok) return kFailed;
    std::string error;
    if (!txd::WriteFile(outPath, dict, error)) {
        Error(error);
        return kFailed;
    }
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
        std::printf("%s %ux%u\n", t.name.c_str(), static_cast<unsigned>(t.width),
                    static_cast<unsigned>(t.height));
    return kOk;
}

int Extract(const std::string& path, const std::string& dir) {
    txd::Dictionary dict;
    std::string error;
    if (!txd::ReadFile(path, dict, error)) {
        Error(error);
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures) {
        if (!UsableAsFileName(t.name)) {
            Error(path + ": texture '" + t.name +
                  "' cannot be used as a file name; nothing extracted");
            return kFailed;
        }
    }
    const fs::path folder = txd::PathFromUtf8(dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        Error("cannot create '" + dir + "': " + ec.message());
        return kFailed;
    }
    for (const txd::Texture& t : dict.textures) {
        const std::string png = txd::Utf8FromPath(folder / txd::PathFromUtf8(t.name + ".png"));
        if (!txd::SavePng(png, t, error)) {
            Error(error);
            return kFailed;
        }
    }
    return kOk;
}

int Run(const std::vector<std::string>& args) {
    const std::string command = args.size() > 1 ? args[1] : "";
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsageText, stdout);
        return kOk;
    }
    if (command == "build" && args.size() == 4) return Build(args[2], args[3]);
    if (command == "list" && args.size() == 3) return List(args[2]);
    if (command == "extract" && args.size() == 4) return Extract(args[2], args[3]);
    std::fputs(kUsageText, stderr);
    return kUsage;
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
