// The order in which Ultimate ASI Loader (vorbisFile.dll or dinput8.dll beside
// gta_sa.exe) loads plug-ins: modloader\modloader.asi, then the *.asi files of
// its own folder, then scripts\ and plugins\, each subfolder of those (one
// level) before the folder itself; within a folder in the order FindFirstFileW
// gives. While a file loads, the current directory is its folder. The
// simulated host and the stand-in gta_sa.exe both load in this order.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct FolderEntry {
    std::string name;
    bool folder;
};
// A folder's entries in FindFirstFileW's order, without "." and ".."; none for a missing folder.
using FolderLister = std::function<std::vector<FolderEntry>(const std::string& windowsFolder)>;

struct AsiStep {
    std::string folder;  // the current directory while the file loads
    std::string path;    // the file's full path, as the loader passes it to LoadLibraryW
};

// The files the loader in `loaderFolder` (a full Windows path, no trailing
// separator) would load, in its order. modloader.asi loads with the current
// directory at the loader's folder.
std::vector<AsiStep> AsiLoadOrder(const std::string& loaderFolder, const FolderLister& list);

// Whether two Windows paths name the same file: the loader skips a file only
// when a module of that very path is loaded.
bool SameWindowsPath(const std::string& a, const std::string& b);

}  // namespace sim
