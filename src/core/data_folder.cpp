#include "core/data_folder.h"

#include "core/files.h"
#include "core/log.h"

namespace {

constexpr uint32_t WideSize = MAX_PATH + 1;
constexpr char DataFolderName[] = "Veldrane";

constinit WCHAR Executable[WideSize] = {};
constinit WCHAR GameFolder[WideSize] = {};
constinit WCHAR DataFolder[WideSize] = {};
constinit char ExecutableRelative[DataPathSize] = {};
constinit bool ExecutableKnown = false;
constinit char GameFolderNow[DataPathSize] = {};

uint32_t Length(const WCHAR* text) {
    uint32_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

void Append(WCHAR* to, const WCHAR* from, uint32_t size) {
    uint32_t at = Length(to);
    for (uint32_t i = 0; from[i] != 0 && at + 1 < size; ++i) to[at++] = from[i];
    to[at] = 0;
}

// "C:\GAME\x.asi" to "C:\GAME"; a drive's root keeps its separator ("C:\").
void CutLastPart(WCHAR* path) {
    uint32_t slash = 0;
    for (uint32_t i = 0; path[i] != 0; ++i) {
        if (path[i] == '\\' || path[i] == '/') slash = i;
    }
    path[slash == 2 ? 3 : slash] = 0;
}

WCHAR Fold(WCHAR c) { return c >= 'a' && c <= 'z' ? static_cast<WCHAR>(c - 'a' + 'A') : c == '/' ? '\\' : c; }

// A path's parts between separators: offsets and lengths, at most 64.
struct Parts {
    uint32_t start[64];
    uint32_t length[64];
    uint32_t count;
};

Parts Split(const WCHAR* path) {
    Parts parts{};
    uint32_t begin = 0;
    for (uint32_t i = 0;; ++i) {
        if (path[i] != '\\' && path[i] != '/' && path[i] != 0) continue;
        // A drive's root ends with a separator; a share's path begins with two.
        if ((i > begin || begin < 2) && parts.count < 64 && !(path[i] == 0 && i == begin && begin > 0)) {
            parts.start[parts.count] = begin;
            parts.length[parts.count++] = i - begin;
        }
        if (path[i] == 0) break;
        begin = i + 1;
    }
    return parts;
}

bool SamePart(const WCHAR* a, uint32_t aStart, uint32_t aLength, const WCHAR* b, uint32_t bStart, uint32_t bLength) {
    if (aLength != bLength) return false;
    for (uint32_t i = 0; i < aLength; ++i) {
        if (Fold(a[aStart + i]) != Fold(b[bStart + i])) return false;
    }
    return true;
}

bool SameFolder(const WCHAR* a, const WCHAR* b) {
    for (;; ++a, ++b) {
        if (Fold(*a) != Fold(*b)) return false;
        if (*a == 0) return true;
    }
}

// `to` (a full path) spelt from the folder `from` (a full path), in the ANSI
// code page: "" for `from` itself, "..\Veldrane", "scripts\Veldrane", or `to`
// whole when they share no drive. False when a character has no ANSI form or
// the spelling does not fit.
bool Relative(const WCHAR* from, const WCHAR* to, char (&out)[DataPathSize]) {
    out[0] = '\0';
    const Parts a = Split(from), b = Split(to);
    const uint32_t root = from[0] == '\\' && from[1] == '\\' ? 4 : 1;
    uint32_t common = 0;
    while (common < a.count && common < b.count &&
           SamePart(from, a.start[common], a.length[common], to, b.start[common], b.length[common])) {
        ++common;
    }
    WCHAR wide[WideSize] = {};
    if (common < root || a.count >= 64 || b.count >= 64) {
        Append(wide, to, WideSize);
    } else {
        constexpr WCHAR Up[] = {'.', '.', '\\', 0};
        for (uint32_t i = common; i < a.count; ++i) Append(wide, Up, WideSize);
        for (uint32_t i = common; i < b.count; ++i) {
            uint32_t at = Length(wide);
            for (uint32_t k = 0; k < b.length[i] && at + 2 < WideSize; ++k) wide[at++] = to[b.start[i] + k];
            wide[at++] = '\\';
            wide[at] = 0;
        }
        const uint32_t length = Length(wide);
        if (length > 0) wide[length - 1] = 0;  // the last separator
    }
    const uint32_t length = Length(wide);
    if (length == 0) return true;
    if (length + 1 >= WideSize) return false;
    BOOL lacked = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, static_cast<int>(length), out,
                                          DataPathSize - 1, nullptr, &lacked);
    if (bytes <= 0 || lacked) {
        out[0] = '\0';
        return false;
    }
    out[bytes] = '\0';
    return true;
}

DWORD ModulePath(HMODULE module, WCHAR (&path)[WideSize]) {
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        path[0] = 0;
        return 0;
    }
    path[length] = 0;
    return length;
}

bool IsFolder(const char* path) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(path[0] != '\0' ? path : ".", &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void SetDataFolder(const WCHAR* parent) {
    DataFolder[0] = 0;
    Append(DataFolder, parent, WideSize);
    WCHAR name[sizeof DataFolderName + 1];
    Widen(parent[Length(parent) - 1] == '\\' ? DataFolderName : "\\Veldrane", name, sizeof name);
    Append(DataFolder, name, WideSize);
}

}  // namespace

void FindDataFolder(HMODULE self) {
    WCHAR plugin[WideSize], current[MAX_PATH + 1];
    if (ModulePath(nullptr, Executable) == 0) {
        LogLine().Text("data folder Veldrane below the current directory: where the game lies is not known").End();
        return;
    }
    // A current directory too long for MAX_PATH (Wine allows one) is spelt
    // from by no path: they are all spelt whole.
    if (FullPathWide(".", current) == 0) current[0] = 0;
    GameFolder[0] = 0;
    Append(GameFolder, Executable, WideSize);
    CutLastPart(GameFolder);
    // Beside the plug-in first: a player who keeps it in scripts\ keeps its folder there too.
    const bool pluginKnown = ModulePath(self, plugin) != 0;
    bool beside = false;
    if (pluginKnown) {
        WCHAR pluginFolder[WideSize] = {};
        Append(pluginFolder, plugin, WideSize);
        CutLastPart(pluginFolder);
        if (SameFolder(pluginFolder, GameFolder)) {
            beside = true;  // the game's own, and nothing to look for
            SetDataFolder(GameFolder);
        } else {
            SetDataFolder(pluginFolder);
            char now[DataPathSize];
            beside = Relative(current, DataFolder, now) && IsFolder(now);
        }
    }
    if (!beside) SetDataFolder(GameFolder);
    LogLine line;
    line.Text("data folder ").Wide(DataFolder);
    if (beside) {
        line.Text(", beside ").Wide(plugin);
    } else if (pluginKnown) {
        line.Text(", the game's (none beside ").Wide(plugin).Text(")");
    } else {
        line.Text(", the game's (where Veldrane.asi lies is too long to tell)");
    }
    line.End();
    char now[DataPathSize], game[DataPathSize];
    if (Relative(current, DataFolder, now) && Relative(GameFolder, DataFolder, game)) {
        SetDataPrefixes(now, game, true);
    } else if (Relative(current, DataFolder, now)) {
        SetDataPrefixes(now, "", false);
    } else {
        LogLine().Text("data folder: its path cannot be spelt for Windows' ANSI functions; Veldrane below the current directory is read").End();
    }
    ExecutableKnown = true;
    if (!Relative(current, Executable, ExecutableRelative)) ExecutableRelative[0] = '\0';
    if (!Relative(current, GameFolder, GameFolderNow)) GameFolderNow[0] = '\0';
}

const char* GamePathNow(const char* name, char (&path)[DataPathSize]) {
    uint32_t at = 0;
    for (uint32_t i = 0; GameFolderNow[i] != '\0'; ++i) path[at++] = GameFolderNow[i];
    if (at > 0) path[at++] = '\\';
    for (uint32_t i = 0; name[i] != '\0'; ++i) {
        if (at + 1 >= DataPathSize) {
            path[0] = '\0';
            return path;
        }
        path[at++] = name[i];
    }
    path[at] = '\0';
    return path;
}

const char* ExecutableNow() { return ExecutableKnown ? ExecutableRelative : "gta_sa.exe"; }
const WCHAR* ExecutableFolder() { return GameFolder; }
const WCHAR* ExecutableFileName() {
    uint32_t name = 0;
    for (uint32_t i = 0; Executable[i] != 0; ++i) {
        if (Executable[i] == '\\' || Executable[i] == '/') name = i + 1;
    }
    return Executable + name;
}
