// Writing into host code. Every write first makes exactly the bytes it will
// write writable (read, write, execute); the previous protection is never put
// back, since workers write some of these bytes again later.
#pragma once

#include <stdint.h>

constexpr int FloatSlotCount = 201;

extern "C" {
// Float cells whose addresses host instructions load through; handed out in
// call order, written once, never moved or reused.
extern float FloatSlotTable[FloatSlotCount];
extern int32_t FloatSlotCounter;  // cells in use, also the next free cell
}

/* MakeWritable: VirtualProtect of exactly `bytes` bytes at `site`. */
void MakeWritable(uint32_t site, uint32_t bytes);

/* PatchFloatFromIni: points the float operand at `site` at a new cell holding the key's value (default 0.0). */
void PatchFloatFromIni(uint32_t site, const char* key);
/* PatchFloatConst: points the float operand at `site` at a new cell holding `value`, bit for bit. */
void PatchFloatConst(uint32_t site, float value);
/* PatchByteFromIni: writes the key's integer (default 0) into the byte at `site`, only if it is 0..255. */
void PatchByteFromIni(uint32_t site, const char* key);
/* PatchByte: writes `value` into the byte at `site`. */
void PatchByte(uint32_t site, uint8_t value);
/* WriteJump: writes E9 and target - (site + 5) at `site`. */
void WriteJump(uint32_t site, const void* target);
/* WriteCall: writes E8 and target - (site + 5) at `site`; the host returns to site + 5. */
void WriteCall(uint32_t site, const void* target);
/* WriteOperand: one 32-bit store of `value` at `site` (already writable). */
void WriteOperand(uint32_t site, uint32_t value);
