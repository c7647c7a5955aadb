// A stand-in gta_sa.exe for Windows (run under Wine): the simulated host's
// routines, texture store and entry trampolines in an image linked at the
// host's base, so that Veldrane.asi, loaded by the system's own loader as an
// ASI loader would, finds every host address it uses.
//
//   gta_sa.exe session TRACE [SCRIPT]   the session script in real time; labelled frames to TRACE
//   gta_sa.exe stress SECONDS           random host state under a 60 fps drawing thread
//   gta_sa.exe run MILLISECONDS         start up, draw, then end the process while the workers run
//   gta_sa.exe unload MILLISECONDS      the same, but FreeLibrary first: the detach with the workers alive
//
// Every mode first prints what the attach patched. A message box the plug-in
// shows is read back and printed by a watcher thread.
//
// With STANDIN_ASI_LOADER set, an ASI loader loads the plug-ins in Ultimate ASI
// Loader's order (sim/asi_order.h) in place of the one LoadLibraryW of
// Veldrane.asi: "vorbisFile" makes the whole image writable first and loads at
// the start of main, as at the game's first KERNEL32 call; "dinput8" the same
// without touching the image; "vorbisFile-dllmain" loads in the image's TLS
// callback at the process's attach, under the loader lock, as inside the
// loader's own DllMain. It prints "loader: PATH loaded (current directory DIR)"
// for each file, in order.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "session.h"
#include "sim/host.h"
#include "stress_driver.h"
#include "support/plugin_env.h"
#include "names.h"
#include "sim/asi_order.h"

#include <tlhelp32.h>  // after <windows.h>, which the headers above bring

namespace {

HMODULE Plugin = nullptr;
volatile bool EndDrawing = false;

void Print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// The host bytes start-up patches: the five hook sites and the HUD dictionary path.
struct PatchedPlace {
    uint32_t address;
    const char* what;
};
constexpr PatchedPlace Places[] = {{0x58AA2A, "status draw"},  {0x58EC28, "ammo text"},
                                   {0x58944D, "ammo capture two"}, {0x58947B, "ammo capture one"},
                                   {0x5BD765, "texture load"}, {0x5BA860, "hud.txd path"}};

// One line: which places hold something other than the host's own bytes.
std::string PatchReport() {
    std::string line = "patched:";
    bool any = false;
    for (const PatchedPlace& place : Places) {
        uint32_t word;
        uint8_t opcode;
        std::memcpy(&opcode, reinterpret_cast<const void*>(static_cast<uintptr_t>(place.address)), 1);
        std::memcpy(&word, reinterpret_cast<const void*>(static_cast<uintptr_t>(place.address + 1)), 4);
        if (place.address == 0x5BA860) {
            std::memcpy(&word, reinterpret_cast<const void*>(static_cast<uintptr_t>(place.address)), 4);
            if (word == 0) continue;
            const std::string path = reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
            if (path == "MODELS\\HUD.TXD") continue;  // the host's own path, as the game has it
            line += " " + Hex(place.address) + "=\"" + path + "\"";
        } else {
            if (opcode == 0) continue;
            const uint32_t target = place.address + 5 + word;
            MEMORY_BASIC_INFORMATION info{};
            VirtualQuery(reinterpret_cast<void*>(static_cast<uintptr_t>(target)), &info, sizeof info);
            const bool intoPlugin = Plugin != nullptr && info.AllocationBase == Plugin;
            line += " " + Hex(place.address) + (opcode == 0xE8 ? "=call" : opcode == 0xE9 ? "=jmp" : "=?") +
                    (intoPlugin ? ":plug-in" : ":elsewhere");
        }
        any = true;
    }
    return any ? line : "patched: nothing";
}

// Reports the plug-in's message boxes: this process's dialog windows, their
// caption and text; and what was patched while the box was up.
BOOL CALLBACK ReportDialog(HWND window, LPARAM seen) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (process != GetCurrentProcessId() || std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window)) {
        return TRUE;
    }
    char caption[256] = "", text[1024] = "";
    GetWindowTextA(window, caption, sizeof caption);
    GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // the message's static control
    Print("message box caption: " + txd::Printable(caption));
    Print("message box text: " + txd::Printable(text));
    Print("while the box is up, " + PatchReport());
    *reinterpret_cast<HWND*>(seen) = window;
    return FALSE;
}

// At the process's end, even one the plug-in ends inside its attach: what it
// had patched by then. The loader calls the image's TLS callbacks then.
void NTAPI ReportAtExit(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_PROCESS_DETACH) return;
    const std::string line = "at exit, " + PatchReport() + "\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Started before the plug-in loads: a thread that starts later waits for the
// loader lock, which the attach holds while its message box is up.
HANDLE WatcherRunning;

DWORD WINAPI WatchForMessageBoxes(void*) {
    // The window system's first use on a thread may load the display driver,
    // which takes the loader lock: done before the plug-in's attach holds it.
    GetDesktopWindow();
    HWND none = nullptr;
    EnumWindows(ReportDialog, reinterpret_cast<LPARAM>(&none));
    SetEvent(WatcherRunning);
    HWND box = nullptr;
    while (box == nullptr) {
        EnumWindows(ReportDialog, reinterpret_cast<LPARAM>(&box));
        if (box == nullptr) Sleep(50);
    }
    // The test presses OK itself; if it cannot, it asks for it with a file.
    for (int i = 0; i < 2400 && GetFileAttributesA("press-ok") == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return 0;
}

// ---- Real time -----------------------------------------------------------------
LARGE_INTEGER Frequency, Start;
uint64_t ScriptDue = 0;  // microseconds: where the script's waits have got to

// ---- The drawing thread ----------------------------------------------------------
// Draws 60 frames a second; a labelled frame the script asks for is the next one it draws.
HANDLE FrameWanted, FrameReady;
sim::Frame HandedFrame;
stress::Tally DrawTally;
bool StressMode = false;
std::mt19937 StressRandom(12345);

void WaitUntil(uint64_t due) {
    for (;;) {
        const uint64_t now = sim::NowMicroseconds();
        if (now >= due) return;
        Sleep(static_cast<DWORD>((due - now + 999) / 1000));
    }
}

DWORD WINAPI DrawingThread(void*) {
    uint64_t due = sim::NowMicroseconds();
    while (!EndDrawing) {
        if (StressMode) stress::ChangeHostState(StressRandom);
        const bool wanted = WaitForSingleObject(FrameWanted, 0) == WAIT_OBJECT_0;
        sim::Frame frame = sim::DrawFrame();
        if (wanted) {
            HandedFrame = frame;
            SetEvent(FrameReady);
        }
        if (DrawTally.failures.size() < 20) stress::Check(frame, DrawTally);
        due += 16667;
        const uint64_t now = sim::NowMicroseconds();
        if (due + 100000 < now) due = now;  // far behind: do not race to catch up
        WaitUntil(due);
    }
    return 0;
}

sim::Frame NextDrawnFrame() {
    SetEvent(FrameWanted);
    WaitForSingleObject(FrameReady, INFINITE);
    return HandedFrame;
}

// This process's threads other than the given ones: the plug-in's, once it has started them.
std::vector<DWORD> OtherThreads(const std::vector<DWORD>& ours) {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        if (std::find(ours.begin(), ours.end(), entry.th32ThreadID) == ours.end()) ids.push_back(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return ids;
}

// After the detach: each of the plug-in's threads suspended, ended or still running.
std::string ThreadStates(const std::vector<DWORD>& ids) {
    int suspended = 0, ended = 0, running = 0;
    for (DWORD id : ids) {
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_QUERY_INFORMATION, FALSE, id);
        DWORD code = 0;
        if (thread == nullptr || !GetExitCodeThread(thread, &code) || code != STILL_ACTIVE) {
            ++ended;
        } else if (SuspendThread(thread) > 0) {
            ++suspended;  // left suspended: the code it would run is gone
        } else {
            ++running;
        }
        if (thread != nullptr) CloseHandle(thread);
    }
    return std::to_string(ids.size()) + " threads of the plug-in: " + std::to_string(suspended) + " suspended, " +
           std::to_string(ended) + " ended, " + std::to_string(running) + " running";
}

// The folder of a path, in UTF-16: the game's folder may have any name, which
// an ANSI path would spell with '?'.
std::wstring Folder(const wchar_t* path) {
    std::wstring folder = path;
    const size_t slash = folder.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : folder.substr(0, slash);
}

// ---- The ASI loader ----------------------------------------------------------------
std::string Utf8(const std::wstring& text) {
    if (text.empty()) return "";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return L"";
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], size);
    return out;
}

// A folder's entries in the order FindFirstFileW gives them.
std::vector<sim::FolderEntry> ListFolder(const std::string& folder) {
    std::vector<sim::FolderEntry> entries;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({Utf8(name), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return entries;
}

std::string LoaderWay() {
    char way[64] = "";
    const DWORD length = GetEnvironmentVariableA("STANDIN_ASI_LOADER", way, sizeof way);
    return length > 0 && length < sizeof way ? way : "";
}

std::vector<std::string> LoaderLines;  // printed by main: stdout is not set up at the TLS callback

// Loads the plug-ins of the game folder as the loader does; the first one
// loaded is the plug-in whose patches the reports name.
void LoadAsiPlugins(bool makeImageWritable) {
    sim::MapHostImage();
    wchar_t self[MAX_PATH], before[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    GetCurrentDirectoryW(MAX_PATH, before);
    if (makeImageWritable) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(GetModuleHandleW(nullptr));
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const uint8_t*>(dos) + dos->e_lfanew);
        DWORD old;
        VirtualProtect(const_cast<IMAGE_DOS_HEADER*>(dos), nt->OptionalHeader.SizeOfImage, PAGE_EXECUTE_READWRITE, &old);
    }
    std::wstring folder = self;
    folder = folder.substr(0, folder.find_last_of(L"\\/"));
    for (const sim::AsiStep& step : sim::AsiLoadOrder(Utf8(folder), ListFolder)) {
        const std::wstring path = Wide(step.path), stepFolder = Wide(step.folder);
        SetCurrentDirectoryW(stepFolder.c_str());
        if (GetModuleHandleW(path.c_str()) != nullptr) continue;
        const HMODULE module = LoadLibraryW(path.c_str());
        SetCurrentDirectoryW(stepFolder.c_str());
        LoaderLines.push_back("loader: " + step.path + (module != nullptr ? " loaded" : " not loaded") +
                              " (current directory " + step.folder + ")");
        if (Plugin == nullptr) Plugin = module;
    }
    SetCurrentDirectoryW(before);
}

void NTAPI LoadPluginsAtAttach(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH && LoaderWay() == "vorbisFile-dllmain") LoadAsiPlugins(true);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: gta_sa.exe session TRACE [SCRIPT] | stress SECONDS | run MILLISECONDS\n"
                 "       | hud-run MILLISECONDS | copies MILLISECONDS | unload MILLISECONDS\n");
    return 2;
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLX"), used)) const PIMAGE_TLS_CALLBACK StandinAtAttach = LoadPluginsAtAttach;
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK StandinAtExit = ReportAtExit;

namespace sim {

// The stand-in's clock is the real one; a script's waits run against it.
uint64_t NowMicroseconds() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>((now.QuadPart - Start.QuadPart) * 1000000 / Frequency.QuadPart);
}

// Waits are laid end to end from the script's start, so lateness never adds up.
void RunFor(uint32_t milliseconds) {
    if (ScriptDue == 0) ScriptDue = NowMicroseconds();
    ScriptDue += uint64_t{milliseconds} * 1000;
    WaitUntil(ScriptDue);
}

}  // namespace sim

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);  // lines end with \n alone, for the tests that read them
    QueryPerformanceFrequency(&Frequency);
    QueryPerformanceCounter(&Start);
    std::string mode = argc > 1 ? argv[1] : "session";
    // copies: a run with a second copy of the plug-in loaded from scripts\.
    const bool secondCopy = mode == "copies";
    // hud-run and copies: runs in which the host also loads its HUD dictionary,
    // from the path at 0x5BA860 (a plug-in's or its own), as the game does when
    // it sets up its HUD.
    const bool loadsHud = mode == "hud-run" || secondCopy;
    if (loadsHud || secondCopy) mode = "run";
    if (mode != "session" && mode != "stress" && mode != "run" && mode != "unload") return Usage();
    if (mode != "session" && argc < 3) return Usage();

    // The host's image as its loader leaves it, a 1280x720 screen.
    sim::MapHostImage();
    sim::HostSet<int32_t>(0xC17044, 1280);
    sim::HostSet<int32_t>(0xC17048, 720);

    // An ASI loader: the plug-in from the game's folder, on the main thread,
    // before the host's own start-up.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    WatcherRunning = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(CreateThread(nullptr, 0, WatchForMessageBoxes, nullptr, 0, nullptr));
    WaitForSingleObject(WatcherRunning, INFINITE);
    // Every thread there is before the plug-in starts its own.
    const std::vector<DWORD> ownThreads = OtherThreads({});
    const std::string way = LoaderWay();
    if (way == "vorbisFile" || way == "dinput8") LoadAsiPlugins(way == "vorbisFile");
    for (const std::string& line : LoaderLines) Print(line);
    if (way.empty()) {
        const std::wstring asi = Folder(self) + L"\\Veldrane.asi";
        Plugin = LoadLibraryW(asi.c_str());
        if (Plugin == nullptr) {
            std::fprintf(stderr, "stand-in host: LoadLibraryW(%ls) failed: error %lu\n", asi.c_str(), GetLastError());
            return 4;
        }
    } else if (Plugin == nullptr) {
        std::fprintf(stderr, "stand-in host: the loader (%s) loaded no plug-in\n", way.c_str());
        return 4;
    }
    const uint64_t attached = sim::NowMicroseconds();
    Print("attached");
    Print(PatchReport());
    if (secondCopy) {
        const std::wstring copy = Folder(self) + L"\\scripts\\Veldrane.asi";
        const HMODULE second = LoadLibraryW(copy.c_str());
        Print(second == nullptr ? "second copy not loaded" : second == Plugin ? "second copy is the first" : "second copy loaded");
        Print(PatchReport());
    }

    // The game starts: its loading screens, then it sets up its HUD.
    Sleep(300);
    if (loadsHud) {
        std::string failure;
        if (!sim::LoadHostHudDictionary(&failure)) {
            std::fprintf(stderr, "stand-in host: %s\n", failure.c_str());
            return 1;
        }
        Print(std::string("the host's HUD dictionary loaded from ") +
              reinterpret_cast<const char*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(0x5BA860))));
    }
    const sim::SiteRun load = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
    if (!load.failure.empty()) {
        std::fprintf(stderr, "stand-in host: %s\n", load.failure.c_str());
        return 1;
    }

    FrameWanted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    FrameReady = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    int exitCode = 0;
    if (mode == "session") {
        const std::string tracePath = argc > 2 ? argv[2] : "trace.txt";
        std::string script;
        if (argc > 3) {
            bool ok;
            script = ReadWholeFile(argv[3], ok);
            if (!ok) {
                std::fprintf(stderr, "stand-in host: cannot read %s\n", argv[3]);
                return 2;
            }
        }
        HANDLE drawing = CreateThread(nullptr, 0, DrawingThread, nullptr, 0, nullptr);
        // The script's clock starts where the simulator's does, 300 ms after the
        // attach, or when the dictionaries have been read if that took longer;
        // the trace says where, for the simulator to start its script there too.
        ScriptDue = std::max(attached + 300000, sim::NowMicroseconds());
        const uint64_t scriptStart = ScriptDue;
        session::Result result;
        const std::string error = session::Play(script, result, NextDrawnFrame, {}, !script.empty());
        EndDrawing = true;
        WaitForSingleObject(drawing, INFINITE);
        std::ofstream trace(tracePath, std::ios::binary);
        trace << "# script started " << (scriptStart - attached) / 1000 << " ms after the attach\n";
        for (const session::Moment& moment : result.moments) trace << session::Trace(moment);
        if (!error.empty()) {
            std::fprintf(stderr, "stand-in host: script: %s\n", error.c_str());
            exitCode = 2;
        }
    } else {
        const uint32_t amount = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
        StressMode = mode == "stress";
        stress::Begin();
        DWORD drawingId = 0;
        HANDLE drawing = CreateThread(nullptr, 0, DrawingThread, nullptr, 0, &drawingId);
        Sleep(StressMode ? amount * 1000 : amount);
        EndDrawing = true;
        WaitForSingleObject(drawing, INFINITE);
        if (mode == "unload") {
            std::vector<DWORD> ours = ownThreads;
            ours.push_back(drawingId);
            const std::vector<DWORD> pluginThreads = OtherThreads(ours);
            Print("before the detach, " + std::to_string(pluginThreads.size()) + " threads of the plug-in");
            if (!FreeLibrary(Plugin)) Print("FreeLibrary failed");
            Plugin = nullptr;
            Print("after the detach, " + ThreadStates(pluginThreads));
        }
        if (StressMode && DrawTally.frames < uint64_t{amount} * 50) {
            DrawTally.failures.push_back("the frame rate fell well below 60: " + std::to_string(DrawTally.frames) +
                                         " frames");
        }
    }
    Print(std::to_string(DrawTally.frames) + " frames (" + std::to_string(DrawTally.phoneFrames) +
          " with the phone, " + std::to_string(DrawTally.moneyFrames) + " with a money change)");
    for (const std::string& failure : DrawTally.failures) Print("failure: " + failure);
    if (!DrawTally.failures.empty()) exitCode = 1;
    // The workers still run: the process ends under them, as the game's does.
    Print("ending the process");
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(exitCode));
}
