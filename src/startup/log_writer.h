// The log's writer: Veldrane\Veldrane.log, written afresh at every start. The
// loader's thread writes start-up's lines as it goes; afterwards LogThread
// turns the marks of hooks and workers into lines. A file that cannot be
// created or written ends the log, never the plug-in.
#pragma once

#include <stdint.h>

#include "core/platform.h"

constexpr uint32_t LogFileLimit = 16384;  // bytes; lines beyond are dropped

// Reads Log from Main.ini (the INI open now) and, unless it is 0, creates the file.
void StartLog();
bool LogIsOpen();
// Writes the lines waiting in the log's buffer; on the loader's thread during
// the attach, on LogThread afterwards.
void FlushLog();

extern "C" {
DWORD WINAPI LogThread(LPVOID);
extern HANDLE volatile LogThreadHandle;  // null when the log is off
}
