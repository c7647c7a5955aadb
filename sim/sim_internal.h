// Shared between the parts of the simulated Windows layer.
#pragma once

#include <string>

#include "core/platform.h"

namespace sim {
uint32_t NewHandleValue();
bool CloseThreadHandle(HANDLE handle);
bool ProcessEndedLocked();  // callable with or without the scheduler lock
void AddViolation(const std::string& what);
void SetInsideAttach(bool inside);
bool OnPluginThread();
void ParkCurrentThreadForever();
void ReleaseAllForProcessEnd();
}  // namespace sim
