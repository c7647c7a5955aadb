// Worker threads: pollers that turn host state into overlay state and host
// code operands. One file each.
#pragma once

#include "core/platform.h"

extern "C" {
DWORD WINAPI RingSegmentThread(LPVOID);
DWORD WINAPI VitalsThread(LPVOID);
DWORD WINAPI MoneyThread(LPVOID);
DWORD WINAPI DamageThread(LPVOID);
DWORD WINAPI WantedThread(LPVOID);
DWORD WINAPI WeaponThread(LPVOID);
DWORD WINAPI HudStateThread(LPVOID);
DWORD WINAPI PhoneThread(LPVOID);
DWORD WINAPI AboutThread(LPVOID);
// Not one of the seven: looks at what other plug-ins changed, twice, then ends.
DWORD WINAPI NeighbourThread(LPVOID);

// The running phone display's thread, which closes it when it ends.
extern HANDLE volatile PhoneThreadHandle;
extern DWORD PhoneThreadId;
}

// Keeps the radar's box and the black ring as start-up left them, for NeighbourThread.
void NoteLayoutAtStart();
