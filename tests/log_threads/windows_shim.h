#pragma once

#include <string>

#include "core/platform.h"

namespace shim {
// The host's image, and a widescreen plug-in's memory, at their own addresses:
// the neighbour watch reads host code and factors there.
constexpr uintptr_t HostImageStart = 0x400000, HostImageSize = 0x820000;
constexpr uintptr_t NeighbourStart = 0x60000000, NeighbourSize = 0x1000;

uint32_t WaitsReturned();  // WaitForSingleObject calls that returned for a set event, on any thread
std::string DebugText();   // all OutputDebugStringA text
HANDLE OpenForWriting(const char* path);
HMODULE FirstCopy();  // this copy of Veldrane, and a later one of another version
HMODULE LaterCopy();
bool MapHostMemory();  // once, before anything reads the host
}  // namespace shim
