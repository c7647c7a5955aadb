// Veldrane's data folder, found once at start-up: Veldrane\ beside the plug-in's
// own file first, then Veldrane\ in the game's folder (beside the running
// executable). An ASI loader may load the plug-in from scripts\ or plugins\ and
// set the current directory there while it does, and the game opens the paths
// it is given later, relative to its own folder. So there are two spellings of
// each path: one for the plug-in's own start-up, relative to the current
// directory now, and one for the game, relative to the game's folder. Where the
// plug-in, its data folder and the current directory are the game's folder,
// both are the plain "Veldrane\name".
#pragma once

#include <stdint.h>

#include "core/platform.h"

// The game's routines copy a path into a buffer of MAX_PATH bytes.
constexpr uint32_t DataPathSize = MAX_PATH;

// Finds the data folder for the plug-in `self` (nullptr: the executable's own
// module) and logs which it uses. Before any file of it is read.
void FindDataFolder(HMODULE self);
// The data folder as start-up reaches it now (relative to the current
// directory) and as the game does (relative to its own folder): what
// FindDataFolder found; "Veldrane" for both until then. (data_paths.cpp)
void SetDataPrefixes(const char* now, const char* game, bool gameSpelt);
// `name` in the data folder, as start-up opens it now. "" when it cannot be
// spelt in the ANSI code page or within MAX_PATH.
const char* DataPathNow(const char* name, char (&path)[DataPathSize]);
// `name` in the data folder as the game opens it, relative to its own folder:
// false, and "", when that cannot be spelt for the game's routines.
bool DataPathForGame(const char* name, char (&path)[DataPathSize]);

// `name`, a path relative to the game's folder, as start-up opens it now:
// `name` itself until the data folder is found or where the current directory
// is the game's folder; "" when it cannot be spelt within MAX_PATH.
const char* GamePathNow(const char* name, char (&path)[DataPathSize]);

// The running executable as start-up opens it now (relative to the current
// directory; "" when Windows' ANSI functions cannot spell it, "gta_sa.exe"
// when the game's path is not known), and its folder and file name for the
// log and the message; "" when not known.
const char* ExecutableNow();
const WCHAR* ExecutableFolder();
const WCHAR* ExecutableFileName();
