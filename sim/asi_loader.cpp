/*
 * Maps, registers and attaches each plug-in file in turn inside the simulated host. RunAsiLoader
 * prepares the host image, works out the steps, then runs LoadEach directly or from within a
 * Notify callback. Both share the process's current directory: LoadEach moves it for each step,
 * and RunAsiLoader puts back the one it found.
 */
#include "sim/asi_loader.h"

#include "sim/shipped_dll.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

void LoadEach(const std::vector<AsiStep>& steps, std::vector<std::unique_ptr<AsiLoaded>>& loaded) {
    for (const AsiStep& step : steps) {
        if (ProcessEnded()) return;
        if (ModuleLoadedFrom(step.path)) continue;
        SetCurrentDirectoryTo(step.folder);
        auto module = std::make_unique<AsiLoaded>();
        module->path = step.path;
        if (LoadPe(ToLinuxPath(step.path), ResolveWindowsImport, nullptr, module->image, module->error)) {
            // Registration comes before the attach, so the module is already registered while its
            // entry point runs.
            RegisterModule(step.path, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module->image.base)),
                           module->image.size);
            AsiLoaded& plugin = *module;
            module->attached = Notify([&plugin](DWORD reason) {
                plugin.directoryDuringAttach = CurrentDirectory();
                return CallEntry(plugin.image, reason);
            }, DLL_PROCESS_ATTACH);
        }
        // A file that did not load is recorded too, with `attached` still false; one skipped above
        // leaves no entry.
        loaded.push_back(std::move(module));
        // In case the plug-in changed it.
        SetCurrentDirectoryTo(step.folder);
    }
}

}  // namespace

std::vector<AsiStep> SimulatedAsiLoadOrder() { return AsiLoadOrder(GameFolderName(), ListFolder); }

std::vector<std::unique_ptr<AsiLoaded>> RunAsiLoader(const AsiLoaderOptions& options) {
    MapHostImage();
    const std::string before = CurrentDirectory();
    std::vector<std::unique_ptr<AsiLoaded>> loaded;
    if (options.makeImageWritable) {
        DWORD old = 0;
        VirtualProtect(reinterpret_cast<void*>(static_cast<uintptr_t>(HostImageStart)), HostImageEnd - HostImageStart,
                       PAGE_EXECUTE_READWRITE, &old);
    }
    // The list is fixed before the first attach, so a file that a plug-in adds while attaching is
    // not picked up.
    const std::vector<AsiStep> steps = SimulatedAsiLoadOrder();
    if (options.start == AsiLoaderOptions::OwnDllMain) {
        Notify([&](DWORD) {
            LoadEach(steps, loaded);
            return TRUE;
        }, DLL_PROCESS_ATTACH);
    } else {
        LoadEach(steps, loaded);
    }
    SetCurrentDirectoryTo(before);
    return loaded;
}

}  // namespace sim
