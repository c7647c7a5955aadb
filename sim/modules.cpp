// The modules of the simulated process, for the loader queries a plug-in makes
// about an address: gta_sa.exe over the host image, and whatever a test or the
// PE loader registers (the shipped DLL, another plug-in).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

struct Module {
    std::string name;
    uint32_t start, size;
};

std::mutex ModulesMutex;
std::vector<Module> Modules;

const Module* FindLocked(uint32_t address) {
    if (address >= HostImageStart && address < HostImageEnd) return nullptr;
    for (const Module& module : Modules) {
        if (address - module.start < module.size) return &module;
    }
    return nullptr;
}

std::string ExecutableName = "gta_sa.exe";

}  // namespace

void SetHostExecutableName(const std::string& name) {
    std::lock_guard<std::mutex> lock(ModulesMutex);
    ExecutableName = name;
}

std::string HostExecutableName() {
    std::lock_guard<std::mutex> lock(ModulesMutex);
    return ExecutableName;
}

void RegisterModule(const std::string& windowsPath, uint32_t start, uint32_t size) {
    std::lock_guard<std::mutex> lock(ModulesMutex);
    Modules.push_back({windowsPath, start, size});
}

bool ModuleLoadedFrom(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(ModulesMutex);
    for (const Module& module : Modules) {
        if (SameWindowsPath(module.name, windowsPath)) return true;
    }
    return false;
}

bool ModuleSpan(uint32_t address, uint32_t* start, uint32_t* size) {
    std::lock_guard<std::mutex> lock(ModulesMutex);
    const Module* found = FindLocked(address);
    if (found == nullptr) return false;
    *start = found->start;
    *size = found->size;
    return true;
}

}  // namespace sim

using namespace sim;

extern "C" {

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module) {
    if (module == nullptr) return FALSE;
    *module = nullptr;
    // Only the query by address is simulated, and only without taking a reference.
    if (flags != (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) return FALSE;
    const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
    if (address >= HostImageStart && address < HostImageEnd) {
        *module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(HostImageStart));
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(ModulesMutex);
    const Module* found = FindLocked(address);
    if (found == nullptr) return FALSE;
    *module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(found->start));
    return TRUE;
}

}  // extern "C"

namespace {

// A module's file name in UTF-8; "" for an unknown module.
std::string ModuleFileName(HMODULE module) {
    const auto start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module));
    if (module == nullptr || start == HostImageStart) return GameFolderName() + "\\" + HostExecutableName();
    std::lock_guard<std::mutex> lock(ModulesMutex);
    for (const Module& m : Modules) {
        if (m.start == start) return m.name;
    }
    return "";
}

}  // namespace

extern "C" {

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    const std::basic_string<WCHAR> name = Utf8ToWide(ModuleFileName(module));
    if (name.empty() || buffer == nullptr || size == 0) return 0;
    const DWORD length = static_cast<DWORD>(std::min<size_t>(name.size(), size - 1));
    std::copy(name.begin(), name.begin() + length, buffer);
    buffer[length] = 0;
    return name.size() + 1 > size ? size : length;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
    const std::string name = Utf8ToAnsi(ModuleFileName(module));
    if (name.empty()) return 0;
    if (buffer == nullptr || size == 0) return 0;
    // As Windows does: a name that does not fit is cut and still terminated.
    const DWORD length = static_cast<DWORD>(std::min<size_t>(name.size(), size - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return name.size() + 1 > size ? size : length;
}

}  // extern "C"
