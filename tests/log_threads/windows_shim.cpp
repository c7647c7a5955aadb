// The few Windows functions the log's code calls, on Linux threads for the
// native ThreadSanitizer build: events on a mutex and a condition, files as
// descriptors, and Sleep a thousand times shorter so that many runs stay quick.
#include "windows_shim.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace shim {
namespace {

struct Event {
    std::mutex mutex;
    std::condition_variable set;
    bool signaled = false;
    bool manual = false;
};

std::atomic<uint32_t> Waits{0};
std::mutex DebugMutex;
std::string Debug;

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

}  // namespace shim

using namespace shim;

extern "C" {

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* e = new Event;
    e->manual = manualReset != FALSE;
    e->signaled = initialState != FALSE;
    return e;
}

BOOL WINAPI SetEvent(HANDLE handle) {
    auto* e = static_cast<Event*>(handle);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->signaled = true;
    e->set.notify_all();
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto* e = static_cast<Event*>(handle);
    std::unique_lock<std::mutex> lock(e->mutex);
    const auto signaled = [&] { return e->signaled; };
    if (milliseconds == INFINITE) {
        e->set.wait(lock, signaled);
    } else {
        e->set.wait_for(lock, std::chrono::microseconds(milliseconds), signaled);
    }
    if (!e->signaled) return WAIT_TIMEOUT;
    ++Waits;
    if (!e->manual) e->signaled = false;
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

BOOL WINAPI CloseHandle(HANDLE file) { return close(static_cast<int>(reinterpret_cast<intptr_t>(file) - 1)) == 0; }

void WINAPI OutputDebugStringA(LPCSTR text) {
    std::lock_guard<std::mutex> lock(DebugMutex);
    Debug += text;
}

// Reached only by files.cpp's probe of a file, which the log's thread never makes.
HANDLE WINAPI CreateFileA(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) { return INVALID_HANDLE_VALUE; }
DWORD WINAPI GetFileSize(HANDLE, LPDWORD) { return INVALID_FILE_SIZE; }
HANDLE WINAPI FindFirstFileA(LPCSTR, LPWIN32_FIND_DATAA) { return INVALID_HANDLE_VALUE; }
BOOL WINAPI FindClose(HANDLE) { return FALSE; }
DWORD WINAPI GetFullPathNameW(LPCWSTR, DWORD, LPWSTR, LPWSTR*) { return 0; }
DWORD WINAPI GetFinalPathNameByHandleW(HANDLE, LPWSTR, DWORD, DWORD) { return 0; }

}  // extern "C"
