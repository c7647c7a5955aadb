// The simulated host on Linux: faults in host sites arrive as signals, and host
// paths resolve inside the simulated game folder.
#include <setjmp.h>
#include <signal.h>

#include <mutex>

#include "sim/platform.h"
#include "sim/sim.h"

extern "C" void sim_enter_site() asm("sim_enter_site");

namespace sim::platform {
namespace {

sigjmp_buf FaultReturn;
volatile sig_atomic_t InsideSite = 0;
volatile uint32_t FaultAddress = 0;
std::recursive_mutex SiteMutex;

void SiteFault(int, siginfo_t* info, void*) {
    if (!InsideSite) return;
    FaultAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->si_addr));
    siglongjmp(FaultReturn, 1);
}

}  // namespace

bool EnterSiteCatchingFaults(uint32_t* faultAddress) {
    struct sigaction action {}, previousSegv{}, previousBus{};
    action.sa_sigaction = SiteFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    bool faulted = false;
    InsideSite = 1;
    if (sigsetjmp(FaultReturn, 1) == 0) {
        sim_enter_site();
    } else {
        faulted = true;
        *faultAddress = FaultAddress;
        asm volatile("fninit");
    }
    InsideSite = 0;
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    return faulted;
}

void LockSites() { SiteMutex.lock(); }
void UnlockSites() { SiteMutex.unlock(); }

std::string HostFile(const std::string& hostPath) { return ToLinuxPath(hostPath); }

}  // namespace sim::platform
