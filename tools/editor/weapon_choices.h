// The weapons the page offers to take in hand: every type the weapon worker has
// an icon for, by the game's own names.
#pragma once

#include <cstdint>
#include <vector>

namespace studio {

struct WeaponChoice {
    int32_t type;
    const char* name;  // as the game calls it
    const char* icon;  // the texture of weapon.txd it shows
};

// In the order of the types, 0 (fists) to 46 (parachute).
std::vector<WeaponChoice> WeaponChoices();

}  // namespace studio
