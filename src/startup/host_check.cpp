#include "core/data_folder.h"
#include "core/files.h"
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

void Append(uint32_t* length, const char* text) {
    while (*text != '\0' && *length < MissingMessageSize - 1) MissingMessageText[(*length)++] = *text++;
    MissingMessageText[*length] = '\0';
}

// The current directory, in UTF-16, as it is named: where gta_sa.exe is
// looked for when the running executable's own path is not known.
void CurrentFolder(WCHAR (&folder)[MAX_PATH + 1]) {
    const DWORD length = FullPathWide("gta_sa.exe", folder);
    uint32_t slash = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (folder[i] == '\\') slash = i;
    }
    // Keep the separator of a drive's root ("C:\"), drop any other.
    folder[slash == 2 ? 3 : slash] = 0;
}

// Text in the ANSI code page, for the message: a character the page lacks
// shows as '?' there, as it always did.
void AnsiText(const WCHAR* text, char (&ansi)[MAX_PATH + 1]) {
    const int length = text[0] != 0 ? WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, MAX_PATH, nullptr, nullptr) : 0;
    ansi[length > 0 ? length - 1 : 0] = '\0';
}

// Names the file and the folder really searched: the game's own executable,
// wherever the game was started from.
const char* MissingExecutableMessage(const char* name, const char* folder) {
    uint32_t length = 0;
    char mainIni[DataPathSize];
    if (!DataPathForGame("Main.ini", mainIni)) DataPathNow("Main.ini", mainIni);
    Append(&length, "Sorry, but ");
    Append(&length, name);
    Append(&length, " was not found .\r");
    Append(&length, "It was looked for in the folder the game runs from :\r");
    Append(&length, "  ");
    Append(&length, folder[0] != '\0' ? folder : "(a folder whose name is too long to show)");
    Append(&length, "\r");
    Append(&length, "To switch this check off, write ChechExeVersion=0 in ");
    Append(&length, mainIni);
    Append(&length, " .\r");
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
    WCHAR name[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
    name[length < MAX_PATH ? length : MAX_PATH] = 0;
    LogLine line;
    line.Text("host running ");
    if (length != 0) line.Wide(name);
    else line.Text("(name unknown)");
    line.End();
}

}  // namespace

void CheckHostExecutable() {
    char iniPath[DataPathSize];
    OpenCurrentIni(DataPathNow("Main.ini", iniPath));
    StartLog();
    LogRunningExecutable();
    if (ReadIniInteger("ChechExeVersion", 1) == 1) {
        // The game that runs is this process's own executable, whatever the
        // current directory and wherever the loader found Veldrane.
        const WCHAR* folder = ExecutableFolder();
        const WCHAR* name = ExecutableFileName();
        WCHAR current[MAX_PATH + 1], gtaSa[sizeof "gta_sa.exe"];
        if (folder[0] == 0) {
            CurrentFolder(current);
            Widen("gta_sa.exe", gtaSa, sizeof gtaSa);
            folder = current;
            name = gtaSa;
        }
        // The verdict comes first, so that a line cut at its end keeps it.
        auto report = [folder, name](const char* verdict, DWORD size) {
            LogLine line;
            line.Text("host check: ").Text(verdict).Text(": ").Wide(name).Text(" in ").Wide(folder);
            if (size != INVALID_FILE_SIZE) line.Text(", ").Decimal(size).Text(" bytes");
            line.End();
        };
        // A name Windows' ANSI functions cannot spell cannot be opened by them:
        // such a host cannot be checked, like one held by another program.
        if (ExecutableNow()[0] == '\0') {
            report("cannot be named for Windows' ANSI functions, treated as not supported", INVALID_FILE_SIZE);
            EndHost(VersionMessageText);
        }
        // A folder of that name is no executable: the same as none.
        const FileProbe host = ProbeFile(ExecutableNow());
        if (host.state == FileState::Missing || host.state == FileState::Folder) {
            report("missing", INVALID_FILE_SIZE);
            char ansiFolder[MAX_PATH + 1], ansiName[MAX_PATH + 1];
            AnsiText(folder, ansiFolder);
            AnsiText(name, ansiName);
            EndHost(MissingExecutableMessage(ansiName, ansiFolder));
        }
        // Held by another program without sharing: such a host cannot be
        // checked, so it is treated like an unsupported build.
        const DWORD size = host.size;
        if (host.state == FileState::Held || size == INVALID_FILE_SIZE) {
            report("cannot be opened (held by another program), treated as not supported", INVALID_FILE_SIZE);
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
