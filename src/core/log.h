// The log's lines and marks. Start-up composes lines on the loader's thread
// and keeps them here until the log's writer puts them in Veldrane.log. Hooks
// and workers never compose a line: they only mark what happened, with one
// byte store, and the writer's thread turns the marks into lines.
#pragma once

#include <stdint.h>

#include "core/platform.h"

constexpr uint32_t LogBufferSize = 8192;
constexpr uint32_t LogLineSize = 240;

extern "C" {
extern volatile uint8_t LogEnabled;  // 1 until start-up reads Log=0
extern char LogBuffer[LogBufferSize];
extern uint32_t LogLength;  // bytes waiting for the writer

// First entries, in the order of the hooks start-up writes.
enum HookMark { StatusDrawMark, AmmoTextMark, AmmoCaptureTwoMark, AmmoCaptureOneMark, TextureLoadMark, HookMarkCount };
extern volatile uint8_t HookEntered[HookMarkCount];

// Thread starts: the seven workers in creation order, then the phone and about threads.
enum ThreadMark {
    RingSegmentMark, MoneyMark, VitalsMark, DamageMark, WantedMark, WeaponMark, HudStateMark, PhoneMark, AboutMark,
    ThreadMarkCount
};
extern volatile uint8_t ThreadStarted[ThreadMarkCount];
}

inline void MarkThreadStarted(ThreadMark mark) { ThreadStarted[mark] = 1; }
inline void MarkHookEntered(HookMark mark) {
    if (HookEntered[mark] == 0) HookEntered[mark] = 1;
}

// One line under construction; End() adds CRLF and keeps it for the writer,
// or drops it when the log is off or full. Never fails, never blocks.
class LogLine {
public:
    LogLine& Text(const char* text);
    // Text from outside (an INI value), cut short, in quotes, control
    // characters and bytes above 126 written as \xHH.
    LogLine& Raw(const char* text);
    // UTF-16 text (a path with any folder names), written as UTF-8.
    LogLine& Wide(const WCHAR* text);
    LogLine& Decimal(int64_t value);
    LogLine& Hex(uint32_t value, int digits);
    LogLine& Float(float value);  // with a decimal comma, as the INI files write it
    LogLine& Bytes(uint32_t address, uint32_t count);  // "9C F0 89 00"
    void End();

private:
    void Put(char c);
    char text_[LogLineSize];
    uint32_t length_ = 0;
};
