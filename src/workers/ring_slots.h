// Which ring-quarter texture each of a gauge's two quarters shows for a count
// of twentieths: the slot of the dictionary's h0..h19 (h10 is a full quarter).
#pragma once

#include <stdint.h>

struct RingSlots {
    int32_t first, second;
};

// Negative armour shows the first quarter as for counts above 10, the second empty.
constexpr RingSlots ArmourRingSlots(int32_t segments) {
    if (segments >= 0 && segments <= 10) return {segments, 0};
    if (segments >= 11 && segments <= 19) return {10, segments};
    return segments >= 20 ? RingSlots{10, 10} : RingSlots{10, 0};
}

// For a count of 0 or more; low health (2 or less) blinks between empty and this.
constexpr RingSlots HealthRingSlots(int32_t segments) {
    if (segments <= 10) return {segments, 0};
    return segments <= 19 ? RingSlots{10, segments} : RingSlots{10, 10};
}
