// What the game itself draws of its radar from the layout the plug-in patched,
// so that the preview can show a Radar.ini change.
#pragma once

#include <stdint.h>

#include "session.h"
#include "sim/host.h"

namespace preview {

// The handle HostRadar gives the stand-in for the game's radar map.
constexpr uint32_t RadarMapHandle = 0xFFFF0001;

// The game's radar is a round map; a plain dark-green disc stands in for it.
sim::TexturePixels RadarMapPixels();

// The radar map (a plain panel here, the game's map is not ours) and the four
// ring quarters with the textures the plug-in chose, for a screen of the given
// size.
sim::DrawRecord HostRadar(const session::Moment& moment, int width, int height);

}  // namespace preview
