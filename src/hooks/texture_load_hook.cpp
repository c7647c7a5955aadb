#include "core/platform.h"
#include "hooks/hooks.h"
#include "textures/textures.h"

// Entered by the CALL at 0x5BD765 while the host initialises its HUD.
// Returns to 0x5BD76A with ESP as it was before the CALL.
// Keeps EAX, EBX, ECX, EDX, ESI, EDI and EBP; flags are not kept.
asm(".text\n"
    ".globl " VELDRANE_ASM_NAME(TextureLoadHook) "\n"
    VELDRANE_ASM_NAME(TextureLoadHook) ":\n"
    "    pushl %eax\n"
    "    pushl %ebx\n"
    "    pushl %ecx\n"
    "    pushl %edx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    call " VELDRANE_ASM_NAME(LoadPluginTextures) "\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %edx\n"
    "    popl %ecx\n"
    "    popl %ebx\n"
    "    popl %eax\n"
    "    ret\n");
