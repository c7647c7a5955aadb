// The little of the simulated Windows layer the layout's reading and the
// plug-in's texture loading need beyond files, memory and modules
// (sim/modules.cpp), in the page: handles and host paths. Threads and events are
// the page's clock's (fibre_clock.cpp).
#include <cstring>

#include "core/platform.h"
#include "sim/platform.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {

uint32_t NewHandleValue() {
    static uint32_t next = 0x100;
    return next += 4;
}

bool CloseThreadHandle(HANDLE) { return false; }
bool CloseMappingHandle(HANDLE) { return false; }

namespace platform {
std::string HostFile(const std::string& hostPath) { return ToLinuxPath(hostPath); }
}  // namespace platform

}  // namespace sim
