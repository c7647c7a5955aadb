// Texture names in each dictionary the plug-in loads, in the order the plug-in looks them up.
// These must match what the plug-in asks the game for; kept here as plain data so tools and
// tests can use them without the plug-in's headers.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace artgen {

// health.txd and armour.txd: one quarter of the radar ring per texture.
inline constexpr std::array<std::string_view, 20> kRingNames = {
    "h0",  "h1",  "h2",  "h3",  "h4",  "h5",  "h6",  "h7",  "h8",  "h9",
    "h10", "h11", "h12", "h13", "h14", "h15", "h16", "h17", "h18", "h19",
};

// wanted.txd: "w<n>" has n stars lit.
inline constexpr std::array<std::string_view, 7> kWantedNames = {"w0", "w1", "w2", "w3", "w4", "w5", "w6"};

// misc.txd.
inline constexpr std::array<std::string_view, 3> kMiscNames = {"ring", "ringh", "phone"};

// weapon.txd: the icons by sprite slot, then the empty texture shown while no icon is.
inline constexpr size_t kWeaponIconCount = 43;
inline constexpr std::array<std::string_view, kWeaponIconCount + 1> kWeaponNames = {
    "gun_dildo1", "gun_dildo2", "gun_vibe1", "gun_vibe2", "flowera",  "gun_cane",     "unarmed",   "brassknuckle",
    "golfclub",   "nitestick",  "knifecur",  "bat",       "shovel",   "poolcue",      "katana",    "chnsaw",
    "grenade",    "teargas",    "molotov",   "colt45",    "silenced", "desert_eagle", "chromegun", "sawnoff",
    "shotgspa",   "micro_uzi",  "mp5lng",    "ak47",      "m4",       "tec9",         "cuntgun",   "sniper",
    "rocketla",   "heatseek",   "flame",     "minigun",   "satchel",  "detonator",    "spraycan",  "fire_ex",
    "camera",     "goggles",    "gun_para",  "dummy",
};
inline constexpr std::string_view kDummyName = kWeaponNames[kWeaponIconCount];

// about.txd: the start-up slides in the order shown.
inline constexpr std::array<std::string_view, 4> kAboutNames = {"about1", "about2", "about3", "about4"};

struct DictionaryNames {
    std::string_view file;
    std::span<const std::string_view> names;
};

// Every dictionary written, in the plug-in's load order.
inline constexpr std::array<DictionaryNames, 6> kDictionaries = {{
    {"health.txd", kRingNames},
    {"armour.txd", kRingNames},
    {"wanted.txd", kWantedNames},
    {"misc.txd", kMiscNames},
    {"weapon.txd", kWeaponNames},
    {"about.txd", kAboutNames},
}};

}  // namespace artgen
