// Copies of Veldrane in one process: one beside gta_sa.exe and another, of any
// version, left in scripts\ would hook every site twice and fight over the
// host's code. Each copy names itself in a file mapping of its own, named for
// the process and a number: the first copy takes number 0 and runs; a later
// copy finds that name taken, takes the next free number, writes its version
// and path into its own mapping and stands down. The first copy reads those
// records for its log. No copy writes into memory another copy owns.
#pragma once

#include "core/platform.h"

// Copies a process can tell apart; a later copy beyond them stands down unnamed.
constexpr int CopyCount = 8;

// True when another copy runs in this process: this one, `self`, must then
// patch nothing and start nothing.
bool StandDownForFirstCopy(HMODULE self);
// A copy from before the mappings (1.0.0) names itself nowhere and sees no
// other copy: it hooks and patches whatever runs beside it. What gives it away,
// whatever its build's layout, is the one thing every such release does at
// start-up: it points the game's HUD dictionary path at the text
// "Veldrane\hud.txd" in its own image. True when a module other than this one
// and the game has done so; `path` then names that module's file.
bool OlderCopyRuns(WCHAR (&path)[MAX_PATH + 1]);
// This copy was loaded after the older one, which has every hook: its log
// names both, and this copy patches nothing but, where the game could not
// load the older copy's hud.txd, the game's own HUD dictionary path.
void StandDownForOlderCopy(const WCHAR* older);
// The older one was loaded after this copy and took the hooks over: the same
// for the HUD dictionary, and this copy's threads are stopped. For the log's
// thread, which looks for it; true when there was one.
bool AnswerLaterOlderCopy();
// Log lines for the later copies that have named themselves since the last
// call: each one's version and path, and this copy's.
void LogOtherCopies();
