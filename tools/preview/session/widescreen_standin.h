// A stand-in for the widescreen fix (ThirteenAG's WidescreenFixesPack, its
// GTASA part), doing to the host what each of its versions does for the
// screen the host holds (its width and height at 0xC17044 and 0xC17048) when
// the stand-in is applied: both versions take their factors from that screen's
// shape, so a 21:9 screen narrows the radar more than a 16:9 one, and at 4:3
// the new version changes nothing across.
#pragma once

#include <stdint.h>

namespace session {

// The old version, at its attach (and the new one with ScalingMode=0): the
// radar's multiplier operands point at factors of its own, 1/640 times
// 640 / (aspect x 448) across and 1/448 up and down.
void OldWidescreenFix();
// The new version, on the first frame: the shared factor across set to
// (1/640) / (aspect / (4/3)), and the radar's width and height times 15/14,
// written through the operands it finds by pattern (into Veldrane's cells where
// Veldrane points them).
void NewWidescreenFix();
// Its factors' memory, which the simulator names WidescreenFix.asi.
extern float WidescreenFixFactors[4];

}  // namespace session
