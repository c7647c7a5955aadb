// The page's own rules that live in C++: which weapons the page offers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "weapon_choices.h"
#include "workers/weapon_icons.h"

namespace {

TEST(WeaponChoices, EveryTypeWithAnIconByItsOwnName) {
    std::set<int32_t> offered;
    std::set<std::string> names, icons;
    for (const studio::WeaponChoice& w : studio::WeaponChoices()) {
        SCOPED_TRACE(w.type);
        EXPECT_TRUE(offered.insert(w.type).second) << "offered twice";
        EXPECT_TRUE(names.insert(w.name).second) << w.name << " names two weapons";
        icons.insert(w.icon);
    }
    std::set<int32_t> withIcon;
    for (int32_t type = -5; type <= 100; ++type) {
        if (WeaponIconSlot(type) >= 0) withIcon.insert(type);
    }
    EXPECT_EQ(offered, withIcon) << "a weapon with an icon is missing from the page's list, or one without is in it";
    EXPECT_EQ(offered.size(), 44u);
    EXPECT_EQ(icons.size(), 43u) << "every picture of weapon.txd can be seen";
}

}  // namespace
