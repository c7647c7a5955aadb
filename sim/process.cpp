// The loader's notifications, the end of the process, and the message box.
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

std::atomic<bool> Ended{false};
std::atomic<unsigned int> EndCode{0};
std::atomic<uint32_t> NextHandle{0x100};
std::mutex RecordMutex;
std::vector<MessageBoxCall> Boxes;
std::vector<std::string> Debug;

// The loader's thread jumps back here when the process ends inside a notification.
thread_local std::jmp_buf* LoaderExit = nullptr;
// Attaches under way on the loader's thread: a DLL loaded inside another's
// attach (an ASI loader's own DllMain) runs under the same loader lock.
thread_local int AttachDepth = 0;

}  // namespace

uint32_t NewHandleValue() { return NextHandle.fetch_add(4); }
bool ProcessEndedLocked() { return Ended.load(); }
bool ProcessEnded() { return Ended.load(); }
unsigned int ExitCode() { return EndCode.load(); }

std::vector<MessageBoxCall> MessageBoxes() {
    std::lock_guard<std::mutex> lock(RecordMutex);
    return Boxes;
}

std::vector<std::string> DebugStrings() {
    std::lock_guard<std::mutex> lock(RecordMutex);
    return Debug;
}

bool Notify(const EntryPoint& entry, DWORD reason) {
    MapHostImage();
    if (Ended.load()) return false;
    std::jmp_buf exitPoint;
    std::jmp_buf* outer = LoaderExit;
    LoaderExit = &exitPoint;
    const bool attach = reason == DLL_PROCESS_ATTACH;
    if (attach && AttachDepth++ == 0) SetInsideAttach(true);
    bool completed = false;
    if (setjmp(exitPoint) == 0) {
        entry(reason);
        completed = true;
    }
    LoaderExit = outer;
    if (attach && --AttachDepth == 0) SetInsideAttach(false);
    return completed && !Ended.load();
}

}  // namespace sim

using namespace sim;

extern "C" {

void WINAPI ExitProcess(unsigned int code) {
    EndCode = code;
    Ended = true;
    ReleaseAllForProcessEnd();
    if (!OnPluginThread() && LoaderExit != nullptr) std::longjmp(*LoaderExit, 1);
    if (OnPluginThread()) ParkCurrentThreadForever();
    std::fprintf(stderr, "ExitProcess(%u) outside a notification and off the plug-in's threads\n", code);
    std::abort();
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    std::lock_guard<std::mutex> lock(RecordMutex);
    Debug.push_back(text ? text : "");
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr) return;
    // Days from the fixed start date on; months of the civil calendar.
    const uint64_t milliseconds = LocalTimeAtStartSeconds * 1000 + NowMilliseconds();
    uint64_t days = milliseconds / 86400000;
    const uint64_t inDay = milliseconds % 86400000;
    int year = 2026, month = 12, day = 16, weekday = 3;
    weekday = static_cast<int>((weekday + days) % 7);
    for (; days > 0; --days) {
        static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int length = lengths[month - 1] + (month == 2 && leap ? 1 : 0);
        if (++day > length) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    *time = {static_cast<WORD>(year), static_cast<WORD>(month), static_cast<WORD>(weekday), static_cast<WORD>(day),
             static_cast<WORD>(inDay / 3600000), static_cast<WORD>(inDay / 60000 % 60),
             static_cast<WORD>(inDay / 1000 % 60), static_cast<WORD>(inDay % 1000)};
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, unsigned int type) {
    std::lock_guard<std::mutex> lock(RecordMutex);
    Boxes.push_back({owner, text ? text : "", caption ? caption : "", type});
    return IDOK;
}

}  // extern "C"
