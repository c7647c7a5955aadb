// veldrane-txd: builds, lists and extracts the plug-in's texture dictionaries.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "names.h"
#include "txd_commands.h"
#include "utf8_path.h"

#ifdef _WIN32
#include <windows.h>
// needs windows.h first
#include <shellapi.h>
#endif

namespace {

namespace fs = std::filesystem;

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

}  // namespace

int main(int argc, char** argv) {
    try {
        return txdtool::Run(Arguments(argc, argv), {stdout, stderr});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldrane-txd: %s\n", txd::Printable(e.what()).c_str());
        return txdtool::kFailed;
    }
}
