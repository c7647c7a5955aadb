/*
 * Works out which plug-in files a loader in a given folder would load, and in what order, seeing
 * folders only through the lister passed in. AsiLoadOrder lists the root, finds the special
 * subfolders in that listing and appends steps, partly through AddFolder. The lister's order is
 * kept as it comes: nothing is sorted here.
 */
#include "sim/asi_order.h"

#include <cctype>

namespace sim {
namespace {

bool EndsWithAsi(const std::string& name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') return false;
    const char* asi = "asi";
    for (int i = 0; i < 3; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[name.size() - 3 + i])) != asi[i]) return false;
    }
    return true;
}

// The result points into `entries`, so that vector must outlive it unchanged; null when no entry
// of the wanted kind matches.
const FolderEntry* Find(const std::vector<FolderEntry>& entries, const std::string& name, bool folder) {
    for (const FolderEntry& entry : entries) {
        if (entry.folder == folder && SameWindowsPath(entry.name, name)) return &entry;
    }
    return nullptr;
}

// The *.asi files directly in `folder`, as the loader's search of "*.asi" finds them.
void AddFolder(const std::string& folder, const FolderLister& list, std::vector<AsiStep>& steps) {
    for (const FolderEntry& entry : list(folder)) {
        if (!entry.folder && EndsWithAsi(entry.name)) steps.push_back({folder, folder + "\\" + entry.name});
    }
}

}  // namespace

bool SameWindowsPath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Either slash counts as a backslash, so "C:/game/a.asi" matches "C:\GAME\A.ASI".
        const char x = a[i] == '/' ? '\\' : a[i], y = b[i] == '/' ? '\\' : b[i];
        if (std::toupper(static_cast<unsigned char>(x)) != std::toupper(static_cast<unsigned char>(y))) return false;
    }
    return true;
}

std::vector<AsiStep> AsiLoadOrder(const std::string& loaderFolder, const FolderLister& list) {
    std::vector<AsiStep> steps;
    const std::vector<FolderEntry> root = list(loaderFolder);
    if (const FolderEntry* modloader = Find(root, "modloader", true)) {
        const std::string folder = loaderFolder + "\\" + modloader->name;
        for (const FolderEntry& entry : list(folder)) {
            if (!entry.folder && SameWindowsPath(entry.name, "modloader.asi")) {
                steps.push_back({loaderFolder, folder + "\\" + entry.name});
            }
        }
    }
    AddFolder(loaderFolder, list, steps);
    for (const char* name : {"scripts", "plugins"}) {
        const FolderEntry* found = Find(root, name, true);
        if (found == nullptr) continue;
        const std::string folder = loaderFolder + "\\" + found->name;
        // With scripts\a.asi and scripts\sub\z.asi, z.asi is pushed first, because the folder's
        // own files wait for the AddFolder call after this loop.
        for (const FolderEntry& entry : list(folder)) {
            if (entry.folder) AddFolder(folder + "\\" + entry.name, list, steps);
        }
        AddFolder(folder, list, steps);
    }
    return steps;
}

}  // namespace sim
