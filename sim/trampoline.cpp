// Entry trampolines: jump into a patched host site with chosen registers and
// stack, come back through a landing at the continuation, and check what the
// hook left behind.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "sim/host.h"
#include "sim/platform.h"

// Named in the assembly below; the asm labels keep the names the same on
// Windows, where C names otherwise gain a leading underscore.
extern "C" {
uint32_t sim_landed asm("sim_landed") = 0;
uint32_t sim_target asm("sim_target") = 0;
uint32_t sim_saved_esp asm("sim_saved_esp") = 0;
uint32_t sim_fpu_preload asm("sim_fpu_preload") = 0;
uint16_t sim_fpu_status_after asm("sim_fpu_status_after") = 0;
uint16_t sim_control_word asm("sim_control_word") = 0x027F;
sim::Registers sim_entry_registers asm("sim_entry_registers");
sim::Registers sim_exit_registers asm("sim_exit_registers");
}

// sim_enter_site: saves the C++ caller's registers, loads the entry registers,
// pushes `sim_fpu_preload` values on the x87 stack and jumps to the site.
// sim_site_landing: reached from a continuation's landing; stores the exit
// registers and the x87 status, empties the x87 stack and returns.
// sim_site_unwind: where a fault handler resumes; returns from sim_enter_site
// as the landing does, without exit registers.
asm(".text\n"
    ".globl sim_enter_site\n"
    "sim_enter_site:\n"
    "    pushl %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    movl %esp, sim_saved_esp\n"
    "    fldcw sim_control_word\n"
    "    movl sim_fpu_preload, %ecx\n"
    "1:  testl %ecx, %ecx\n"
    "    jz 2f\n"
    "    fld1\n"
    "    decl %ecx\n"
    "    jmp 1b\n"
    "2:  movl sim_entry_registers+4, %ecx\n"
    "    movl sim_entry_registers+8, %edx\n"
    "    movl sim_entry_registers+12, %ebx\n"
    "    movl sim_entry_registers+20, %ebp\n"
    "    movl sim_entry_registers+24, %esi\n"
    "    movl sim_entry_registers+28, %edi\n"
    "    movl sim_entry_registers+16, %esp\n"
    "    movl sim_entry_registers+0, %eax\n"
    "    jmp *sim_target\n"
    ".globl sim_site_landing\n"
    "sim_site_landing:\n"
    "    movl %eax, sim_exit_registers+0\n"
    "    movl %ecx, sim_exit_registers+4\n"
    "    movl %edx, sim_exit_registers+8\n"
    "    movl %ebx, sim_exit_registers+12\n"
    "    movl %esp, sim_exit_registers+16\n"
    "    movl %ebp, sim_exit_registers+20\n"
    "    movl %esi, sim_exit_registers+24\n"
    "    movl %edi, sim_exit_registers+28\n"
    "    fnstsw sim_fpu_status_after\n"
    ".globl sim_site_unwind\n"
    "sim_site_unwind:\n"
    "    movl sim_saved_esp, %esp\n"
    "    fninit\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    ret\n");

namespace sim {
namespace {

// The host's stack while a site runs: room below E for the hook, and the
// host's frame above it.
alignas(16) uint8_t HostStack[128 * 1024];
constexpr uint32_t FrameBytes = 256;

int FpuTop(uint16_t status) { return (status >> 11) & 7; }
int DepthFromTop(int top) { return (8 - top) & 7; }

std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

const SiteContract Contracts[] = {
    {0x58AA2A, 0x588050, 0x34, false, false, false, true, false, false, {}},
    {0x58EC28, 0x58EC30, 16, false, false, false, true, false, false, {24}},
    {0x58944D, 0x58948E, 8, false, false, false, false, true, true, {}},
    {0x58947B, 0x58948E, 0, false, false, false, false, true, true, {}},
    {0x5BD765, 0x5BD76A, 0, true, true, true, false, false, false, {}},
};

bool SingleDrawPrecision = false;

struct SiteLock {
    SiteLock() { platform::LockSites(); }
    ~SiteLock() { platform::UnlockSites(); }
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;
};

}  // namespace

const SiteContract* ContractFor(uint32_t site) {
    for (const SiteContract& contract : Contracts) {
        if (contract.site == site) return &contract;
    }
    return nullptr;
}

SiteRun EnterSite(uint32_t site, Registers entry, const std::vector<uint32_t>& stackWords, int fpuValues) {
    MapHostImage();
    SiteLock lock;
    SiteRun run;
    const SiteContract* contract = ContractFor(site);
    if (contract == nullptr) {
        run.failure = "no contract is known for host site " + Hex(site);
        return run;
    }
    // E sits in the middle of the host stack, 4-byte aligned like any host ESP.
    uint8_t* e = HostStack + sizeof HostStack - FrameBytes - 12;
    std::memset(e, 0xCD, FrameBytes);
    std::memcpy(e, stackWords.data(), stackWords.size() * 4);
    uint8_t frameBefore[FrameBytes];
    std::memcpy(frameBefore, e, FrameBytes);
    entry.esp = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(e));
    run.entry = entry;

    sim_entry_registers = entry;
    sim_target = site;
    sim_landed = 0;
    sim_fpu_preload = static_cast<uint32_t>(fpuValues);
    sim_control_word = SingleDrawPrecision ? 0x007F : 0x027F;
    run.fpuDepthBefore = fpuValues;

    run.faulted = platform::EnterSiteCatchingFaults(&run.faultAddress);
    const uint16_t windowsControl = 0x027F;
    asm volatile("fldcw %0" : : "m"(windowsControl));

    std::ostringstream failure;
    if (run.faulted) {
        failure << "the hook at " << Hex(site) << " faulted at " << Hex(run.faultAddress) << "; ";
    } else {
        run.exit = sim_exit_registers;
        run.landed = sim_landed;
        run.fpuDepthAfter = DepthFromTop(FpuTop(sim_fpu_status_after));
        const Registers& x = run.exit;
        if (run.landed != contract->continuation) {
            failure << "continued at " << Hex(run.landed) << " instead of " << Hex(contract->continuation) << "; ";
        }
        const int32_t delta = static_cast<int32_t>(x.esp - entry.esp);
        if (delta != contract->espDelta) {
            failure << "left ESP = E " << (delta < 0 ? "- " : "+ ") << (delta < 0 ? -delta : delta)
                    << " instead of E + " << contract->espDelta << "; ";
        }
        auto kept = [&](const char* name, uint32_t before, uint32_t after) {
            if (before != after) failure << name << " changed from " << Hex(before) << " to " << Hex(after) << "; ";
        };
        kept("EBX", entry.ebx, x.ebx);
        kept("ESI", entry.esi, x.esi);
        kept("EDI", entry.edi, x.edi);
        kept("EBP", entry.ebp, x.ebp);
        if (contract->keepEax) kept("EAX", entry.eax, x.eax);
        if (contract->keepEcx) kept("ECX", entry.ecx, x.ecx);
        if (contract->keepEdx) kept("EDX", entry.edx, x.edx);
        if (contract->eaxHoldsContinuation && x.eax != contract->continuation) {
            failure << "EAX holds " << Hex(x.eax) << ", not the continuation; ";
        }
        if (contract->ecxHoldsContinuation && x.ecx != contract->continuation) {
            failure << "ECX holds " << Hex(x.ecx) << ", not the continuation; ";
        }
        if (contract->eaxHoldsFormatResult && x.eax != static_cast<uint32_t>(LastFormatResult())) {
            failure << "EAX holds " << Hex(x.eax) << ", not the sprintf result " << LastFormatResult() << "; ";
        }
        if (run.fpuDepthAfter != run.fpuDepthBefore) {
            failure << "x87 stack depth " << run.fpuDepthAfter << " instead of " << run.fpuDepthBefore << "; ";
        }
        // Words below the exit stack pointer were the host's arguments, popped by
        // the hook; everything from there up is the host's frame and must stay.
        for (uint32_t offset = static_cast<uint32_t>(std::max(contract->espDelta, 0)); offset < FrameBytes; offset += 4) {
            bool allowed = false;
            for (int32_t writable : contract->writableStackOffsets) allowed = allowed || writable == static_cast<int32_t>(offset);
            if (!allowed && std::memcmp(frameBefore + offset, e + offset, 4) != 0) {
                failure << "wrote the host's stack word at E + " << offset << "; ";
            }
        }
    }
    run.failure = failure.str();
    if (!run.failure.empty()) run.failure = "host site " + Hex(site) + ": " + run.failure;
    return run;
}

void SetDrawThreadSinglePrecision(bool single) { SingleDrawPrecision = single; }

Frame DrawFrame() {
    SiteLock lock;  // the frame's record belongs to it alone
    Frame frame;
    ClearRecorded();
    const Registers registers{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0, 0x55555555, 0x66666666, 0x77777777};
    SiteRun status = EnterSite(0x58AA2A, registers, {0, 0, 0, 0});
    if (!status.failure.empty()) frame.failures.push_back(status.failure);
    SiteRun text = EnterSite(0x58EC28, registers, {1, 0, 0, 0});
    if (!text.failure.empty()) frame.failures.push_back(text.failure);
    frame.draws = Recorded();
    return frame;
}

}  // namespace sim
