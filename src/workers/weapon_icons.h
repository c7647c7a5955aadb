// Which weapon types have an icon, and where it shows: the weapon worker's
// table, which the layout editor also lists its weapons from.
#pragma once

#include <stdint.h>

// Weapon type to sprite slot: slot = firstSlot + (type - firstType) * step.
struct WeaponIconRow {
    int32_t firstType, lastType;
    int32_t firstSlot, step;
    float y;
    int32_t ammoText;
};

constexpr WeaponIconRow WeaponIcons[] = {
    {0, 9, 6, 1, 405.0f, 0},     // fists and melee
    {10, 15, 0, 1, 405.0f, 0},   // gifts
    {16, 18, 16, 1, 395.0f, 1},  // thrown
    {22, 39, 19, 1, 395.0f, 1},  // guns, satchel
    {40, 40, 37, 0, 405.0f, 0},  // detonator
    {41, 43, 38, 1, 395.0f, 1},  // spray can, extinguisher, camera
    {44, 45, 41, 0, 405.0f, 0},  // both goggles
    {46, 46, 42, 0, 405.0f, 0},  // parachute
};
constexpr float WeaponIconColumn = 475.0f;

constexpr const WeaponIconRow* FindIcon(int32_t type) {
    for (const WeaponIconRow& row : WeaponIcons) {
        if (type >= row.firstType && type <= row.lastType) return &row;
    }
    return nullptr;  // 19 to 21, negative and unknown types keep the icon shown
}

// The sprite slot of the type's icon, -1 for a type without one.
constexpr int32_t WeaponIconSlot(int32_t type) {
    const WeaponIconRow* row = FindIcon(type);
    return row != nullptr ? row->firstSlot + (type - row->firstType) * row->step : -1;
}
