// Two copies of the plug-in in one game (one beside gta_sa.exe, one in
// scripts\, say) would hook every site twice and fight over the host's code.
// The later copy finds the earlier one by its own hook already in place.
#include "hooks/hooks.h"
#include "host/host_addresses.h"
#include "startup/log_writer.h"
#include "startup/plugin.h"

extern "C" {
constinit volatile uint8_t SecondCopyFound = 0;
constinit char SecondCopyPath[MAX_PATH + 1] = {};
}

namespace {

// Start of the module that holds `address`, or 0 when none does.
uintptr_t ModuleStart(uintptr_t address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(address), &module)) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(module);
}

// `ours`, an address in this module, at the same offset in the module at `theirs`.
template <typename T>
T* Counterpart(T* ours, uintptr_t ourStart, uintptr_t theirStart) {
    return reinterpret_cast<T*>(theirStart + (reinterpret_cast<uintptr_t>(ours) - ourStart));
}

}  // namespace

bool StandDownForFirstCopy() {
    // This runs before the host check: read the site only if some module holds it.
    if (ModuleStart(host::StatusDrawSite) == 0) return false;
    const auto* site = reinterpret_cast<const volatile uint8_t*>(static_cast<uintptr_t>(host::StatusDrawSite));
    if (site[0] != 0xE9) return false;
    uint32_t displacement = 0;
    for (int i = 4; i >= 1; --i) displacement = displacement << 8 | site[i];
    const uintptr_t target = host::StatusDrawSite + 5 + displacement;
    const uintptr_t ourStart = ModuleStart(reinterpret_cast<uintptr_t>(&StatusDrawHook));
    const uintptr_t theirStart = ModuleStart(target);
    if (ourStart == 0 || theirStart == 0 || theirStart == ourStart) return false;
    // The same build: its hook and its version text at our offsets, the text wholly inside its module.
    if (Counterpart(&StatusDrawHook, ourStart, theirStart) != reinterpret_cast<void (*)()>(target)) return false;
    const char* theirText = Counterpart(VersionMessageText, ourStart, theirStart);
    uint32_t length = 0;
    while (VersionMessageText[length] != '\0') ++length;
    if (ModuleStart(reinterpret_cast<uintptr_t>(theirText + length)) != theirStart) return false;
    for (uint32_t i = 0; i <= length; ++i) {
        if (theirText[i] != VersionMessageText[i]) return false;
    }
    // Tell the first copy where this one is; its log says so. A third copy leaves the second's path.
    volatile uint8_t* found = Counterpart(&SecondCopyFound, ourStart, theirStart);
    if (*found == 0) {
        char* path = Counterpart(SecondCopyPath, ourStart, theirStart);
        const DWORD pathLength = GetModuleFileNameA(reinterpret_cast<HMODULE>(ourStart), path, MAX_PATH);
        path[pathLength < MAX_PATH ? pathLength : MAX_PATH] = '\0';
        asm volatile("" ::: "memory");
        *found = 1;
    }
    return true;
}
