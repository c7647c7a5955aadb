#include "patch/patch.h"

#include "core/overlay_state.h"
#include "core/platform.h"
#include "patch/ini_values.h"

extern "C" {
constinit float FloatSlotTable[FloatSlotCount] = {};
constinit int32_t FloatSlotCounter = 0;
}

namespace {

// Hands out the next cell with its value, or null when the table is full; a
// full table is a programming error, refused before anything is written.
float* TakeFloatSlot(float value) {
    if (FloatSlotCounter < 0 || FloatSlotCounter >= FloatSlotCount) return nullptr;
    float* cell = &FloatSlotTable[FloatSlotCounter];
    *cell = value;
    return cell;
}

void PointOperandAt(uint32_t site, float* cell) {
    MakeWritable(site, 4);
    WriteOperand(site, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell)));
    ++FloatSlotCounter;
}

void WriteRelative(uint32_t site, uint8_t opcode, const void* target) {
    MakeWritable(site, 5);
    *reinterpret_cast<volatile uint8_t*>(site) = opcode;
    const uint32_t displacement = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)) - (site + 5);
    WriteOperand(site + 1, displacement);
}

}  // namespace

void MakeWritable(uint32_t site, uint32_t bytes) {
    VirtualProtect(reinterpret_cast<LPVOID>(static_cast<uintptr_t>(site)), bytes, PAGE_EXECUTE_READWRITE,
                   &OldProtect);
}

void WriteOperand(uint32_t site, uint32_t value) {
    // One store: workers rewrite operands while the host may run that code.
    *reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(site)) = value;
}

void PatchFloatFromIni(uint32_t site, const char* key) {
    if (float* cell = TakeFloatSlot(ReadIniFloat(key, 0.0f))) PointOperandAt(site, cell);
}

void PatchFloatConst(uint32_t site, float value) {
    if (float* cell = TakeFloatSlot(value)) PointOperandAt(site, cell);
}

void PatchByteFromIni(uint32_t site, const char* key) {
    MakeWritable(site, 1);
    const int32_t value = ReadIniInteger(key, 0);
    if (value >= 0 && value <= 255) *reinterpret_cast<volatile uint8_t*>(site) = static_cast<uint8_t>(value);
}

void PatchByte(uint32_t site, uint8_t value) {
    MakeWritable(site, 1);
    *reinterpret_cast<volatile uint8_t*>(site) = value;
}

void WriteJump(uint32_t site, const void* target) { WriteRelative(site, 0xE9, target); }

void WriteCall(uint32_t site, const void* target) { WriteRelative(site, 0xE8, target); }
