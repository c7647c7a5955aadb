// VirtualProtect and VirtualAlloc of the simulated layer on Windows itself (the
// Windows preview). The host image is the program's own (platform_windows.cpp);
// these record every call as the Linux layer does and pass the protection of
// host pages on to the system, so that a write to host code without
// VirtualProtect first faults as it would in the game.
#define VELDRANE_REAL_WINDOWS_API
#include <mutex>

#include "sim/sim.h"

namespace sim {
namespace {

std::mutex MemoryMutex;
std::vector<ProtectCall> Protects;
std::vector<AllocCall> Allocs;
int AllocsBeforeFailure = -1;

bool Known(DWORD protection) {
    switch (protection) {
        case PAGE_READONLY:
        case PAGE_READWRITE:
        case PAGE_EXECUTE:
        case PAGE_EXECUTE_READ:
        case PAGE_EXECUTE_READWRITE:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<ProtectCall> ProtectCalls() {
    std::lock_guard<std::mutex> lock(MemoryMutex);
    return Protects;
}

std::vector<AllocCall> AllocCalls() {
    std::lock_guard<std::mutex> lock(MemoryMutex);
    return Allocs;
}

void FailVirtualAllocAfter(int successfulCalls) {
    std::lock_guard<std::mutex> lock(MemoryMutex);
    AllocsBeforeFailure = successfulCalls;
}

}  // namespace sim

using namespace sim;

extern "C" {

BOOL WINAPI sim_VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, LPDWORD oldProtection) {
    MapHostImage();
    const auto start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    std::lock_guard<std::mutex> lock(MemoryMutex);
    Protects.push_back({start, static_cast<uint32_t>(size), protection, oldProtection != nullptr});
    // Windows refuses a call without somewhere to put the previous protection.
    if (oldProtection == nullptr || !Known(protection) || size == 0) return FALSE;
    if (start < HostImageStart || start + size > HostImageEnd) {
        *oldProtection = PAGE_READWRITE;
        return TRUE;
    }
    return VirtualProtect(address, size, protection, oldProtection);
}

LPVOID WINAPI sim_VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
    MapHostImage();
    std::lock_guard<std::mutex> lock(MemoryMutex);
    void* memory = nullptr;
    if (AllocsBeforeFailure != 0 && address == nullptr && (type & MEM_COMMIT) != 0 && Known(protection) && size > 0) {
        memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, protection);
        if (AllocsBeforeFailure > 0) --AllocsBeforeFailure;
    }
    Allocs.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory)), static_cast<uint32_t>(size), type,
                      protection});
    return memory;
}

}  // extern "C"
