// The guide's table of weapon icons tells a modder which PNG to edit for which
// weapon. Each row names an icon and the game's weapon types it shows for; the
// shipped Veldrane.asi must draw exactly that icon for each of those types.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "session.h"
#include "texture_names.h"

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Rows "  NAME   what it is (TYPE) ... (TYPE)" of the shipped guide whose name is a weapon.txd texture.
std::map<int, std::string> IconsByType(const std::string& guide, std::set<std::string>& named) {
    const std::set<std::string> names(artgen::kWeaponNames.begin(), artgen::kWeaponNames.end());
    std::map<int, std::string> byType;
    const std::regex row(R"(^  ([a-z0-9_]+) {2,}(.*)\r?$)");
    const std::regex type(R"(\((\d+)\))");
    std::istringstream lines(guide);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row) || names.count(m[1]) == 0) continue;
        named.insert(m[1]);
        const std::string rest = m[2];
        for (std::sregex_iterator t(rest.begin(), rest.end(), type), end; t != end; ++t) {
            const int number = std::stoi((*t)[1]);
            EXPECT_EQ(byType.count(number), 0u) << "type " << number << " is in the table twice";
            byType[number] = m[1];
        }
    }
    return byType;
}

TEST(GuideWeapons, EveryIconIsNamedWithTheTypesTheDllShowsItFor) {
    std::set<std::string> named;
    const std::map<int, std::string> byType = IconsByType(ReadText(std::string(VELDRANE_DATA_DIR) + "/README.txt"), named);
    for (std::string_view name : artgen::kWeaponNames) EXPECT_EQ(named.count(std::string(name)), 1u) << name << " has no row";
    ASSERT_FALSE(byType.empty());

    // Each type in turn from another weapon, so each is a change; a frame while its icon shows.
    std::string script = "weapon 46\nwait 1000\n";
    for (const auto& [type, name] : byType) {
        script += "weapon " + std::to_string(type) + "\nwait 400\nframe " + std::to_string(type) + "\n";
    }
    session::Options options{VELDRANE_ASI_PATH, VELDRANE_DATA_DIR, 640, 448};
    options.script = script;
    const session::Result result = session::Run(options);
    ASSERT_EQ(result.error, "");
    for (const auto& [type, name] : byType) {
        SCOPED_TRACE("weapon type " + std::to_string(type));
        const session::Moment* moment = result.Find(std::to_string(type));
        ASSERT_NE(moment, nullptr);
        EXPECT_NE(session::Trace(*moment).find("weapon.txd:" + name + " "), std::string::npos)
            << "the guide names " << name << ", the game draws:\n"
            << session::Trace(*moment);
    }
}

}  // namespace
