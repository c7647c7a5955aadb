// The differential probe: one table of Windows calls, run through the simulated
// Windows layer and through Wine. What differs per platform is in one small file
// each (probe_sim.cpp, probe_windows.cpp).
#pragma once

#include <string>

#include "core/platform.h"

namespace probe {

// Makes `folder` the current directory of the calls (the simulator's C:\GAME).
bool EnterFolder(const char* folder);
// The current directory as GetFullPathNameA sees it, and the probe's own file name.
std::string CurrentDirectory();
std::string OwnFileName(const char* argv0);

bool MakeDirectory(const char* path);
// A table's name (UTF-8) as the wide functions take it.
std::basic_string<WCHAR> WideName(const std::string& utf8);
// A symbolic (or hard) link at `path`; only where the folder is written.
bool MakeLink(const char* path, const char* target, bool symbolic);
bool MakeReadOnly(const char* path);

// Reads the table from stdin and prints one line per call to stdout.
// Returns false when the table is malformed.
bool RunTable(const std::string& self);
// Writes the table's files into the current folder of the running platform.
bool WriteTableFiles(const char* folder);

}  // namespace probe
