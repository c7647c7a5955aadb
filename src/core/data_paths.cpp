#include "core/data_folder.h"

namespace {

// Until start-up has found the data folder (and in a tool, which never does),
// the folder below the current directory, as the plug-in has always read it.
constinit char NowPrefix[DataPathSize] = {};
constinit char GamePrefix[DataPathSize] = {};
constinit bool PrefixesSet = false;
constinit bool GamePrefixUsable = true;

// `prefix` and `name` joined by a separator (`name` alone for no prefix).
bool Join(const char* prefix, const char* name, char (&path)[DataPathSize]) {
    uint32_t length = 0;
    for (const char* parts[] = {prefix, prefix[0] != '\0' ? "\\" : "", name}; const char* part : parts) {
        for (const char* p = part; *p != '\0'; ++p) {
            if (length + 1 >= DataPathSize) return false;
            path[length++] = *p;
        }
    }
    path[length] = '\0';
    return true;
}

void Keep(const char* from, char (&to)[DataPathSize]) {
    uint32_t i = 0;
    for (; from[i] != '\0' && i + 1 < DataPathSize; ++i) to[i] = from[i];
    to[i] = '\0';
}

}  // namespace

void SetDataPrefixes(const char* now, const char* game, bool gameSpelt) {
    Keep(now, NowPrefix);
    Keep(game, GamePrefix);
    GamePrefixUsable = gameSpelt;
    PrefixesSet = true;
}

const char* DataPathNow(const char* name, char (&path)[DataPathSize]) {
    if (!Join(PrefixesSet ? NowPrefix : "Veldrane", name, path)) path[0] = '\0';
    return path;
}

bool DataPathForGame(const char* name, char (&path)[DataPathSize]) {
    if (GamePrefixUsable && Join(PrefixesSet ? GamePrefix : "Veldrane", name, path)) return true;
    path[0] = '\0';
    return false;
}
