// Writes what hooks and workers marked: each thread's start, each hook's first
// entry, and with the texture load hook's the dictionaries it loaded or skipped.
// It wakes once a second and writes only when something new was marked.
#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "startup/log_writer.h"
#include "textures/textures.h"

namespace {

constexpr const char* ThreadNames[ThreadMarkCount] = {
    "RingSegmentThread", "MoneyThread", "VitalsThread", "DamageThread", "WantedThread",
    "WeaponThread",      "HudStateThread", "PhoneThread", "AboutThread",
};

struct HookName {
    const char* name;
    uint32_t site;
};
constexpr HookName Hooks[HookMarkCount] = {
    {"StatusDrawHook", host::StatusDrawSite},         {"AmmoTextHook", host::AmmoTextSite},
    {"AmmoCaptureTwoHook", host::AmmoCaptureTwoSite}, {"AmmoCaptureOneHook", host::AmmoCaptureOneSite},
    {"TextureLoadHook", host::TextureLoadSite},
};

void LogDictionaries() {
    for (int i = 0; i < PluginTxdCount; ++i) {
        LogLine line;
        line.Text("dictionary ").Text(PluginTxds[i].path);
        switch (DictionaryOutcomes[i]) {
            case DictionaryOutcome::NotTried: line.Text(" not loaded"); break;
            case DictionaryOutcome::Missing: line.Text(" missing: skipped, its pictures stay empty"); break;
            case DictionaryOutcome::Folder: line.Text(" is a folder: skipped, its pictures stay empty"); break;
            case DictionaryOutcome::Unreadable:
                line.Text(" cannot be opened (held by another program): skipped, its pictures stay empty");
                break;
            case DictionaryOutcome::Loaded: {
                line.Text(" loaded");
                const uint64_t lacks = DictionaryLacks[i];
                if (lacks != 0) line.Text(", lacks");
                for (int n = 0; n < 64; ++n) {
                    if ((lacks >> n) & 1) line.Text(" ").Text(DictionaryTextureName(i, n));
                }
                break;
            }
        }
        line.End();
    }
}

}  // namespace

extern "C" DWORD WINAPI LogThread(LPVOID) {
    bool threadLogged[ThreadMarkCount] = {};
    bool hookLogged[HookMarkCount] = {};
    for (;;) {
        Sleep(1000);
        if (ShutdownFlag != 0 || !LogIsOpen()) return 0;
        int pending = 0;
        for (int i = 0; i < ThreadMarkCount; ++i) {
            if (threadLogged[i]) continue;
            if (ThreadStarted[i] == 0) {
                ++pending;
                continue;
            }
            threadLogged[i] = true;
            LogLine().Text("thread ").Text(ThreadNames[i]).Text(" started").End();
        }
        for (int i = 0; i < HookMarkCount; ++i) {
            if (hookLogged[i]) continue;
            if (HookEntered[i] == 0) {
                ++pending;
                continue;
            }
            hookLogged[i] = true;
            LogLine().Text("hook ").Text(Hooks[i].name).Text(" first entered from ").Hex(Hooks[i].site, 6).End();
            if (i == TextureLoadMark) LogDictionaries();
        }
        FlushLog();
        if (pending == 0) return 0;  // everything the log waits for has happened
    }
}
