#include "startup/log_writer.h"

#include "core/log.h"
#include "patch/ini_values.h"

namespace {
constinit HANDLE LogFile = INVALID_HANDLE_VALUE;
constinit uint32_t LogFileBytes = 0;

constinit bool LogFull = false;  // the limit was reached and said so

void StopLog() {
    LogEnabled = 0;
    LogLength = 0;
    LogFlusher = nullptr;
}

bool WriteAll(const char* bytes, uint32_t length) {
    DWORD written = 0;
    if (WriteFile(LogFile, bytes, length, &written, nullptr) && written == length) return true;
    CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
    StopLog();
    return false;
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
    if (LogFile == INVALID_HANDLE_VALUE) {
        StopLog();
        return;
    }
    LogFlusher = FlushLog;
}

bool LogIsOpen() { return LogFile != INVALID_HANDLE_VALUE; }

void FlushLog() {
    if (LogFile == INVALID_HANDLE_VALUE || LogLength == 0) return;
    if (LogFull) {
        LogLength = 0;  // the file said that nothing after its limit is written
        return;
    }
    // Whole lines only: the lines that would pass the limit are dropped.
    uint32_t length = LogLength;
    uint32_t dropped = 0;
    while (length > 0 && LogFileBytes + length > LogFileLimit) {
        do --length;
        while (length > 0 && LogBuffer[length - 1] != '\n');
        ++dropped;
    }
    if (length > 0 && !WriteAll(LogBuffer, length)) return;
    LogFileBytes += length;
    LogLength = 0;
    if (dropped == 0 || LogFull) return;
    LogFull = true;
    uint32_t markLength = 0;
    LogLine mark;
    mark.Text("log full at ").Decimal(LogFileLimit).Text(" bytes: ").Decimal(dropped)
        .Text(dropped == 1 ? " line" : " lines").Text(" not written, nor any after them");
    const char* text = mark.Finished(&markLength);
    WriteAll(text, markLength);
}
