// The few Windows functions the log's code calls, on Linux threads for the
// native ThreadSanitizer build: events, files as descriptors, named mappings,
// the modules the harness plays, and Sleep a thousand times shorter so that
// many runs stay quick.
//
// An event here wakes and orders nothing: its flag is a relaxed atomic that
// the wait polls. A Windows event orders memory as well; were this one to, the
// sanitizer would see every read of the log's thread ordered by its wake-up, and
// a mark read without its acquire would go unseen. The plug-in's marks carry the
// order themselves (release, acquire): with this event, a read that they do not
// order is reported in every run.
#include "windows_shim.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace shim {
namespace {

struct Event {
    std::atomic<bool> signaled{false};
    bool manual = false;
};

std::atomic<uint32_t> Waits{0};
std::mutex DebugMutex;
std::string Debug;
thread_local DWORD LastError = 0;

// Named mappings, made and opened before the bytes in them are written or
// read: the lock orders the names only.
struct Mapping {
    void* view;
};
std::mutex MappingMutex;
std::map<std::string, Mapping*>* Mappings = nullptr;

struct Module {
    uintptr_t start, size;  // size 0: holds no memory of the harness's
    const char* path;
};
// The host, the widescreen plug-in, and the two copies of Veldrane (their code is
// the harness's own, so they hold no memory here).
const Module Modules[] = {
    {HostImageStart, HostImageSize, "C:\\GAME\\gta_sa.exe"},
    {NeighbourStart, NeighbourSize, "C:\\GAME\\scripts\\widescreen.asi"},
    {0, 0, "C:\\GAME\\Veldrane.asi"},
    {0, 0, "C:\\GAME\\scripts\\Veldrane.asi"},
};
constexpr int ModuleCount = sizeof Modules / sizeof Modules[0];

HMODULE Handle(int index) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1000 * (index + 1))); }
const Module* ModuleOf(HMODULE module) {
    for (int i = 0; i < ModuleCount; ++i) {
        if (Handle(i) == module) return &Modules[i];
    }
    return nullptr;
}

}  // namespace

uint32_t WaitsReturned() { return Waits.load(); }

std::string DebugText() {
    std::lock_guard<std::mutex> lock(DebugMutex);
    return Debug;
}

HANDLE OpenForWriting(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

HMODULE FirstCopy() { return Handle(2); }
HMODULE LaterCopy() { return Handle(3); }

bool MapHostMemory() {
    for (const Module& m : Modules) {
        if (m.size == 0) continue;
        void* at = mmap(reinterpret_cast<void*>(m.start), m.size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (at != reinterpret_cast<void*>(m.start)) return false;
    }
    return true;
}

}  // namespace shim

using namespace shim;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* e = new Event;
    e->manual = manualReset != FALSE;
    e->signaled.store(initialState != FALSE, std::memory_order_relaxed);
    return e;
}

BOOL WINAPI SetEvent(HANDLE handle) {
    static_cast<Event*>(handle)->signaled.store(true, std::memory_order_relaxed);
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto* e = static_cast<Event*>(handle);
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(milliseconds);
    for (;;) {
        const bool taken = e->manual ? e->signaled.load(std::memory_order_relaxed)
                                     : e->signaled.exchange(false, std::memory_order_relaxed);
        if (taken) break;
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= until) {
            return WAIT_TIMEOUT;
        }
        timespec poll{0, 20000};
        nanosleep(&poll, nullptr);
    }
    ++Waits;
    return WAIT_OBJECT_0;
}

void WINAPI Sleep(DWORD milliseconds) {
    timespec ts{0, static_cast<long>(milliseconds) * 1000L};
    nanosleep(&ts, nullptr);
}

BOOL WINAPI WriteFile(HANDLE file, const void* bytes, DWORD count, LPDWORD written, LPVOID) {
    const ssize_t n = write(static_cast<int>(reinterpret_cast<intptr_t>(file) - 1), bytes, count);
    if (written != nullptr) *written = n < 0 ? 0 : static_cast<DWORD>(n);
    return n == static_cast<ssize_t>(count);
}

// A mapping's handle is its entry; closing it keeps the mapping, as the views do.
BOOL WINAPI CloseHandle(HANDLE handle) {
    {
        std::lock_guard<std::mutex> lock(MappingMutex);
        if (Mappings != nullptr) {
            for (const auto& [name, mapping] : *Mappings) {
                if (mapping == handle) return TRUE;
            }
        }
    }
    return close(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1)) == 0;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    std::lock_guard<std::mutex> lock(DebugMutex);
    Debug += text;
}

DWORD WINAPI GetLastError() { return LastError; }
DWORD WINAPI GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE WINAPI CreateFileMappingA(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD size, LPCSTR name) {
    std::lock_guard<std::mutex> lock(MappingMutex);
    if (Mappings == nullptr) Mappings = new std::map<std::string, Mapping*>;
    Mapping*& mapping = (*Mappings)[name];
    LastError = mapping != nullptr ? ERROR_ALREADY_EXISTS : 0;
    if (mapping == nullptr) mapping = new Mapping{calloc(1, size)};
    return mapping;
}

HANDLE WINAPI OpenFileMappingA(DWORD, BOOL, LPCSTR name) {
    std::lock_guard<std::mutex> lock(MappingMutex);
    if (Mappings == nullptr) return nullptr;
    const auto found = Mappings->find(name);
    return found == Mappings->end() ? nullptr : found->second;
}

LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD, DWORD, DWORD, SIZE_T) { return static_cast<Mapping*>(mapping)->view; }

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size) {
    const Module* m = ModuleOf(module);
    if (m == nullptr || size == 0) return 0;
    DWORD i = 0;
    for (; m->path[i] != '\0' && i + 1 < size; ++i) name[i] = static_cast<WCHAR>(m->path[i]);
    name[i] = 0;
    return i;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
    const Module* m = ModuleOf(module);
    if (m == nullptr || size == 0) return 0;
    strncpy(name, m->path, size - 1);
    name[size - 1] = '\0';
    return static_cast<DWORD>(strlen(name));
}

BOOL WINAPI GetModuleHandleExA(DWORD, LPCSTR address, HMODULE* module) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < ModuleCount; ++i) {
        if (at - Modules[i].start < Modules[i].size) {
            *module = Handle(i);
            return TRUE;
        }
    }
    *module = nullptr;
    return FALSE;
}

// The host's and the neighbour's memory is committed and readable; no other is
// looked into.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T size) {
    if (size < sizeof *info) return 0;
    const auto at = reinterpret_cast<uintptr_t>(address);
    *info = {};
    info->BaseAddress = reinterpret_cast<LPVOID>(at & ~uintptr_t{0xFFF});
    info->RegionSize = 0x1000;
    info->State = MEM_FREE;
    for (const Module& m : Modules) {
        if (at - m.start < m.size) {
            info->BaseAddress = info->AllocationBase = reinterpret_cast<LPVOID>(m.start);
            info->RegionSize = m.size;
            info->State = MEM_COMMIT;
            info->Protect = PAGE_EXECUTE_READWRITE;
            info->Type = MEM_IMAGE;
        }
    }
    return sizeof *info;
}

BOOL WINAPI VirtualProtect(LPVOID, SIZE_T, DWORD, LPDWORD old) {
    if (old != nullptr) *old = PAGE_EXECUTE_READWRITE;
    return TRUE;
}

// Reached only by files.cpp's probe of a file and the INI files' reading, which
// the harness never makes.
HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
DWORD WINAPI GetFileSize(HANDLE, LPDWORD) { return INVALID_FILE_SIZE; }
HANDLE WINAPI FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA) { return INVALID_HANDLE_VALUE; }
BOOL WINAPI FindClose(HANDLE) { return FALSE; }
DWORD WINAPI GetFullPathNameW(LPCWSTR, DWORD, LPWSTR, LPWSTR*) { return 0; }
DWORD WINAPI GetFinalPathNameByHandleW(HANDLE, LPWSTR, DWORD, DWORD) { return 0; }
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR, LPCWSTR, LPCWSTR, LPWSTR value, DWORD size, LPCWSTR) {
    if (size != 0) value[0] = 0;
    return 0;
}
int WINAPI WideCharToMultiByte(unsigned int, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, BOOL*) { return 0; }

}  // extern "C"
