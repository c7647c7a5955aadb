// What the game itself draws of its radar from the layout the plug-in patched,
// so that the preview can show a Radar.ini change.
#pragma once

#include <stdint.h>

#include <vector>

#include "session.h"
#include "sim/host.h"

namespace preview {

// The handles HostRadar gives the stand-ins for the game's own pictures.
constexpr uint32_t RadarMapHandle = 0xFFFF0001;
constexpr uint32_t RingPlaneHandle = 0xFFFF0002;
constexpr uint32_t PlainHandle = 0xFFFF0003;  // one white texel: a rectangle of plain colour

// The game's radar is a round map; a plain dark-green disc stands in for it.
sim::TexturePixels RadarMapPixels();
// The game's ring plane is its own art; a white ring with four ticks stands in.
sim::TexturePixels RingPlanePixels();

// The stand-ins above by handle, any other handle from the simulated host.
const sim::TexturePixels* HostRadarPixels(uint32_t handle);

// The player's height while flying, in metres, that the preview shows on the
// altimeter: on the scale the game uses up to 200 m, half way.
constexpr float PreviewAltitude = 100.0f;

// What the game draws of its radar from the layout the plug-in patched, in its
// order: the radar map (a plain panel here, the game's map is not ours), the
// ring plane and the altimeter when `aircraft` (as in a plane in level flight at
// `altitude`; the game shows them only in aircraft), and the four ring quarters
// with the textures the plug-in chose; for a screen of the given size.
// `parts`, when given, gets the name of each sprite's layout element ("Radar map",
// "Ring quarter 1 (upper left)", ...), in the record's order.
sim::DrawRecord HostRadar(const session::Moment& moment, int width, int height, bool aircraft = true,
                          float altitude = PreviewAltitude, std::vector<const char*>* parts = nullptr);

}  // namespace preview
