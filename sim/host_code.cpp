// The host's own code bytes at the places the plug-in's start-up writes: the
// radar layout operands and colour bytes, and the HUD dictionary path. The
// operands point at float constants in the host's read-only data, as the
// game's instructions do; the constants' addresses are stand-ins (the layout
// relies only on the pattern), their values the game's radar geometry.
#include "sim/host.h"

#include "host/host_addresses.h"

namespace sim {
namespace {

#undef CDECL  // Windows headers define it empty
#define CDECL __attribute__((cdecl))

constexpr uint32_t ConstantPool = 0x858A00;  // stand-in addresses in read-only data
constexpr float Constants[] = {40.0f, 104.0f, 94.0f, 76.0f, 20.0f};
enum Constant { Left, Top, Width, Height, StripWidth };

constexpr uint32_t HudPathAddress = 0x866A00;  // stand-in address of "MODELS\HUD.TXD"
constexpr uint32_t HudPathOperand = 0x5BA860;

struct FloatSite {
    uint32_t site;
    Constant constant;
};
constexpr FloatSite FloatSites[] = {
    {0x58A79B, Left}, {0x58A7C7, Top},  {0x58A7E9, Width}, {0x58A801, Height},      // ring part 1
    {0x58A836, Left}, {0x58A868, Top},  {0x58A840, Width}, {0x58A8AB, Height},      // ring part 2
    {0x58A8E9, Left}, {0x58A913, Top},  {0x58A921, Width}, {0x58A943, Height},      // ring part 3
    {0x58A98A, Left}, {0x58A9C7, Top},  {0x58A99D, Width}, {0x58A9D5, Height},      // ring part 4
    {0x5834D4, Left}, {0x583500, Top},  {0x5834C2, Width}, {0x5834F6, Height},      // the radar map
    {0x58A449, Width}, {0x58A469, Left}, {0x58A47D, Height}, {0x58A499, Top},       // the plane ring
    {0x58A5F0, StripWidth}, {0x58A5E2, Left}, {0x58A632, Height}, {0x58A60E, Top},  // the altimeter strip
    {0x58A6E6, Left}, {0x58A71E, Top},                                               // the altimeter line
};

struct ByteSite {
    uint32_t site;
    uint8_t value;
};
constexpr ByteSite ByteSites[] = {
    {0x58A514, 255}, {0x58A50D, 255}, {0x58A506, 255}, {0x58A4FF, 255},  // plane ring colour
    {0x58A5DF, 10},  {0x58A5D7, 10},  {0x58A5D5, 10},  {0x58A5D3, 100},  // altimeter strip colour
    {0x58A753, 200}, {0x58A74A, 200}, {0x58A741, 200}, {0x58A73C, 200},  // altimeter line colour
};

}  // namespace

void LayHostCode() {
    for (size_t i = 0; i < sizeof Constants / sizeof Constants[0]; ++i) {
        HostSet<float>(ConstantPool + 4 * static_cast<uint32_t>(i), Constants[i]);
    }
    for (const FloatSite& s : FloatSites) HostSet<uint32_t>(s.site, ConstantPool + 4u * s.constant);
    for (const ByteSite& s : ByteSites) HostSet<uint8_t>(s.site, s.value);
    // The hook sites as a fresh image holds them: no jump or call of an earlier
    // start left behind, which a new start would take for a first copy's.
    static const uint8_t NoHook[5] = {};
    for (uint32_t site : {host::StatusDrawSite, host::AmmoTextSite, host::AmmoCaptureTwoSite, host::AmmoCaptureOneSite,
                          host::TextureLoadSite}) {
        HostWrite(site, NoHook, sizeof NoHook);
    }
    static const char hudPath[] = "MODELS\\HUD.TXD";
    HostWrite(HudPathAddress, hudPath, sizeof hudPath);
    HostSet<uint32_t>(HudPathOperand, HudPathAddress);
    // The shared factors of the 640 x 448 virtual screen, and the sprite size
    // factor and margin the plug-in's own sprites are drawn with.
    HostSet<float>(host::HorizontalFactor, 1.0f / 640.0f);
    HostSet<float>(host::VerticalFactor, 1.0f / 448.0f);
    HostSet<float>(0x858B8C, 0.5f);
    HostSet<float>(0x858B90, 4.0f);
    // The operands through which the game's drawing loads the shared factors.
    for (uint32_t site : host::FactorAcrossOperands) HostSet<uint32_t>(site, host::HorizontalFactor);
    for (uint32_t site : host::FactorUpDownOperands) HostSet<uint32_t>(site, host::VerticalFactor);
}

bool HostCanOpen(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool LoadHostHudDictionary(std::string* failure) {
    const auto path = reinterpret_cast<const char*>(static_cast<uintptr_t>(HostGet<uint32_t>(HudPathOperand)));
    if (!HostCanOpen(path)) {
        if (failure) *failure = std::string("the game's loader would wait for ever on ") + path;
        return false;
    }
    auto addSlot = reinterpret_cast<int32_t(CDECL*)(const char*)>(0x731C80);
    auto load = reinterpret_cast<int32_t(CDECL*)(int32_t, const char*)>(0x7320B0);
    load(addSlot("hud"), path);
    return true;
}

}  // namespace sim
