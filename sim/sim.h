// The simulated Windows layer and host process, for tests and tools.
//
// Plug-in threads are real threads that run one at a time on a virtual clock:
// time moves only when every thread waits, to the earliest wake-up, so a test
// that runs 5200 ms of a worker's life takes milliseconds and gives the same
// result every run. The thread that drives a test plays the loader's thread
// and the host's drawing thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "sim/asi_order.h"
#include "sim/schedule_rule.h"

namespace sim {

// ---- Clock and threads ------------------------------------------------------
enum class ClockMode { Virtual, RealTime };
void SetClockMode(ClockMode mode);  // before any thread exists
ClockMode GetClockMode();

// Virtual cost of Sleep(0): it lets every other thread due at the same moment
// run first, and moves the sleeper this little into the future so that a thread
// that only ever sleeps 0 cannot hold the clock still (schedule_rule.h).
constexpr uint64_t ZeroSleepCostMicroseconds = schedule::ZeroSleepCostMicroseconds;

// Every Sleep on the virtual clock lasts this much longer than asked, as a real
// system's timer granularity and scheduling make it (0 by default): a result that
// changes with it depends on the real clock's drift.
void SetSleepOverrun(uint32_t microseconds);

uint64_t NowMicroseconds();
// The local time GetLocalTime gives when the clock reads 0: Wednesday 16 December
// 2026, 10:00:00.000; it moves with the clock.
constexpr uint64_t LocalTimeAtStartSeconds = 10 * 3600;
inline uint64_t NowMilliseconds() { return NowMicroseconds() / 1000; }

// Runs every thread due up to now + ms, then sets the clock to exactly that time.
void RunFor(uint32_t milliseconds);
// Runs until `condition` holds, checked after every moment at which threads ran.
// Returns false if `limit` milliseconds pass first; WaitReport() then says why.
bool RunUntil(const std::function<bool()>& condition, uint32_t limitMilliseconds);
std::string WaitReport();  // the clock and every thread with its state and wake-up

struct ThreadInfo {
    int index;  // creation order, from 0
    std::string name;
    uintptr_t startRoutine;
    bool started, finished, suspended, handleOpen;
    uint64_t wakeMicroseconds;
    uint32_t sleepCalls;
    uint32_t sleepReturns;  // wake-ups
    uint32_t hostReads;     // reads of host memory through the plug-in's accessors
};
std::vector<ThreadInfo> Threads();
// Counts one read of host memory by the calling thread. The plug-in's accessors
// call it in the simulator build only (VELDRANE_COUNT_HOST_READS).
void CountHostRead();
// Reads counted on threads that are not the plug-in's (the hooks, on the host's
// drawing thread).
uint32_t HostReadsOffPluginThreads();
int LiveThreadCount();  // not finished
// Names threads in reports by their start routine.
void NameThreadRoutine(LPTHREAD_START_ROUTINE routine, const std::string& name);

// Trace of scheduling decisions, for determinism checks.
std::string ScheduleTrace();

struct SuspendCall {
    HANDLE handle;
    int threadIndex;  // -1 when the handle named no open thread
    bool valid;
};
std::vector<SuspendCall> SuspendCalls();
// Called on every SuspendThread, on the suspending thread, before it takes effect.
void OnSuspend(std::function<void(HANDLE)> observer);
std::vector<HANDLE> ClosedHandles();

// Problems a test should fail on (Sleep on the host's thread, and the like).
std::vector<std::string> Violations();

// ---- The loader ------------------------------------------------------------
// Calls `entry` as the loader would for the given notification. Threads created
// during DLL_PROCESS_ATTACH start only after it returns. Returns false if the
// process ended inside (ExitProcess).
using EntryPoint = std::function<BOOL(DWORD reason)>;
bool Notify(const EntryPoint& entry, DWORD reason);
bool ProcessEnded();
unsigned int ExitCode();

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    unsigned int type;
};
std::vector<MessageBoxCall> MessageBoxes();

// ---- Host memory -------------------------------------------------------------
constexpr uint32_t HostImageStart = 0x400000;
constexpr uint32_t HostImageEnd = 0xC20000;
constexpr uint32_t HostCodeEnd = 0x8A0000;  // code and read-only data: read and execute only

// Maps the host image at its fixed addresses (zero-filled) on first use.
void MapHostImage();
// Writes bytes into the host image whatever its protection, as the host's own
// loader or code would; the protection the plug-in set is kept.
void HostWrite(uint32_t address, const void* bytes, size_t size);
template <typename T>
void HostSet(uint32_t address, T value) {
    HostWrite(address, &value, sizeof value);
}
template <typename T>
T HostGet(uint32_t address) {
    T value;
    __builtin_memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof value);
    return value;
}
std::vector<uint8_t> HostBytes(uint32_t address, size_t size);

struct ProtectCall {
    uint32_t address;
    uint32_t size;
    DWORD protection;
    bool oldProtectGiven;
};
std::vector<ProtectCall> ProtectCalls();

struct AllocCall {
    uint32_t address;  // 0 when it failed
    uint32_t size;
    DWORD type;
    DWORD protection;
};
std::vector<AllocCall> AllocCalls();
void FailVirtualAllocAfter(int successfulCalls);  // -1: never fail

// ---- Files -------------------------------------------------------------------
// A real folder plays the host's current directory, C:\GAME unless another
// Windows name (UTF-8, any characters) is given. The ANSI functions see names in
// code page 1252: a character the page lacks comes out as '?', and a name so
// spelt names no file, while the wide functions see every name as it is.
constexpr const char* DefaultCurrentDirectory = "C:\\GAME";
void SetGameFolder(const std::string& linuxPath, const std::string& windowsName = DefaultCurrentDirectory);
std::string CurrentDirectory();  // UTF-8
std::string GameFolder();        // the Linux folder
std::string GameFolderName();    // its Windows name, where gta_sa.exe lies, whatever the current directory
// Makes an existing folder of the game folder (a name relative to the current
// directory, or a full one) the current directory, as SetCurrentDirectoryW
// does; false, and no change, for any other name.
bool SetCurrentDirectoryTo(const std::string& windowsPath);
// A folder's entries as FindFirstFileW and FindNextFileW give them on NTFS:
// in the order of their upper-case names, without "." and "..".
std::vector<FolderEntry> ListFolder(const std::string& windowsPath);
// File virtualisation, as Windows applies it to gta_sa.exe (no manifest) run by
// a normal user: `linuxPath` plays the player's VirtualStore folder, and files
// under C:\Program Files, C:\Program Files (x86) and C:\Windows are written
// there and read from there first. Off unless set; Wine never virtualises.
constexpr const char* VirtualStoreName = "C:\\Users\\Player\\AppData\\Local\\VirtualStore";
void SetVirtualStore(const std::string& linuxPath);
// Gives the file a reparse point of `tag` that is no link (a cloud file's, say).
void SetReparseTag(const std::string& windowsPath, DWORD tag);
// Opens the file as another program would, with no sharing, until the process ends.
void HoldFileWithoutSharing(const std::string& windowsPath);
std::string ToLinuxPath(const std::string& windowsPath);  // "" if outside the game folder or missing
// WriteFile fails (as on a full disk) once this many calls have succeeded; -1: never.
void FailWriteFileAfter(int successfulCalls);
// The Linux path of each existing file CreateFileA opened (OPEN_EXISTING), one entry an open.
std::vector<std::string> FilesOpened();
// WideCharToMultiByte fails from now on (true), as for a result that does not
// fit: it still writes what fits, and returns 0.
void FailWideCharToMultiByte(bool fail);
// Text given to OutputDebugStringA, one entry a call.
std::vector<std::string> DebugStrings();
// The ANSI code page the ANSI functions, the profile functions' reading of a
// file and WideCharToMultiByte(CP_ACP) use: 1252 (the default) or 932, a
// double-byte page (of which the layer knows ASCII and the kana).
void SetAnsiCodePage(unsigned codePage);

// One line of a profile file as GetPrivateProfileStringA reads it: blanks
// trimmed, in the ANSI code page (a UTF-16LE file decoded), numbered from 1 with
// CR, LF or CRLF ending a line.
struct ProfileLine {
    enum Kind { Blank, Section, Entry } kind = Blank;
    int number = 0;
    std::string text;   // the whole line
    std::string name;   // a section's or an entry's name
    bool hasValue = false;  // an entry with '='
    std::string value;  // what a lookup of the entry returns, before its quotes go
};
// The lines of the profile file at `windowsPath`; false when there is no
// regular file there to read (so every lookup gives the default).
bool ReadProfileLines(const std::string& windowsPath, std::vector<ProfileLine>* lines);
// A tool that reads every key of a file that may be large (the preview, and the
// layout editor after each change) keeps each file's reading: the profile
// functions then look keys up in it rather than reading the whole file for
// every key. The tool calls ForgetProfileFiles() whenever it has written a
// file. Off until turned on; the lookups find the same either way.
void KeepProfileFiles(bool keep);
void ForgetProfileFiles();

// ---- The process ---------------------------------------------------------------
// What GetCurrentProcessId gives: the simulated process is the only one.
constexpr DWORD SimulatedProcessId = 0x1A2C;

// The process ended: the named objects of every copy of a plug-in loaded so
// far are gone, as for a new start of the game in the same test process.
void ForgetNamedObjects();

// ---- Modules -------------------------------------------------------------------
// gta_sa.exe spans the host image; its file name (in C:\GAME) may be changed.
void SetHostExecutableName(const std::string& name);
std::string HostExecutableName();
// A module the loader queries can name: a DLL mapped at [start, start + size).
void RegisterModule(const std::string& windowsPath, uint32_t start, uint32_t size);
// Whether a module of this very path is loaded, as GetModuleHandleW(full path) tells.
bool ModuleLoadedFrom(const std::string& windowsPath);

}  // namespace sim
