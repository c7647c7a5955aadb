// The host image at its fixed addresses, VirtualProtect and VirtualAlloc.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sim/host.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

constexpr uint32_t PageSize = 4096;
constexpr uint32_t PageCount = (HostImageEnd - HostImageStart) / PageSize;

std::mutex MemoryMutex;
bool Mapped = false;
int PageProtection[PageCount];  // what the page holds now, as mprotect flags

int LinuxProtection(DWORD protection) {
    switch (protection) {
        case PAGE_READONLY: return PROT_READ;
        case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
        case PAGE_EXECUTE: return PROT_EXEC;
        case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
        case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
        default: return -1;
    }
}

DWORD WindowsProtection(int protection) {
    if (protection == (PROT_READ | PROT_WRITE | PROT_EXEC)) return PAGE_EXECUTE_READWRITE;
    if (protection == (PROT_READ | PROT_EXEC)) return PAGE_EXECUTE_READ;
    if (protection == (PROT_READ | PROT_WRITE)) return PAGE_READWRITE;
    if (protection == PROT_READ) return PAGE_READONLY;
    return PAGE_NOACCESS;
}

void* PageAddress(uint32_t page) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(HostImageStart + page * PageSize));
}

void FaultHandler(int signal, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    char message[160];
    const int length = std::snprintf(
        message, sizeof message,
        address >= HostImageStart && address < HostCodeEnd
            ? "\nsimulated host: fault at %#lx in host code (a write there without VirtualProtect first?)\n"
            : "\nsimulated host: fault at %#lx\n",
        static_cast<unsigned long>(address));
    if (length > 0) (void)!write(2, message, static_cast<size_t>(length));
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void MapHostImage() {
    std::unique_lock<std::mutex> lock(MemoryMutex);
    if (Mapped) return;
    void* start = reinterpret_cast<void*>(static_cast<uintptr_t>(HostImageStart));
    void* mapped = mmap(start, HostImageEnd - HostImageStart, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (mapped != start) {
        std::fprintf(stderr, "simulated host: cannot map the host image at %#x\n", HostImageStart);
        std::abort();
    }
    // Code and read-only data as the host's loader leaves them: a write there
    // without VirtualProtect faults, as it would in the game.
    for (uint32_t page = 0; page < PageCount; ++page) {
        const uint32_t address = HostImageStart + page * PageSize;
        PageProtection[page] = address < HostCodeEnd ? (PROT_READ | PROT_EXEC) : (PROT_READ | PROT_WRITE);
    }
    mprotect(start, HostCodeEnd - HostImageStart, PROT_READ | PROT_EXEC);
    Mapped = true;

    struct sigaction action {};
    action.sa_sigaction = FaultHandler;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    lock.unlock();
    LayHostDefaults();
}

void HostWrite(uint32_t address, const void* bytes, size_t size) {
    MapHostImage();
    if (address < HostImageStart || address + size > HostImageEnd || address + size < address) {
        std::fprintf(stderr, "simulated host: write of %zu bytes at %#x is outside the host image\n", size, address);
        std::abort();
    }
    std::lock_guard<std::mutex> lock(MemoryMutex);
    const uint32_t first = (address - HostImageStart) / PageSize;
    const uint32_t last = (address + static_cast<uint32_t>(size) - 1 - HostImageStart) / PageSize;
    for (uint32_t page = first; page <= last; ++page) {
        mprotect(PageAddress(page), PageSize, PROT_READ | PROT_WRITE | PROT_EXEC);
    }
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), bytes, size);
    for (uint32_t page = first; page <= last; ++page) mprotect(PageAddress(page), PageSize, PageProtection[page]);
}

std::vector<uint8_t> HostBytes(uint32_t address, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    return std::vector<uint8_t>(p, p + size);
}

}  // namespace sim

using namespace sim;

extern "C" {

BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, LPDWORD oldProtection) {
    MapHostImage();
    if (!RecordProtect(address, size, protection, oldProtection)) return FALSE;
    const auto start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    if (start < HostImageStart || start + size > HostImageEnd) {
        *oldProtection = PAGE_READWRITE;
        return TRUE;
    }
    const int wanted = LinuxProtection(protection);
    std::lock_guard<std::mutex> lock(MemoryMutex);
    const uint32_t first = (start - HostImageStart) / PageSize;
    const uint32_t last = (start + static_cast<uint32_t>(size) - 1 - HostImageStart) / PageSize;
    *oldProtection = WindowsProtection(PageProtection[first]);
    for (uint32_t page = first; page <= last; ++page) {
        PageProtection[page] = wanted;
        mprotect(PageAddress(page), PageSize, wanted);
    }
    return TRUE;
}

LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protection) {
    MapHostImage();
    void* memory = nullptr;
    if (TakeAlloc(address, size, type, protection)) {
        void* mapped = mmap(nullptr, size, LinuxProtection(protection), MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) memory = mapped;
    }
    RecordAlloc(memory, size, type, protection);
    return memory;
}

}  // extern "C"
