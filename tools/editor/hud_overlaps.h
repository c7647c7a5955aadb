// Which parts of the radar the plug-in's own HUD is drawn over: a radar moved
// under the weapon icon or the wanted stars is hidden there in the game.
#pragma once

#include <string>
#include <vector>

namespace studio {

// What is drawn where, in screen pixels; its corners in any order, as the
// game mirrors a picture by giving them the other way round.
struct PlacedBox {
    std::string name;
    float left, top, right, bottom;
};

struct Overlap {
    std::string radarPart, hudPart;
    float left, top, right, bottom;  // where they overlap, left < right, top < bottom
};

// Every radar part and HUD part that share more than a line of pixels, in the
// order of the radar parts, then of the HUD parts. A box that is not finite
// (a layout value far off) overlaps nothing.
std::vector<Overlap> Overlaps(const std::vector<PlacedBox>& radar, const std::vector<PlacedBox>& hud);

// One line per radar part that something overlaps, naming what, in the order
// of `overlaps`: "Radar map lies under the weapon icon and the ammo, where they show".
struct OverlapLine {
    std::string radarPart, text;
};
std::vector<OverlapLine> OverlapLines(const std::vector<Overlap>& overlaps);

}  // namespace studio
