#include "copies/copies.h"

#include "core/data_folder.h"
#include "core/log.h"
#include "host/host_addresses.h"
#include "patch/patch.h"
#include "startup/plugin.h"
#include "textures/textures.h"
#include "veldrane_version.h"

namespace {

constexpr char CopyVersion[] = VELDRANE_VERSION;

// What a copy writes into its own mapping. Every build reads and writes this
// same layout: it is the one thing copies of different versions share.
struct CopyRecord {
    volatile uint32_t complete;  // RecordComplete, stored last (release) and read first (acquire), as a mark
    char version[32];
    WCHAR path[MAX_PATH + 1];
};
constexpr uint32_t RecordComplete = 0x31444C56;  // "VLD1"

constinit HMODULE OwnModule = nullptr;
// The later copies' records, mapped for reading once they exist; 0 is this copy's own.
constinit const CopyRecord* OtherCopies[CopyCount] = {};
constinit bool CopyLogged[CopyCount] = {};

// "Veldrane.copy.<process id in hex>.<number>": a name no other process shares.
void CopyName(int number, char (&name)[40]) {
    constexpr char Prefix[] = "Veldrane.copy.";
    constexpr char Hex[] = "0123456789ABCDEF";
    uint32_t length = 0;
    for (const char* p = Prefix; *p != '\0'; ++p) name[length++] = *p;
    const DWORD process = GetCurrentProcessId();
    for (int shift = 28; shift >= 0; shift -= 4) name[length++] = Hex[(process >> shift) & 15];
    name[length++] = '.';
    name[length++] = static_cast<char>('0' + number);
    name[length] = '\0';
}

// What every release before the mappings points the game's HUD dictionary at.
constexpr char OlderHudTxdPath[] = "Veldrane\\hud.txd";

void OwnPath(WCHAR (&path)[MAX_PATH + 1]) {
    const DWORD length = GetModuleFileNameW(OwnModule, path, MAX_PATH);
    path[length < MAX_PATH ? length : MAX_PATH] = 0;
}

void LogOlderCopy(const WCHAR* older) {
    LogLine().Text("an older copy of Veldrane runs (a release before 1.1.0, which cannot see other copies): ").Wide(older).End();
}

void WriteRecord(CopyRecord* record) {
    uint32_t i = 0;
    for (; CopyVersion[i] != '\0' && i + 1 < sizeof record->version; ++i) record->version[i] = CopyVersion[i];
    record->version[i] = '\0';
    OwnPath(record->path);
    __atomic_store_n(&record->complete, RecordComplete, __ATOMIC_RELEASE);  // the text is whole before the mark says so
}

}  // namespace

bool StandDownForFirstCopy(HMODULE self) {
    OwnModule = self;
    for (int number = 0; number < CopyCount; ++number) {
        char name[40];
        CopyName(number, name);
        const HANDLE mapping =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(CopyRecord), name);
        // Without a mapping, copies cannot be told apart: the first runs as if it were alone.
        if (mapping == nullptr) return number != 0;
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mapping);
            continue;
        }
        // This copy's own name, held for the life of the process, so that no later copy takes it.
        auto* record = static_cast<CopyRecord*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(CopyRecord)));
        if (record != nullptr) WriteRecord(record);
        return number != 0;
    }
    return true;  // every number taken: there are copies enough already
}

void LogOtherCopies() {
    for (int number = 1; number < CopyCount; ++number) {
        if (CopyLogged[number]) continue;
        if (OtherCopies[number] == nullptr) {
            char name[40];
            CopyName(number, name);
            const HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
            if (mapping == nullptr) return;  // copies take the numbers in turn: none beyond
            // The view keeps the mapping alive without its handle.
            OtherCopies[number] =
                static_cast<const CopyRecord*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(CopyRecord)));
            CloseHandle(mapping);
            if (OtherCopies[number] == nullptr) return;
        }
        const CopyRecord* record = OtherCopies[number];
        if (__atomic_load_n(&record->complete, __ATOMIC_ACQUIRE) != RecordComplete) return;  // still being written
        CopyLogged[number] = true;
        // Another build's text, kept within its fields whatever it holds.
        char version[sizeof record->version];
        for (uint32_t i = 0; i < sizeof version; ++i) version[i] = record->version[i];
        version[sizeof version - 1] = '\0';
        WCHAR path[MAX_PATH + 1];
        for (uint32_t i = 0; i <= MAX_PATH; ++i) path[i] = record->path[i];
        path[MAX_PATH] = 0;
        LogLine()
            .Text("another copy of Veldrane stood down (patched nothing, started no thread): version ")
            .Raw(version)
            .Text(" from ")
            .Wide(path)
            .End();
        WCHAR own[MAX_PATH + 1];
        OwnPath(own);
        LogLine().Text("this copy runs: version ").Raw(CopyVersion).Text(" from ").Wide(own).Text("; keep only one copy").End();
    }
}

bool OlderCopyRuns(WCHAR (&path)[MAX_PATH + 1]) {
    const uint32_t target = host::At<uint32_t>(host::HudTxdPathOperand);
    const HMODULE holder = ModuleAt(target);
    if (holder == nullptr || holder == OwnModule || holder == ModuleAt(host::HudTxdPathOperand)) return false;
    if (!PagesReadable(target, sizeof OlderHudTxdPath)) return false;
    const auto* text = reinterpret_cast<const volatile char*>(static_cast<uintptr_t>(target));
    for (uint32_t i = 0; i < sizeof OlderHudTxdPath; ++i) {
        if (text[i] != OlderHudTxdPath[i]) return false;
    }
    const DWORD length = GetModuleFileNameW(holder, path, MAX_PATH);
    path[length < MAX_PATH ? length : MAX_PATH] = 0;
    return true;
}

void StandDownForOlderCopy(const WCHAR* older) {
    LogOlderCopy(older);
    // Still in the attach: the current directory may be the loader's folder, not the game's.
    char now[DataPathSize];
    const bool putBack = KeepOlderHudTxdLoadable(OlderHudTxdPath, GamePathNow(OlderHudTxdPath, now));
    WCHAR own[MAX_PATH + 1];
    OwnPath(own);
    LogLine().Text("this copy stands down (patched ").Text(putBack ? "only the HUD dictionary's path" : "nothing")
        .Text(", started no thread): version ").Raw(CopyVersion).Text(" from ").Wide(own).End();
    LogLine().Text("remove the older copy: ").Wide(older).End();
}

bool AnswerLaterOlderCopy() {
    WCHAR older[MAX_PATH + 1];
    if (!OlderCopyRuns(older)) return false;
    LogOlderCopy(older);
    KeepOlderHudTxdLoadable(OlderHudTxdPath, OlderHudTxdPath);
    // Its hooks draw its HUD; ours are no longer entered, and our workers would only fight its workers.
    StopWorkers();
    LogLine().Text("it was loaded after this copy and took over the HUD: this copy's threads are stopped, so that the "
                   "two do not fight over it").End();
    LogLine().Text("remove the older copy: ").Wide(older).End();
    return true;
}
