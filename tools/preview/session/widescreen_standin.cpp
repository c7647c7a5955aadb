#include "widescreen_standin.h"

#include "host/host_addresses.h"
#include "sim/sim.h"

namespace session {

float WidescreenFixFactors[4] = {};

namespace {

constexpr uint32_t RadarAcross[] = {0x5834BC, 0x58A443, 0x58A5DA, 0x58A6E0, 0x58A793, 0x58A830, 0x58A8E1, 0x58A984};
constexpr uint32_t RadarUpDown[] = {0x5834EE, 0x58A475, 0x58A602, 0x58A6A0, 0x58A706,
                                    0x58A7BB, 0x58A85C, 0x58A90B, 0x58A9BF};

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

void Register() {
#if !defined(_WIN32) || defined(VELDRANE_SIM_WINDOWS)
    static bool registered = false;
    if (!registered) sim::RegisterModule("C:\\GAME\\scripts\\WidescreenFix.asi", Address(WidescreenFixFactors), sizeof WidescreenFixFactors);
    registered = true;
#endif
}

float* Through(uint32_t site) { return reinterpret_cast<float*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))); }

// The screen's width over its height as the host holds them, from which both
// versions take their factors (4:3 while the host holds no size).
float ScreenAspect() {
    const int32_t width = sim::HostGet<int32_t>(host::ScreenWidth), height = sim::HostGet<int32_t>(host::ScreenHeight);
    return width > 0 && height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 4.0f / 3.0f;
}

}  // namespace

void OldWidescreenFix() {
    Register();
    WidescreenFixFactors[0] = (1.0f / 640.0f) * (640.0f / (ScreenAspect() * 448.0f));
    WidescreenFixFactors[1] = 1.0f / 448.0f;
    for (uint32_t site : RadarAcross) sim::HostSet<uint32_t>(site, Address(&WidescreenFixFactors[0]));
    for (uint32_t site : RadarUpDown) sim::HostSet<uint32_t>(site, Address(&WidescreenFixFactors[1]));
}

void NewWidescreenFix() {
    Register();
    sim::HostSet<float>(host::HorizontalFactor, (1.0f / 640.0f) / (ScreenAspect() / (4.0f / 3.0f)));
    *Through(0x5834C2) *= 15.0f / 14.0f;
    *Through(0x5834F6) *= 15.0f / 14.0f;
}

}  // namespace session
