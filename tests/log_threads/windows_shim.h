#pragma once

#include <string>

#include "core/platform.h"

namespace shim {
uint32_t WaitsReturned();  // WaitForSingleObject calls that returned for a set event, on any thread
std::string DebugText();   // all OutputDebugStringA text
HANDLE OpenForWriting(const char* path);
}  // namespace shim
