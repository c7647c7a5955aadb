// What the simulated host needs from the system it runs on: the Linux simulator
// (platform_linux.cpp) or Windows itself, for the stand-in gta_sa.exe
// (platform_windows.cpp). Everything else about the host is shared.
#pragma once

#include <stdint.h>

#include <string>

namespace sim::platform {

// Calls sim_enter_site on this thread. Returns true if the code it ran faulted,
// with the faulting address; sim_enter_site's own epilogue has then run.
bool EnterSiteCatchingFaults(uint32_t* faultAddress);

// Serialises entries into host sites: the drawing thread and a script may both enter.
void LockSites();
void UnlockSites();

// The file a host path (relative to the game folder) names, as this system
// opens it; "" if there is none.
std::string HostFile(const std::string& hostPath);

}  // namespace sim::platform
