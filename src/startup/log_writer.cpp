#include "startup/log_writer.h"

#include "core/log.h"
#include "patch/ini_values.h"

extern "C" {
constinit HANDLE volatile LogThreadHandle = nullptr;
}

namespace {
constinit HANDLE LogFile = INVALID_HANDLE_VALUE;
constinit uint32_t LogFileBytes = 0;

void StopLog() {
    LogEnabled = 0;
    LogLength = 0;
}
}  // namespace

void StartLog() {
    if (ReadIniInteger("Log", 1) == 0) {
        StopLog();
        return;
    }
    // Others may read it while the game runs; nobody else writes it.
    LogFile = CreateFileA("Veldrane\\Veldrane.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (LogFile == INVALID_HANDLE_VALUE) StopLog();
}

bool LogIsOpen() { return LogFile != INVALID_HANDLE_VALUE; }

void FlushLog() {
    if (LogFile == INVALID_HANDLE_VALUE || LogLength == 0) return;
    // Whole lines only: the lines that would pass the limit are dropped.
    uint32_t length = LogLength;
    while (length > 0 && LogFileBytes + length > LogFileLimit) {
        do --length;
        while (length > 0 && LogBuffer[length - 1] != '\n');
    }
    DWORD written = 0;
    if (length > 0 && (!WriteFile(LogFile, LogBuffer, length, &written, nullptr) || written != length)) {
        CloseHandle(LogFile);
        LogFile = INVALID_HANDLE_VALUE;
        StopLog();
        return;
    }
    LogFileBytes += length;
    LogLength = 0;
}
