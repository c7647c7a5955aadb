// The host image in WebAssembly: linear memory is addressable from 0, and the
// module's own data begins above the host image (GLOBAL_BASE), so the host's
// fixed addresses are plain memory that the plug-in's code writes unchanged.
// There are no page protections to keep: VirtualProtect only answers.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <emscripten/heap.h>

#include "sim/host.h"
#include "sim/sim.h"

namespace sim {
namespace {
bool Mapped = false;
}  // namespace

void MapHostImage() {
    if (Mapped) return;
    Mapped = true;
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(HostImageStart)), 0, HostImageEnd - HostImageStart);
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

BOOL WINAPI VirtualProtect(LPVOID, SIZE_T size, DWORD, LPDWORD oldProtection) {
    sim::MapHostImage();
    if (oldProtection == nullptr || size == 0) return FALSE;
    *oldProtection = PAGE_EXECUTE_READ;
    return TRUE;
}

// Linear memory is all committed and readable, up to its size now; the
// plug-in's watcher asks before it reads through another plug-in's pointer.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION info, SIZE_T length) {
    const size_t end = emscripten_get_heap_size();
    const auto at = reinterpret_cast<uintptr_t>(address);
    if (info == nullptr || length < sizeof *info || at >= end) return 0;
    std::memset(info, 0, sizeof *info);
    info->BaseAddress = reinterpret_cast<LPVOID>(at & ~uintptr_t{0xFFF});
    info->AllocationBase = nullptr;
    info->RegionSize = end - reinterpret_cast<uintptr_t>(info->BaseAddress);
    info->State = MEM_COMMIT;
    info->Protect = PAGE_READWRITE;
    return sizeof *info;
}

}  // extern "C"
