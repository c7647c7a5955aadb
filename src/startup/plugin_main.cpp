#include "core/data_folder.h"
#include "core/log.h"
#include "core/overlay_state.h"
#include "hooks/hooks.h"
#include "host/host_addresses.h"
#include "log_and_watch/log_and_watch.h"
#include "patch/ini_values.h"
#include "patch/patch.h"
#include "patch/radar_layout.h"
#include "startup/log_writer.h"
#include "startup/plugin.h"
#include "copies/copies.h"
#include "textures/textures.h"
#include "workers/workers.h"

extern "C" {
constinit HANDLE WorkerThreadHandles[WorkerCount] = {};
}

namespace {
constinit HANDLE LogAndWatchThreadHandle = nullptr;
}

namespace {

using NotificationHandler = void (*)(int32_t reason);
constinit volatile NotificationHandler ActiveHandler = nullptr;

struct HookSite {
    uint32_t site;
    const void* target;
    bool call;
};

// Created in this order; the order is the one detach suspends them in.
constinit const LPTHREAD_START_ROUTINE Workers[WorkerCount] = {
    RingSegmentThread, MoneyThread, VitalsThread, DamageThread, WantedThread, WeaponThread, HudStateThread,
};

// The date tells this start's log from an old one that could not be replaced.
void LogStart() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogLine()
        .Text("Veldrane ").Text(PluginVersion).Text(", started ")
        .Decimal(now.wYear).Text("-").Digits(now.wMonth, 2).Text("-").Digits(now.wDay, 2).Text(" ")
        .Digits(now.wHour, 2).Text(":").Digits(now.wMinute, 2).Text(":").Digits(now.wSecond, 2).Text(" local time")
        .End();
}

}  // namespace

void PluginMain(HMODULE self) {
    // Two copies would hook the same sites twice; the later one stands down
    // before it reads, writes or starts anything.
    if (StandDownForFirstCopy(self)) return;
    // An older copy sees no other: if it came first, it has every hook.
    WCHAR older[MAX_PATH + 1];
    if (OlderCopyRuns(older)) {
        LogStart();
        FindDataFolder(self);
        char mainIni[DataPathSize];
        OpenCurrentIni(DataPathNow("Main.ini", mainIni));
        StartLog();
        CloseCurrentIni();
        StandDownForOlderCopy(older);
        FlushLog();
        return;
    }
    // First, so that a process exit during the following steps still reaches it.
    ActiveHandler = DetachHandler;
    DecimalSeparator = ',';
    LogStart();
    FindDataFolder(self);
    CheckHostExecutable();
    FlushLog();
    LoadRadarLayout();
    FlushLog();
    RedirectHudTxd();

    const HookSite hooks[] = {
        {host::StatusDrawSite, reinterpret_cast<const void*>(StatusDrawHook), false},
        {host::AmmoTextSite, reinterpret_cast<const void*>(AmmoTextHook), false},
        {host::AmmoCaptureTwoSite, reinterpret_cast<const void*>(AmmoCaptureTwoHook), false},
        {host::AmmoCaptureOneSite, reinterpret_cast<const void*>(AmmoCaptureOneHook), false},
        {host::TextureLoadSite, reinterpret_cast<const void*>(TextureLoadHook), true},
    };
    for (const HookSite& hook : hooks) {
        if (hook.call) {
            WriteCall(hook.site, hook.target);
        } else {
            WriteJump(hook.site, hook.target);
        }
    }

    NoteLayoutAtStart();

    // The loader lock keeps these from running until the attach has returned,
    // so every worker finds the layout and all hooks in place.
    for (int i = 0; i < WorkerCount; ++i) {
        DWORD threadId;
        WorkerThreadHandles[i] = CreateThread(nullptr, 0, Workers[i], nullptr, 0, &threadId);
        if (WorkerThreadHandles[i] == nullptr) LogLine().Text("thread ").Decimal(i + 1).Text(" of 7 not created").End();
    }
    // Auto-reset: each wake-up takes every mark set before it.
    LogWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    LogLine().Text("start-up done").End();
    FlushLog();
    // Last: from here on the log has one writer, this thread.
    DWORD threadId;
    LogAndWatchThreadHandle = CreateThread(nullptr, 0, LogAndWatchThread, nullptr, 0, &threadId);
}

void StopWorkers() {
    for (HANDLE worker : WorkerThreadHandles) {
        if (worker != nullptr) SuspendThread(worker);  // null: never started (the process ended first)
    }
    // The about thread closes its own handle when it ends; whoever takes the
    // handle out of the variable first owns it, so a closed handle is never used.
    HANDLE about = __atomic_exchange_n(&AboutThreadHandle, static_cast<HANDLE>(nullptr), __ATOMIC_SEQ_CST);
    if (about != nullptr) SuspendThread(about);
}

void DetachHandler(int32_t reason) {
    if (reason != DLL_PROCESS_DETACH) return;
    ShutdownFlag = 1;
    StopWorkers();
    if (LogAndWatchThreadHandle != nullptr) SuspendThread(LogAndWatchThreadHandle);
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (ActiveHandler == nullptr) PluginMain(instance);
    } else if (NotificationHandler handler = ActiveHandler) {
        handler(static_cast<int32_t>(reason));
    }
    return TRUE;
}
