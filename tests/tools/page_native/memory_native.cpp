// The page's host image in a native build of the page's code: plain memory at
// the host's addresses, as WebAssembly's linear memory gives it the page
// (tools/editor/memory_wasm.cpp), with no page protections to keep.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host.h"
#include "sim/sim.h"

namespace sim {
namespace {
bool Mapped = false;
}  // namespace

void MapHostImage() {
    if (Mapped) return;
    void* start = reinterpret_cast<void*>(static_cast<uintptr_t>(HostImageStart));
    if (mmap(start, HostImageEnd - HostImageStart, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
             0) != start) {
        std::fprintf(stderr, "cannot map the host image at %#x\n", HostImageStart);
        std::abort();
    }
    Mapped = true;
    LayHostCode();
}

void HostWrite(uint32_t address, const void* bytes, size_t size) {
    MapHostImage();
    if (address < HostImageStart || address + size > HostImageEnd || address + size < address) {
        std::fprintf(stderr, "simulated host: write of %zu bytes at %#x is outside the host image\n", size, address);
        std::abort();
    }
    std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), bytes, size);
}

std::vector<uint8_t> HostBytes(uint32_t address, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    return std::vector<uint8_t>(p, p + size);
}

}  // namespace sim

extern "C" {

// Natively the plug-in calls host routines through the jumps the simulated host
// lays at their addresses, as in the preview; the jumps at a hook's continuation
// land here, and the page enters no hook.
uint32_t sim_landed asm("sim_landed") = 0;
void sim_site_landing() asm("sim_site_landing");
void sim_site_landing() { std::abort(); }

// Every address reads, as in WebAssembly's linear memory: the test process
// holds no memory another module owns.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length) {
    if (info == nullptr || length < sizeof *info) return 0;
    std::memset(info, 0, sizeof *info);
    info->BaseAddress = reinterpret_cast<LPVOID>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t{0xFFF});
    info->RegionSize = 0x1000;
    info->State = MEM_COMMIT;
    info->Protect = PAGE_READWRITE;
    return sizeof *info;
}

BOOL WINAPI VirtualProtect(LPVOID, SIZE_T size, DWORD, LPDWORD oldProtection) {
    sim::MapHostImage();
    if (oldProtection == nullptr || size == 0) return FALSE;
    *oldProtection = PAGE_EXECUTE_READ;
    return TRUE;
}

}  // extern "C"
