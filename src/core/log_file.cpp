#include "core/log_file.h"

#include "core/log.h"

constinit HANDLE LogFile = INVALID_HANDLE_VALUE;

namespace {

constinit uint32_t LogFileBytes = 0;
constinit bool LogFull = false;  // the limit was reached and said so
constinit const char* SkipReason = nullptr;
constinit const char* LogFileName = "Veldrane\\Veldrane.log";

bool WriteAll(const char* bytes, uint32_t length) {
    DWORD written = 0;
    if (WriteFile(LogFile, bytes, length, &written, nullptr) && written == length) return true;
    CloseHandle(LogFile);
    LogFile = INVALID_HANDLE_VALUE;
    StopLog();
    return false;
}

}  // namespace

bool LogIsOpen() { return LogFile != INVALID_HANDLE_VALUE; }

void StopLog() {
    LogEnabled = 0;
    LogLength = 0;
    LogFlusher = nullptr;
}

void NameLogFile(const char* path) { LogFileName = path; }

void SkipLog(const char* reason) {
    StopLog();
    SkipReason = reason;
}

// The game goes on without a message box; the debugger's output is the one
// place left that touches no file.
void SayWhyTheLogIsSkipped() {
    if (SkipReason == nullptr) return;
    char text[160];
    uint32_t length = 0;
    const char* const parts[] = {"Veldrane: ", LogFileName, " is not written: ", SkipReason, "\r\n"};
    for (const char* part : parts) {
        while (*part != '\0' && length < sizeof text - 1) text[length++] = *part++;
    }
    text[length] = '\0';
    SkipReason = nullptr;
    OutputDebugStringA(text);
}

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
    if (dropped == 0) return;
    LogFull = true;
    uint32_t markLength = 0;
    LogLine mark;
    mark.Text("log full at ").Decimal(LogFileLimit).Text(" bytes: ").Decimal(dropped)
        .Text(dropped == 1 ? " line" : " lines").Text(" not written, nor any after them");
    const char* text = mark.Finished(&markLength);
    WriteAll(text, markLength);
}
