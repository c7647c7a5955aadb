// Writing into host code. Every write first makes exactly the bytes it will
// write writable (read, write, execute); the previous protection is never put
// back, since workers write some of these bytes again later.
#pragma once

#include <stdint.h>

#include "core/platform.h"

constexpr int FloatSlotCount = 201;

extern "C" {
// Float cells whose addresses host instructions load through; handed out in
// call order, written once, never moved or reused.
extern float FloatSlotTable[FloatSlotCount];
extern int32_t FloatSlotCounter;  // cells in use, also the next free cell
}

// What start-up wrote into host code, kept so that a later look can tell what
// another plug-in changed since. `cell` is the float the site points at when it
// is a float operand, else null.
struct WrittenSite {
    uint32_t site;
    uint8_t count;
    uint8_t bytes[5];
    const volatile float* cell;
    float cellValue;
};
constexpr int WrittenSiteCapacity = 96;
extern WrittenSite WrittenSites[WrittenSiteCapacity];
extern int WrittenSiteCount;

/* ModuleAt: the loaded module that holds `address`, or null. */
HMODULE ModuleAt(uint32_t address);
/* PagesReadable: true when every page of the `bytes` bytes at `address` is committed, readable and no guard page:
   a packed or protected module may hold pages of no access, and a read there would end the game. */
bool PagesReadable(uint32_t address, uint32_t bytes);
/* ModuleNameAt: true when a loaded module holds `address` (whether that page can be read is another question), with the module's file
   name, without its folder, in `name` ("" when it has none). */
bool ModuleNameAt(uint32_t address, char* name, uint32_t size);

/* MakeWritable: VirtualProtect of exactly `bytes` bytes at `site`. */
void MakeWritable(uint32_t site, uint32_t bytes);

// The start-up primitives below log every site they write, with its bytes before and after.

/* ReadFloatKey: reads the key as a float and adds `offset`; true with the sum in `used` when the value is usable.
   Logs the key and tells the key's observer what became of it. */
bool ReadFloatKey(const char* key, float offset, float* used);
/* ReadByteKey: reads the key as an integer; true with it in `used` when it lies in 0..255. Logs and reports. */
bool ReadByteKey(const char* key, uint8_t* used);
/* PatchFloatFromIni: when the key reads as a float, points the float operand at `site` at a new cell holding
   its value plus `offset` and returns true; otherwise leaves the site as the host has it and sets the cell aside. */
bool PatchFloatFromIni(uint32_t site, const char* key, float offset = 0.0f);
/* MoveWithinRange: `value` + `offset` rounded to a single into `moved`; false when that leaves a float's range. */
bool MoveWithinRange(float value, float offset, float* moved);
/* PatchFloatConst: points the float operand at `site` at a new cell holding `value`, bit for bit. */
void PatchFloatConst(uint32_t site, float value);
/* PatchByteFromIni: writes the key's integer into the byte at `site` if it reads and lies in 0..255; otherwise
   leaves the byte as the host has it. True when written. */
bool PatchByteFromIni(uint32_t site, const char* key);
/* PatchByte: writes `value` into the byte at `site`. */
void PatchByte(uint32_t site, uint8_t value);
/* PatchPointer: writes the address `target` into the 4 bytes at `site`. */
void PatchPointer(uint32_t site, const void* target);
/* WriteJump: writes E9 and target - (site + 5) at `site`. */
void WriteJump(uint32_t site, const void* target);
/* WriteCall: writes E8 and target - (site + 5) at `site`; the host returns to site + 5. */
void WriteCall(uint32_t site, const void* target);
/* WriteOperand: one 32-bit store of `value` at `site` (already writable). */
void WriteOperand(uint32_t site, uint32_t value);
