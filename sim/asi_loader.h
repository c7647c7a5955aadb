// Ultimate ASI Loader in the simulated host: the .asi files of the game folder
// loaded in its order (sim/asi_order.h), each with the current directory at its
// folder while it attaches, the current directory restored after each file
// and at the end, a file skipped only when a module of the very same path is
// loaded. Tests copy the DLLs they want loaded into the game folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/asi_order.h"
#include "sim/pe_loader.h"

namespace sim {

struct AsiLoaderOptions {
    // The game's first call to a KERNEL32 function the loader hooks (its usual
    // way), or inside the loader's own DllMain, under the loader lock: then no
    // thread a plug-in starts runs before every plug-in has attached.
    enum Start { FirstKernelCall, OwnDllMain } start = FirstKernelCall;
    // As vorbisFile.dll, it first makes the whole executable image writable;
    // as dinput8.dll, it leaves the image's protection alone.
    bool makeImageWritable = true;
};

struct AsiLoaded {
    std::string path;                  // as the loader passed it
    std::string directoryDuringAttach;  // the current directory the plug-in's attach saw
    bool attached = false;             // false: the process ended inside its attach, or it did not load
    std::string error;                 // why it did not load
    PeImage image;
};

// Loads the .asi files of the game folder (C:\GAME), as the loader beside
// gta_sa.exe does. Keeps loading after a file that fails to map, as the loader
// does, and stops when the process ends. The images stay mapped.
std::vector<std::unique_ptr<AsiLoaded>> RunAsiLoader(const AsiLoaderOptions& options = {});

// The files RunAsiLoader loads, in order, from the simulated file layer.
std::vector<AsiStep> SimulatedAsiLoadOrder();

}  // namespace sim
