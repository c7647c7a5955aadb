// Rounding as the x87 does it in its default mode: to nearest, halves to even.
// Both builds use the x87, so both round alike.
#pragma once

#include <stdint.h>

inline int64_t RoundToInt64(float value) {
    int64_t result;
    asm("fistpll %0" : "=m"(result) : "t"(value) : "st");
    return result;
}

inline int32_t RoundToInt32(float value) {
    int32_t result;
    asm("fistpl %0" : "=m"(result) : "t"(value) : "st");
    return result;
}
