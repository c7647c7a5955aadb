// Rounding as the x87 does it in its default mode: to nearest, halves to even.
// Both builds use the x87, so both round alike; the page (WebAssembly) rounds
// the same way, and gives the x87's "integer indefinite" for a value out of
// range or not a number.
#pragma once

#include <stdint.h>

#if defined(__EMSCRIPTEN__)
inline int64_t RoundToInt64(float value) {
    const float rounded = __builtin_nearbyintf(value);
    return rounded >= -9223372036854775808.0f && rounded < 9223372036854775808.0f ? static_cast<int64_t>(rounded)
                                                                                   : INT64_MIN;
}

inline int32_t RoundToInt32(float value) {
    const float rounded = __builtin_nearbyintf(value);
    return rounded >= -2147483648.0f && rounded < 2147483648.0f ? static_cast<int32_t>(rounded) : INT32_MIN;
}
#else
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
#endif
