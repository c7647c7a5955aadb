// The simulated host on Windows, for the stand-in gta_sa.exe: the host image is
// a static array of the stand-in's own image, linked at the host's base, so that
// every host address the plug-in uses is the stand-in's memory; faults arrive
// at a vectored exception handler; host paths are the system's own.
//
// The same for the Windows preview (VELDRANE_SIM_WINDOWS), whose plug-in runs
// in the simulated layer: there host paths resolve inside the simulated game
// folder. In both the host image is a section of its own that the link script
// (cmake/host_image_first.cmake) places first, at 0x401000, however large the
// program's code grows.
#define VELDRANE_REAL_WINDOWS_API
#include <cstdio>
#include <cstring>

#include "sim/host.h"
#include "sim/platform.h"

extern "C" {
void sim_enter_site() asm("sim_enter_site");
void sim_site_unwind() asm("sim_site_unwind");
extern uint32_t sim_saved_esp asm("sim_saved_esp");
}

namespace {

constexpr uint32_t PageSize = 4096;
constexpr uint32_t ImageBytes = 0x880000;
#if defined(VELDRANE_SIM_WINDOWS) || defined(VELDRANE_HOST_IMAGE_FIRST)
}  // namespace
// Uninitialised ("b"), so that it takes no room in the file; a C++ object in a
// named section would be stored as zeros.
asm(".section .bss.hostimg,\"bw\"\n"
    ".balign 4096\n"
    "_sim_host_image:\n"
    ".space 0x880000\n"
    ".text\n");
extern "C" uint8_t HostImage[ImageBytes] asm("_sim_host_image");
namespace {
#else
// In .bss: it takes no room in the file, whose size the plug-in checks.
alignas(4096) uint8_t HostImage[ImageBytes];
#endif

#if defined(VELDRANE_SIM_WINDOWS)
constexpr const char* Who = "simulated host";
#else
constexpr const char* Who = "stand-in host";
#endif

bool Mapped = false;
CRITICAL_SECTION SiteSection;
INIT_ONCE SiteSectionOnce = INIT_ONCE_STATIC_INIT;
volatile DWORD SiteThread = 0;  // the thread inside sim_enter_site, 0 for none
volatile uint32_t SiteFaultAddress = 0;
volatile bool SiteFaulted = false;

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

bool IsFault(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
        case EXCEPTION_ILLEGAL_INSTRUCTION:
        case EXCEPTION_PRIV_INSTRUCTION:
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
        case EXCEPTION_INT_OVERFLOW:
        case EXCEPTION_STACK_OVERFLOW:
        case EXCEPTION_DATATYPE_MISALIGNMENT:
        case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        case EXCEPTION_IN_PAGE_ERROR:
            return true;
        default:
            return false;
    }
}

LONG CALLBACK FaultHandler(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (!IsFault(record->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const uint32_t address = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2
                                 ? static_cast<uint32_t>(record->ExceptionInformation[1])
                                 : Word(record->ExceptionAddress);
    if (SiteThread == GetCurrentThreadId()) {
        // Back out of the site through the trampoline's own epilogue.
        SiteFaultAddress = address;
        SiteFaulted = true;
        info->ContextRecord->Esp = sim_saved_esp;
        info->ContextRecord->Eip = Word(reinterpret_cast<const void*>(sim_site_unwind));
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // Anywhere else, a fault ends the program with a report, as a crash ends the game.
    char message[160];
    const int length = std::snprintf(message, sizeof message,
                                     "\n%s: fault %08lX at %#x (instruction %#x) on thread %lu\n", Who,
                                     record->ExceptionCode, address, Word(record->ExceptionAddress),
                                     GetCurrentThreadId());
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), message, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_CONTINUE_SEARCH;
}

BOOL CALLBACK InitSiteSection(INIT_ONCE*, void*, void**) {
    InitializeCriticalSection(&SiteSection);
    AddVectoredExceptionHandler(1, FaultHandler);
    return TRUE;
}

void Fatal(const char* message) {
    std::fprintf(stderr, "%s: %s\n", Who, message);
    std::fflush(stderr);
    ExitProcess(2);
}

}  // namespace

namespace sim {

void MapHostImage() {
    if (Mapped) return;
    Mapped = true;
    InitOnceExecuteOnce(&SiteSectionOnce, InitSiteSection, nullptr, nullptr);
    const uint32_t start = Word(HostImage);
    // The lowest host address the plug-in uses is past 0x583000.
    if (start > 0x583000 || start + ImageBytes < HostImageEnd || start % PageSize != 0) {
        char message[96];
        std::snprintf(message, sizeof message, "the host image at %#x does not cover the host's addresses", start);
        Fatal(message);
    }
    // The host's code pages, as its loader leaves them: the plug-in must unprotect before it writes.
    DWORD old;
    const uint32_t codeStart = (start + PageSize - 1) & ~(PageSize - 1);
    if (!VirtualProtect(reinterpret_cast<void*>(codeStart), HostCodeEnd - codeStart, PAGE_EXECUTE_READ, &old)) {
        Fatal("cannot make the host's code pages read and execute only");
    }
    LayHostDefaults();
}

void HostWrite(uint32_t address, const void* bytes, size_t size) {
    MapHostImage();
    if (address < Word(HostImage) || address + size > HostImageEnd || address + size < address) {
        Fatal("a host write falls outside the host image");
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    while (size > 0) {
        const uint32_t pageEnd = (address & ~(PageSize - 1)) + PageSize;
        const size_t part = size < pageEnd - address ? size : pageEnd - address;
        void* page = reinterpret_cast<void*>(static_cast<uintptr_t>(address & ~(PageSize - 1)));
        DWORD old;
        VirtualProtect(page, PageSize, PAGE_EXECUTE_READWRITE, &old);
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), source, part);
        DWORD ignored;
        VirtualProtect(page, PageSize, old, &ignored);
        address += static_cast<uint32_t>(part);
        source += part;
        size -= part;
    }
    FlushInstructionCache(GetCurrentProcess(), nullptr, 0);
}

std::vector<uint8_t> HostBytes(uint32_t address, size_t size) {
    const auto* p = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(address));
    return std::vector<uint8_t>(p, p + size);
}

namespace platform {

bool EnterSiteCatchingFaults(uint32_t* faultAddress) {
    InitOnceExecuteOnce(&SiteSectionOnce, InitSiteSection, nullptr, nullptr);
    SiteFaulted = false;
    SiteThread = GetCurrentThreadId();
    sim_enter_site();
    SiteThread = 0;
    if (SiteFaulted) *faultAddress = SiteFaultAddress;
    return SiteFaulted;
}

void LockSites() {
    InitOnceExecuteOnce(&SiteSectionOnce, InitSiteSection, nullptr, nullptr);
    EnterCriticalSection(&SiteSection);
}
void UnlockSites() { LeaveCriticalSection(&SiteSection); }

std::string HostFile(const std::string& hostPath) {
#if defined(VELDRANE_SIM_WINDOWS)
    return ToLinuxPath(hostPath);
#else
    const DWORD attributes = GetFileAttributesA(hostPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "";
    return hostPath;
#endif
}

}  // namespace platform
}  // namespace sim
