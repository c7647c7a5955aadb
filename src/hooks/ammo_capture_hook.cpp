// Records the ammo numbers as the host formats its ammo text, then does that
// formatting itself: sprintf(0xB71670, 0x866D9C, ...). Each entry marks itself
// for the log with one byte store (no flags or registers touched).
#include "core/log.h"
#include "core/overlay_state.h"
#include "hooks/hooks.h"
#include "host/host_addresses.h"
#include "host/host_routines.h"

static_assert(AmmoCaptureTwoMark == 2 && AmmoCaptureOneMark == 3, "the stubs below mark these bytes");

// Two-number entry, JMP at 0x58944D, ESP = E: the host has pushed its two values at E and E + 4.
// Leaves to 0x58948E with ESP = E + 8, ECX = 0x58948E, EAX = the sprintf result.
// Keeps EBX, ESI, EDI, EBP and the x87 stack.
asm(".text\n"
    ".globl " VELDRANE_ASM_NAME(AmmoCaptureTwoHook) "\n"
    VELDRANE_ASM_NAME(AmmoCaptureTwoHook) ":\n"
    "    movb $1, " VELDRANE_ASM_NAME(HookEntered) "+2\n"
    "    testl %edx, %edx\n"
    "    jnz 1f\n"
    "    movl %eax, " VELDRANE_ASM_NAME(AmmoFirst) "\n"
    "    movl %ecx, " VELDRANE_ASM_NAME(AmmoSecond) "\n"
    "    jmp 2f\n"
    "1:  movl %ecx, " VELDRANE_ASM_NAME(AmmoFirst) "\n"
    "    movl %edx, " VELDRANE_ASM_NAME(AmmoSecond) "\n"
    "2:  pushl $" VELDRANE_STRINGIFY(HOST_AMMO_FORMAT) "\n"
    "    pushl $" VELDRANE_STRINGIFY(HOST_TEXT_BUFFER) "\n"
    "    movl $" VELDRANE_STRINGIFY(HOST_SPRINTF_ROUTINE) ", %eax\n"
    "    call *%eax\n"
    "    addl $16, %esp\n"
    "    movl $" VELDRANE_STRINGIFY(HOST_AMMO_CAPTURE_CONTINUE) ", %ecx\n"
    "    jmp *%ecx\n");

// Single-number entry, JMP at 0x58947B, ESP = E, ESI = the number; nothing pushed by the host.
// Leaves to 0x58948E with ESP = E, ECX = 0x58948E, EAX = the sprintf result.
// Keeps EBX, ESI, EDI, EBP and the x87 stack.
asm(".text\n"
    ".globl " VELDRANE_ASM_NAME(AmmoCaptureOneHook) "\n"
    VELDRANE_ASM_NAME(AmmoCaptureOneHook) ":\n"
    "    movb $1, " VELDRANE_ASM_NAME(HookEntered) "+3\n"
    "    movl %esi, " VELDRANE_ASM_NAME(AmmoFirst) "\n"
    "    movl $-1, " VELDRANE_ASM_NAME(AmmoSecond) "\n"
    "    pushl %esi\n"
    "    pushl $" VELDRANE_STRINGIFY(HOST_AMMO_FORMAT) "\n"
    "    pushl $" VELDRANE_STRINGIFY(HOST_TEXT_BUFFER) "\n"
    "    movl $" VELDRANE_STRINGIFY(HOST_SPRINTF_ROUTINE) ", %eax\n"
    "    call *%eax\n"
    "    addl $12, %esp\n"
    "    movl $" VELDRANE_STRINGIFY(HOST_AMMO_CAPTURE_CONTINUE) ", %ecx\n"
    "    jmp *%ecx\n");
