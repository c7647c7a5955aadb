#pragma once

#include <stdint.h>

#include "patch/patch.h"

// Points a host float operand at one of our constant cells.
inline void PointOperand(uint32_t site, const float* cell) {
    WriteOperand(site, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell)));
}
