#pragma once

#include <stdint.h>

#include "core/platform.h"
#include "veldrane_version.h"

// Start-up on process attach, on the loader's thread; `self` is this module.
void PluginMain(HMODULE self);
// Every notification after the attach; only DLL_PROCESS_DETACH does anything.
void DetachHandler(int32_t reason);
// Suspends the seven workers and the about thread where they run.
void StopWorkers();
// Start options and host executable check; may end the process.
void CheckHostExecutable();

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

constexpr char PluginVersion[] = VELDRANE_VERSION;

constexpr int WorkerCount = 7;
extern "C" HANDLE WorkerThreadHandles[WorkerCount];

// The version message shown before an unsupported host is ended (its caption
// also heads the message for a missing gta_sa.exe).
extern const char VersionMessageCaption[];
extern const char VersionMessageText[];
