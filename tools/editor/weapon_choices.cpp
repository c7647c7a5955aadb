#include "weapon_choices.h"

#include "textures/textures.h"
#include "workers/weapon_icons.h"

namespace studio {
namespace {

// The game's weapon types and names; 19 to 21 are no weapon a player holds.
struct WeaponName {
    int32_t type;
    const char* name;
};
constexpr WeaponName WeaponNames[] = {
    {0, "Fist"},           {1, "Brass Knuckles"},   {2, "Golf Club"},         {3, "Nightstick"},
    {4, "Knife"},          {5, "Baseball Bat"},     {6, "Shovel"},            {7, "Pool Cue"},
    {8, "Katana"},         {9, "Chainsaw"},         {10, "Purple Dildo"},     {11, "Dildo"},
    {12, "Vibrator"},      {13, "Silver Vibrator"}, {14, "Flowers"},          {15, "Cane"},
    {16, "Grenade"},       {17, "Tear Gas"},        {18, "Molotov Cocktail"}, {22, "Pistol"},
    {23, "Silenced Pistol"}, {24, "Desert Eagle"},  {25, "Shotgun"},          {26, "Sawn-off Shotgun"},
    {27, "Combat Shotgun"}, {28, "Micro SMG"},      {29, "MP5"},              {30, "AK-47"},
    {31, "M4"},            {32, "Tec-9"},           {33, "Country Rifle"},    {34, "Sniper Rifle"},
    {35, "Rocket Launcher"}, {36, "Heat-Seeking Rocket Launcher"}, {37, "Flamethrower"}, {38, "Minigun"},
    {39, "Satchel Charge"}, {40, "Detonator"},      {41, "Spraycan"},         {42, "Fire Extinguisher"},
    {43, "Camera"},        {44, "Night Vision Goggles"}, {45, "Thermal Goggles"}, {46, "Parachute"},
};

}  // namespace

std::vector<WeaponChoice> WeaponChoices() {
    std::vector<WeaponChoice> out;
    for (const WeaponName& weapon : WeaponNames) {
        const int32_t slot = WeaponIconSlot(weapon.type);
        if (slot >= 0) out.push_back({weapon.type, weapon.name, WeaponIconNames[slot]});
    }
    return out;
}

}  // namespace studio
