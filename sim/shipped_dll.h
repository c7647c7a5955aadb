// The product itself in the simulated host: Veldrane.asi mapped by the PE
// loader, its imports bound to the simulated Windows layer, its entry point
// called with the loader's notifications.
#pragma once

#include <string>

#include "sim/pe_loader.h"
#include "sim/sim.h"

namespace sim {

// The Windows layer's functions by name, for binding a DLL's imports.
void* ResolveWindowsImport(const char* dll, const char* function, void* context);

class ShippedDll {
public:
    // Maps the DLL; false with `error` set if it cannot be loaded.
    bool Load(const std::string& path, std::string& error);
    // DLL_PROCESS_ATTACH through the simulated loader; false if the process ended.
    bool Attach();
    void Detach();
    const PeImage& image() const { return image_; }
    // Where the relative JMP or CALL at `site` leads.
    static uint32_t BranchTarget(uint32_t site);

private:
    PeImage image_;
};

}  // namespace sim
