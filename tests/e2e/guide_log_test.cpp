// The players' guide sends a player to Veldrane.log and to the start-up
// messages with quoted wording: each quote must be in the guide and in what the
// shipped Veldrane.asi really writes, in the situation the guide names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sim/shipped_dll.h"
#include "support/plugin_env.h"
#include "txd.h"

namespace {

const char* const AsiPath = VELDRANE_ASI_PATH;
const char* const DataFolder = VELDRANE_DATA_DIR;
const char* const OlderPath = VELDRANE_RELEASE_1_0_0_PATH;  // the real 1.0.0

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Text with every run of blanks and line ends as one blank: quotes wrap in the guide.
std::string Flowed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\r' || c == '\n' || c == '\t';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

enum class Situation {
    Normal, NoExecutable, WrongSize, MissingDictionary, DamagedDictionary, LackingTexture, OwnHudTxd, BadLayout, SecondCopy,
    OlderCopyFirst, OlderCopySecond
};

struct Quote {
    const char* name;
    Situation situation;
    const char* linePrefix;  // the log line that holds the quote starts so; nullptr: a message box
    const char* text;
};

const Quote Quotes[] = {
    {"StartUpDone", Situation::Normal, "start-up done", "start-up done"},
    {"HostCheckAccepted", Situation::Normal, "host check", "accepted"},
    {"HostCheckMissing", Situation::NoExecutable, "host check", "missing"},
    {"ExecutableNotFoundMessage", Situation::NoExecutable, nullptr, "gta_sa.exe was not found"},
    {"HostCheckWrongSize", Situation::WrongSize, "host check", "not a supported build"},
    {"WrongSizeMessage", Situation::WrongSize, nullptr, "this version of gta_sa.exe is not supported"},
    {"DictionarySkipped", Situation::MissingDictionary, "dictionary", "skipped"},
    {"DictionaryLacks", Situation::LackingTexture, "dictionary", "loaded, lacks"},
    {"DictionaryDamaged", Situation::DamagedDictionary, "dictionary", "damaged"},
    {"SecondCopy", Situation::SecondCopy, "another copy", "another copy of Veldrane stood down"},
    {"OlderCopyRuns", Situation::OlderCopyFirst, "an older copy", "an older copy of Veldrane runs"},
    {"RemoveOlderCopy", Situation::OlderCopySecond, "remove the older copy", "remove the older copy"},
    {"OlderCopyFirstStandsDown", Situation::OlderCopyFirst, "this copy", "stands down"},
    {"OlderCopySecondTookOver", Situation::OlderCopySecond, "it was loaded after this copy", "took over the HUD"},
    {"OwnHudTxd", Situation::OwnHudTxd, "dictionary",
     "dictionary Veldrane\\hud.txd present: the game loads it in place of its own HUD dictionary"},
    {"LayoutValueRead", Situation::Normal, "Radar.ini", "Radar.ini Radar.Main.X = 40 (file)"},
    {"LayoutValueUnreadable", Situation::BadLayout, "Radar.ini",
     "Radar.ini Radar.Main.X (unreadable \"4O\", the game's own value stays)"},
    {"LayoutValueMissing", Situation::BadLayout, "Radar.ini",
     "Radar.ini Radar.Main.Y (missing, the game's own value stays)"},
};

void PrintTo(const Quote& quote, std::ostream* out) { *out << quote.name; }

class GuideQuotes : public ::testing::TestWithParam<Quote> {
protected:
    void SetUp() override { sim::MapHostImage(); }
};

TEST_P(GuideQuotes, AppearInTheGuideAndInWhatThePlugInWrites) {
    const Quote& quote = GetParam();
    EXPECT_NE(Flowed(ReadText(std::string(DataFolder) + "/README.txt")).find(quote.text), std::string::npos)
        << "the guide does not quote: " << quote.text;

    const uint32_t size = quote.situation == Situation::NoExecutable ? 0
                          : quote.situation == Situation::WrongSize  ? 14383617
                                                                     : test::UsExecutableSize;
    test::GameFolder game(size);
    game.Write("Veldrane/Main.ini", ReadText(std::string(DataFolder) + "/Main.ini"));
    std::string radar = ReadText(std::string(DataFolder) + "/Radar.ini");
    if (quote.situation == Situation::BadLayout) radar = "[MAIN]\r\nRadar.Main.X=4O\r\nRadar.Mian.Y=104\r\n";
    game.Write("Veldrane/Radar.ini", radar);
    test::WritePluginDictionaries(game,
                                  quote.situation == Situation::MissingDictionary ? std::vector<std::string>{"weapon.txd"}
                                                                                  : std::vector<std::string>{});
    std::string error;
    if (quote.situation == Situation::LackingTexture) {
        txd::Dictionary wanted;
        wanted.textures.push_back({"w0", 2, 2, std::vector<uint8_t>(16, 0x40)});
        ASSERT_TRUE(txd::WriteFile(game.path() + "/Veldrane/wanted.txd", wanted, error)) << error;
    }
    if (quote.situation == Situation::DamagedDictionary) game.Write("Veldrane/wanted.txd", std::string(40, '\0'));
    if (quote.situation == Situation::OwnHudTxd) {
        txd::Dictionary hud;
        hud.textures.push_back({"radardisc", 2, 2, std::vector<uint8_t>(16, 0x80)});
        ASSERT_TRUE(txd::WriteFile(game.path() + "/Veldrane/hud.txd", hud, error)) << error;
    }

    sim::ShippedDll older;
    if (quote.situation == Situation::OlderCopyFirst || quote.situation == Situation::OlderCopySecond) {
        ASSERT_TRUE(older.Load(OlderPath, error)) << error;
    }
    if (quote.situation == Situation::OlderCopyFirst) ASSERT_TRUE(older.Attach());
    sim::ShippedDll dll;
    ASSERT_TRUE(dll.Load(AsiPath, error)) << error;
    sim::ShippedDll second;
    if (dll.Attach()) {
        if (quote.situation == Situation::SecondCopy) {
            ASSERT_TRUE(second.Load(AsiPath, error)) << error;
            second.Attach();
        }
        if (quote.situation == Situation::OlderCopySecond) older.Attach();
        sim::RunFor(300);
        sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
        sim::RunFor(1500);
    }

    if (quote.linePrefix == nullptr) {
        std::string boxes;
        for (const sim::MessageBoxCall& box : sim::MessageBoxes()) boxes += Flowed(box.text) + "\n";
        EXPECT_NE(boxes.find(quote.text), std::string::npos) << boxes;
        return;
    }
    const std::string log = ReadText(game.path() + "/Veldrane/Veldrane.log");
    bool found = false;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        found |= line.rfind(quote.linePrefix, 0) == 0 && line.find(quote.text) != std::string::npos;
    }
    EXPECT_TRUE(found) << "no line starting with \"" << quote.linePrefix << "\" says \"" << quote.text << "\":\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Troubleshooting, GuideQuotes, ::testing::ValuesIn(Quotes),
                         [](const ::testing::TestParamInfo<Quote>& info) { return std::string(info.param.name); });

}  // namespace
