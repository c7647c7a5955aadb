#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "patch/ini_values.h"
#include "startup/plugin.h"
#include "workers/workers.h"

constinit const char VersionMessageCaption[] = "[SA] Veldrane. ERROR !";
// Lines end with a carriage return alone, as the message has always been shown.
constinit const char VersionMessageText[] =
    "Sorry, but this version of gta_sa.exe is not supported .\r"
    "Try to turn of `ChechExeVersion` param in the ini file .\r"
    " Supported versions : \r"
    "  - 1.0us (14383616 bytes) \r"
    "  - 1.0us compact (5189632 bytes) \r"
    "\r"
    "   Veldrane HUD plug-in\r"
    "   Help and updates: see Veldrane\\README.txt";

namespace {

// Size of gta_sa.exe in the current directory, or INVALID_FILE_SIZE when the
// file exists but cannot be opened (held by another program without sharing):
// such a host cannot be checked, so it is treated like an unsupported build.
DWORD HostExecutableSize() {
    HANDLE file = CreateFileA("gta_sa.exe", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_FILE_SIZE;
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size;
}

bool HostExecutableExists() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("gta_sa.exe", &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void CheckHostExecutable() {
    OpenCurrentIni("Veldrane\\Main.ini");
    if (ReadIniInteger("ChechExeVersion", 1) == 1) {
        if (!HostExecutableExists()) ExitProcess(0);
        const DWORD size = HostExecutableSize();
        if (size != host::ExecutableSizeUs && size != host::ExecutableSizeCompact) {
            MessageBoxA(nullptr, VersionMessageText, VersionMessageCaption, MB_OK);
            ExitProcess(0);
        }
    }
    // A negative value has no meaning among the options; it counts as 0.
    if (ReadIniInteger("ShowAboutAtStart", 1) > 0) {
        DWORD threadId;
        AboutThreadHandle = CreateThread(nullptr, 0, AboutThread, nullptr, 0, &threadId);
    }
    CloseCurrentIni();
}
