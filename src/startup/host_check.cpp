#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "patch/ini_values.h"
#include "startup/log_writer.h"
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

// The message for a missing gta_sa.exe names the folder, known only at run time.
constexpr uint32_t MissingMessageSize = 640;
constinit char MissingMessageText[MissingMessageSize] = {};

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

void Append(uint32_t* length, const char* text) {
    while (*text != '\0' && *length < MissingMessageSize - 1) MissingMessageText[(*length)++] = *text++;
    MissingMessageText[*length] = '\0';
}

// The folder gta_sa.exe was looked for in: the process's current directory.
void CurrentFolder(char* folder) {
    char* name = nullptr;
    const DWORD length = GetFullPathNameA("gta_sa.exe", MAX_PATH, folder, &name);
    if (length == 0 || length >= MAX_PATH || name == nullptr || name <= folder) {
        folder[0] = '\0';
        return;
    }
    // Keep the separator of a drive's root ("C:\"), drop any other.
    name[name - folder == 3 ? 0 : -1] = '\0';
}

const char* MissingExecutableMessage(const char* folder) {
    uint32_t length = 0;
    Append(&length, "Sorry, but gta_sa.exe was not found .\r");
    Append(&length, "It was looked for in the folder the game was started in :\r");
    Append(&length, "  ");
    Append(&length, folder[0] != '\0' ? folder : "(a folder whose name is too long to show)");
    Append(&length, "\r");
    Append(&length, "Start the game from its own folder, with gta_sa.exe 1.0 .\r");
    Append(&length, "To switch this check off, write ChechExeVersion=0 in Veldrane\\Main.ini .\r");
    Append(&length, "\r");
    Append(&length, "   Veldrane HUD plug-in\r");
    Append(&length, "   Help and updates: see Veldrane\\README.txt");
    return MissingMessageText;
}

[[noreturn]] void EndHost(const char* message) {
    LogLine().Text("host check: the game is closed").End();
    FlushLog();
    MessageBoxA(nullptr, message, VersionMessageCaption, MB_OK);
    ExitProcess(0);
    for (;;) {
    }
}

void LogRunningExecutable() {
    char name[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
    name[length < MAX_PATH ? length : MAX_PATH] = '\0';
    LogLine().Text("host running ").Text(length != 0 ? name : "(name unknown)").End();
}

}  // namespace

void CheckHostExecutable() {
    OpenCurrentIni("Veldrane\\Main.ini");
    StartLog();
    LogRunningExecutable();
    if (ReadIniInteger("ChechExeVersion", 1) == 1) {
        char folder[MAX_PATH + 1];
        CurrentFolder(folder);
        // The verdict comes first, so that a line cut at its end keeps it.
        auto report = [folder](const char* verdict, DWORD size) {
            LogLine line;
            line.Text("host check: ").Text(verdict).Text(": gta_sa.exe in ").Text(folder);
            if (size != INVALID_FILE_SIZE) line.Text(", ").Decimal(size).Text(" bytes");
            line.End();
        };
        if (!HostExecutableExists()) {
            report("missing", INVALID_FILE_SIZE);
            EndHost(MissingExecutableMessage(folder));
        }
        const DWORD size = HostExecutableSize();
        if (size == INVALID_FILE_SIZE) {
            report("cannot be opened (held by another program), treated as not supported", size);
            EndHost(VersionMessageText);
        }
        if (size != host::ExecutableSizeUs && size != host::ExecutableSizeCompact) {
            report("not a supported build", size);
            EndHost(VersionMessageText);
        }
        report(size == host::ExecutableSizeUs ? "1.0 US, accepted" : "1.0 US compact, accepted", size);
    } else {
        LogLine().Text("host check: off, gta_sa.exe not checked").End();
    }
    // A negative value has no meaning among the options; it counts as 0.
    if (ReadIniInteger("ShowAboutAtStart", 1) > 0) {
        DWORD threadId;
        AboutThreadHandle = CreateThread(nullptr, 0, AboutThread, nullptr, 0, &threadId);
    }
    CloseCurrentIni();
}
