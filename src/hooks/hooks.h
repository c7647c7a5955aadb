// Code entered from the host's HUD drawing. The stubs are entered by a JMP or
// CALL written into host code and run on the host's stack with its registers.
#pragma once

#include <stdint.h>

extern "C" {
void StatusDrawHook();
void AmmoTextHook();
void AmmoCaptureTwoHook();
void AmmoCaptureOneHook();
void TextureLoadHook();
}

