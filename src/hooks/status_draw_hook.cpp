#include "core/log.h"
#include "core/overlay_state.h"
#include "hooks/hook_scratch.h"
#include "hooks/hooks.h"
#include "host/host_addresses.h"

namespace {

constinit DrawScratch StatusScratch = {};

constexpr HudText ClockText = {0.35f, 1.0f, {0, 10, 10, 255}, host::ClockFormat};

}  // namespace

extern "C" void StatusDrawWork() {
    MarkHookEntered(StatusDrawMark);
    if (host::At<uint8_t>(host::HudHidden) == 1) return;
    DrawLayoutSprite(&StatusScratch, CurrentWantedTexture, 535.0f, 420.0f, 128.0f, 16.0f);
    DrawLayoutSprite(&StatusScratch, CurrentRingTexture, LoadRingValue(BlackRingX), LoadRingValue(BlackRingY),
                     LoadRingValue(BlackRingWidth), LoadRingValue(BlackRingHeight));
    DrawLayoutSprite(&StatusScratch, CurrentWeaponTexture, WeaponIconX, WeaponIconY, 256.0f, 128.0f);
    if (PhoneVisible == 1) {
        DrawLayoutSprite(&StatusScratch, PhoneTexture, 561.0f, PhoneRise, 144.0f, 300.0f);
        DrawHudText(&StatusScratch, ClockText, host::At<uint8_t>(host::ClockHours), host::At<uint8_t>(host::ClockMinutes),
                    25.0f, PhoneTextY);
    }
    if (AboutSlideVisible == 1) DrawLayoutSprite(&StatusScratch, CurrentAboutTexture, 150.0f, 350.0f, 710.0f, 517.0f);
}

#if !defined(__EMSCRIPTEN__)  // the page calls the work function itself
// Entered by the JMP at 0x58AA2A inside the host's radar drawing, ESP = E.
// Leaves to 0x588050 with ESP = E + 0x34, EAX = 0x588050.
// Keeps EBX, ESI, EDI, EBP and the x87 stack; ECX, EDX and flags are not kept.
asm(".text\n"
    ".globl " VELDRANE_ASM_NAME(StatusDrawHook) "\n"
    VELDRANE_ASM_NAME(StatusDrawHook) ":\n"
    "    call " VELDRANE_ASM_NAME(StatusDrawWork) "\n"
    "    addl $0x34, %esp\n"
    "    movl $" VELDRANE_STRINGIFY(HOST_STATUS_DRAW_CONTINUE) ", %eax\n"
    "    jmp *%eax\n");
#endif
