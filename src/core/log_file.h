// Veldrane\Veldrane.log once open: whole lines from the log's buffer into the
// file, up to its limit. Start-up opens it (startup/log_writer.cpp) and writes
// on the loader's thread; afterwards only the log's thread writes. A file that
// cannot be written ends the log, never the plug-in.
#pragma once

#include <stdint.h>

#include "core/platform.h"

// Bytes of lines; the lines beyond are dropped, and one more line says how many.
constexpr uint32_t LogFileLimit = 16384;

extern HANDLE LogFile;  // INVALID_HANDLE_VALUE: no log

bool LogIsOpen();
// Writes the lines waiting in the log's buffer.
void FlushLog();
// No log from here on: the buffer's lines are dropped, and no new ones kept.
void StopLog();
// The log is not written, for `reason` (a constant text). The debugger's output
// hears why later, from the log's thread: never under the loader lock.
void SkipLog(const char* reason);
// The log's path as the debugger's output names it (a constant or static text).
void NameLogFile(const char* path);
// Says the reason SkipLog kept, once, to the debugger's output.
void SayWhyTheLogIsSkipped();
