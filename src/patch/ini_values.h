// Reading start options and layout values from INI files. Values are read one
// at a time through the system's profile functions; a missing file, section,
// key, an empty value or anything that is not a number gives the default.
#pragma once

#include <stdint.h>

// The decimal separator of every text-to-float conversion in the plug-in. It is
// our own setting (start-up sets it to the comma); the host's and the system's
// number formats are not touched.
extern "C" char DecimalSeparator;

// Integer: optional blanks, an optional sign, then decimal digits within the
// 32-bit signed range, or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// taken as a 32-bit pattern (so $FFFFFFFF is -1). Nothing may follow.
bool ParseIniInteger(const char* text, int32_t* value);

// Float: optional blanks, an optional sign, digits with an optional decimal
// separator and fraction, an optional exponent, optional blanks. A point is read
// as the decimal separator too, since most programs write one: 40.6 is 40,6.
// Values beyond the range of a 32-bit float are refused.
bool ParseIniFloat(const char* text, float* value);

// The INI file open at the time. Opening stores the full path (in UTF-16, so
// that any folder name works) and logs whether the file is there; nothing is
// read until a key is asked for. Every key is read from section "MAIN".
void OpenCurrentIni(const char* relativePath);
void CloseCurrentIni();

// Where a value came from. Missing covers a missing file, section or key.
enum class IniSource : uint8_t { File, Missing, Empty, Unreadable };
// Each stores the value only when it came from the file.
IniSource ReadIniInteger(const char* key, int32_t* value);
IniSource ReadIniFloat(const char* key, float* value);
// The text of the last value read, as the profile function gave it.
const char* IniText();

// The same with a default, and one log line: the value used and its source.
int32_t ReadIniInteger(const char* key, int32_t defaultValue);
float ReadIniFloat(const char* key, float defaultValue);

// What became of one key read for the layout.
enum class KeyOutcome : uint8_t { Used, Missing, Empty, Unreadable, OutOfRange, MovedOutOfRange };
// Told of every layout key as it is read, with its outcome and the text read
// (IniText()); null unless a tool sets it. The plug-in itself only logs.
using KeyObserver = void (*)(const char* key, KeyOutcome outcome);
extern KeyObserver LayoutKeyObserver;
void ReportKey(const char* key, KeyOutcome outcome);
// The same for a key that did not come from the file.
void ReportIniKey(const char* key, IniSource source);

class LogLine;
// Appends " (file)", " (missing)", " (empty)" or " (unreadable "text")" to a
// key's log line, then `outcome` when the value did not come from the file.
void LogIniSource(LogLine& line, IniSource source, const char* outcome);
// The log's name for the file open now: "Main.ini" or "Radar.ini".
const char* CurrentIniName();

constexpr uint32_t IniValueBufferSize = 2048;
