// The page's own rules that live in C++: which radar parts the HUD is drawn
// over, and which weapons the page offers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hud_overlaps.h"
#include "weapon_choices.h"
#include "workers/weapon_icons.h"

namespace {

using studio::PlacedBox;

// Each case sets one radar box against one HUD box, with corners given as left, top, right,
// bottom. Overlap needs a real area: edges that touch at 50 don't count, nor does the half pixel
// between 49.5 and 50. The far-off box would cover the phone by plain comparison, yet a box with
// infinite corners must report nothing.
TEST(HudOverlaps, NamesEveryRadarPartUnderAHudPart) {
    const float far = 3e38f * 10.0f;  // infinity: a layout value far off
    struct Case {
        const char* name;
        PlacedBox radar, hud;
        bool overlaps;
    } cases[] = {
        {"inside", {"Radar map", 10, 10, 50, 50}, {"the weapon icon", 20, 20, 30, 30}, true},
        {"corners the other way round (a mirrored quarter)", {"Ring quarter 4 (lower right)", 50, 50, 10, 10},
         {"the ammo", 40, 40, 80, 80}, true},
        {"edges touching", {"Radar map", 10, 10, 50, 50}, {"the ammo", 50, 10, 90, 50}, false},
        {"sharing a line of pixels only", {"Radar map", 10, 10, 50, 50}, {"the ammo", 49.5f, 10, 90, 50}, false},
        {"apart", {"Radar map", 10, 10, 50, 50}, {"the phone", 60, 60, 90, 90}, false},
        {"far off", {"Radar map", -far, 10, far, 50}, {"the phone", 0, 0, 90, 90}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<studio::Overlap> found = studio::Overlaps({c.radar}, {c.hud});
        // Stops the test on a wrong count, because the checks below read the first element.
        ASSERT_EQ(found.size(), c.overlaps ? 1u : 0u) << "the page says the radar is under the HUD: " << c.overlaps;
        if (!c.overlaps) continue;
        EXPECT_EQ(found[0].radarPart, c.radar.name);
        EXPECT_EQ(found[0].hudPart, c.hud.name);
        // The mirrored quarter runs from 50 to 10, so its corners must be put in order first:
        // against the ammo's 40 to 80 it shares 40 to 50, with left below right.
        EXPECT_LT(found[0].left, found[0].right);
        EXPECT_LT(found[0].top, found[0].bottom);
    }
    // The shared box takes the larger of the two left and top edges and the smaller of the right
    // and bottom ones: once ordered, the radar spans 10 to 50 both ways, which gives 40, 30, 50
    // and 45.
    const studio::Overlap shared = studio::Overlaps({{"Radar map", 50, 50, 10, 10}}, {{"the ammo", 40, 30, 80, 45}})[0];
    EXPECT_EQ(shared.left, 40);
    EXPECT_EQ(shared.top, 30);
    EXPECT_EQ(shared.right, 50);
    EXPECT_EQ(shared.bottom, 45);
}

TEST(HudOverlaps, OneLinePerRadarPartNamingWhatLiesOverIt) {
    // The ammo is two texts; it is named once.
    const std::vector<studio::Overlap> overlaps = studio::Overlaps(
        {{"Radar map", 0, 0, 100, 100}, {"Black ring", 0, 0, 20, 20}, {"Ring plane", 500, 500, 600, 600}},
        {{"the wanted stars", 10, 10, 30, 30}, {"the weapon icon", 50, 50, 60, 60}, {"the ammo", 70, 5, 80, 9},
         {"the ammo", 85, 5, 95, 9}});
    const std::vector<studio::OverlapLine> lines = studio::OverlapLines(overlaps);
    // The map is crossed by four HUD boxes and the black ring by one; the ring plane meets none
    // and gets no line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].radarPart, "Radar map");
    EXPECT_EQ(lines[0].text, "Radar map lies under the wanted stars, the weapon icon and the ammo, where they show in the "
                             "game (outlined red on the screen)");
    // With a single HUD part the wording turns to "it shows", even when that part's name is a
    // plural.
    EXPECT_EQ(lines[1].text, "Black ring lies under the wanted stars, where it shows in the game (outlined red on the screen)");
}

TEST(WeaponChoices, EveryTypeWithAnIconByItsOwnName) {
    std::set<int32_t> offered;
    std::set<std::string> names, icons;
    for (const studio::WeaponChoice& w : studio::WeaponChoices()) {
        SCOPED_TRACE(w.type);
        // The second member of insert's result is false when the value was already in the set,
        // which is how a repeated type, and below it a repeated name, is caught.
        EXPECT_TRUE(offered.insert(w.type).second) << "offered twice";
        EXPECT_TRUE(names.insert(w.name).second) << w.name << " names two weapons";
        icons.insert(w.icon);
    }
    std::set<int32_t> withIcon;
    // The range starts below zero and runs well past the 44 types expected, so a slot wrongly
    // given to an odd number shows up as a difference between the sets.
    for (int32_t type = -5; type <= 100; ++type) {
        if (WeaponIconSlot(type) >= 0) withIcon.insert(type);
    }
    EXPECT_EQ(offered, withIcon) << "a weapon with an icon is missing from the page's list, or one without is in it";
    EXPECT_EQ(offered.size(), 44u);
    // One fewer than the types: with 44 weapons and 43 pictures, exactly two weapons share an
    // icon, so icons, unlike names, may repeat.
    EXPECT_EQ(icons.size(), 43u) << "every picture of weapon.txd can be seen";
}

}  // namespace
