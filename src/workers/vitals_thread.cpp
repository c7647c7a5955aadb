// Health and armour in twentieths of their maxima, every 240 ms.
#include "core/divide.h"
#include "core/log.h"
#include "core/numeric.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "workers/workers.h"

namespace {

// Maxima below 20 give a divisor of 0: the count is then left as it is.
int32_t Divisor(uint8_t maximum) { return maximum / 20; }

// Rounded (halves to even), divided with truncation, clamped at 20 from above
// only: a negative host value gives a negative count.
float CountTwentieths(float value, int32_t divisor) {
    const int64_t rounded = RoundToInt64(value);
    // Truncating division on the magnitude (see DivideInPlace for why).
    uint64_t magnitude = rounded < 0 ? 0 - static_cast<uint64_t>(rounded) : static_cast<uint64_t>(rounded);
    DivideInPlace(magnitude, static_cast<uint32_t>(divisor));
    const int64_t quotient = static_cast<int64_t>(rounded < 0 ? 0 - magnitude : magnitude);
    const float count = static_cast<float>(quotient);
    return count > 20.0f ? 20.0f : count;
}

}  // namespace

extern "C" DWORD WINAPI VitalsThread(LPVOID) {
    MarkThreadStarted(VitalsMark);
    for (;;) {
        Sleep(240);

        const int32_t armourDivisor = Divisor(host::At<uint8_t>(host::MaxArmour));
        if (armourDivisor != 0) {
            const uint32_t player = host::PlayerRecord();
            if (player == 0) continue;
            ArmourSegments = CountTwentieths(host::PlayerField<float>(player, host::ArmourOffset), armourDivisor);
        }

        const int32_t healthDivisor = Divisor(host::At<uint8_t>(host::MaxHealth));
        const uint32_t player = host::PlayerRecord();
        if (healthDivisor == 0 || player == 0) continue;
        float count = CountTwentieths(host::PlayerField<float>(player, host::HealthOffset), healthDivisor);
        // Still alive with less than a twentieth: show one segment, not an empty ring.
        if (count == 0.0f && host::At<uint8_t>(host::PlayerState) == 0) count = 1.0f;
        HealthSegments = count;
    }
}
