// Living beside a widescreen plug-in: what the neighbour watcher logs, and the
// black ring following a radar that another plug-in scaled. Two stand-ins play
// the widescreen plug-in, each doing what one of its versions does.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "support/in_child.h"
#include "support/plugin_env.h"
#include "support/timeline.h"
#include "widescreen_standin.h"

namespace {

constexpr float Aspect = 16.0f / 9.0f;
// The old version's factor across: 1/640 times 640 / (aspect x 448).
constexpr float OldAcross = (1.0f / 640.0f) * (640.0f / (Aspect * 448.0f));
constexpr float GameAcross = 1.0f / 640.0f;

uint32_t Address(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

constexpr uint32_t RadarAcross[] = {0x5834BC, 0x58A443, 0x58A5DA, 0x58A6E0, 0x58A793, 0x58A830, 0x58A8E1, 0x58A984};

void OldFix() { session::OldWidescreenFix(); }
void NewFix() { session::NewWidescreenFix(); }
float* const FixFactors = session::WidescreenFixFactors;

struct Edges {
    float left, top, right, bottom;  // pixels, y down
};

float Through(uint32_t site) {
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
    return value;
}

// Where the host draws the radar map: its left, top, width and height times the
// factors it loads through its two multiplier operands.
Edges RadarDrawn(int width, int height) {
    const float fx = width * Through(0x5834BC), fy = height * Through(0x5834EE);
    const float left = Through(0x5834D4) * fx, top = height - Through(0x583500) * fy;
    return {left, top, left + Through(0x5834C2) * fx, top + Through(0x5834F6) * fy};
}

// The black ring as the status hook drew it in one frame.
bool RingDrawn(Edges* ring) {
    for (const sim::SpriteDraw& s : sim::DrawFrame().draws.sprites) {
        if (s.handle != RingTexture || RingTexture == 0) continue;
        *ring = {s.left, s.top, s.right, s.bottom};
        return true;
    }
    return false;
}

void Screen(int width, int height) {
    sim::HostSet<int32_t>(0xC17044, width);
    sim::HostSet<int32_t>(0xC17048, height);
}

class NeighbourTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WritePluginDictionaries(game_);
        // The shipped layout's radar and black ring.
        game_.Write("Veldrane/Radar.ini",
                    "[MAIN]\r\nRadar.Main.X=40,0\r\nRadar.Main.Y=104,0\r\nRadar.Main.X-scale=94,0\r\n"
                    "Radar.Main.Y-scale=76,0\r\nRadar.MainBlackRing.X=26,0\r\nRadar.MainBlackRing.Y=115,25\r\n"
                    "Radar.MainBlackRing.X-Scale=252,0\r\nRadar.MainBlackRing.Y-Scale=205,0\r\n");
        test::ScriptedPlayer::Present(true);
        test::ScriptedPlayer::Maxima(100, 100);
        test::ScriptedPlayer::Health(100.0f);
    }

    // Start-up, then the host loads its HUD and draws, with `beforeFirstFrame`
    // run where a plug-in that patches on the first frame does its work.
    void Run(const std::function<void()>& beforeFirstFrame) {
        ASSERT_TRUE(test::Attach());
        sim::RunFor(300);
        ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");
        // A 16:9 screen, whose shape the widescreen fix takes its factors from.
        Screen(1920, 1080);
        if (beforeFirstFrame) beforeFirstFrame();
        sim::DrawFrame();
        sim::RunFor(6000);
    }

    std::string Log() const { return game_.ReadLog(); }

    test::GameFolder game_;
};

// The black ring's margins around the radar, as the shipped layout puts them at
// 640x448 units, scaled with the radar: each edge within one pixel, on each of
// `sizes` (16:9 ones unless given).
void ExpectRingAroundRadar(float scaleAcross, float scaleUpDown,
                           std::vector<std::pair<int, int>> sizes = {{1280, 720}, {1920, 1080}}) {
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        Screen(size.first, size.second);
        Edges ring;
        ASSERT_TRUE(RingDrawn(&ring)) << "no black ring drawn";
        const Edges radar = RadarDrawn(size.first, size.second);
        // Shipped: ring 22..152 across around the radar's 40..134; 119,25..12,75 up around 104..28.
        const float px = size.first * (1.0f / 640.0f) * scaleAcross, py = size.second * (1.0f / 448.0f) * scaleUpDown;
        EXPECT_NEAR(ring.left, radar.left - 18.0f * px, 1.0f);
        EXPECT_NEAR(ring.right, radar.right + 18.0f * px, 1.0f);
        EXPECT_NEAR(ring.top, radar.top - 15.25f * py, 1.0f);
        EXPECT_NEAR(ring.bottom, radar.bottom + 15.25f * py, 1.0f);
        EXPECT_TRUE(ring.left < radar.left && ring.right > radar.right && ring.top < radar.top && ring.bottom > radar.bottom)
            << "the black ring does not surround the radar";
    }
}

TEST_F(NeighbourTest, WithoutAnotherPlugInNothingChangesByteForByte) {
    Run(nullptr);
    const uint32_t ring[4] = {test::Bits(BlackRingX), test::Bits(BlackRingY), test::Bits(BlackRingWidth),
                              test::Bits(BlackRingHeight)};
    EXPECT_EQ(ring[0], test::Bits(26.0f));
    EXPECT_EQ(ring[1], test::Bits(115.25f));
    EXPECT_EQ(ring[2], test::Bits(252.0f));
    EXPECT_EQ(ring[3], test::Bits(205.0f));
    const std::string log = Log();
    EXPECT_NE(log.find("\r\nother plug-ins changed nothing\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nother plug-ins changed nothing since\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("black ring"), std::string::npos) << log;
    ExpectRingAroundRadar(1.0f, 1.0f);
}

// The watcher's operands against the game's own: each is one through which the
// game's HUD drawing loads the shared factor of its direction, and none of the
// radar's is left out, so that a plug-in pointing any radar multiplier elsewhere
// is seen.
TEST(NeighbourOperands, AreTheGamesOwnAndCoverTheRadar) {
    std::map<uint32_t, bool> game;  // operand -> across
    for (const sim::GameFactorOperand& o : sim::GameFactorOperands()) game[o.site] = o.across;
    const struct {
        const char* direction;
        const uint32_t* sites;
        size_t count;
        bool across;
    } lists[] = {
        {"across", host::FactorAcrossOperands, std::size(host::FactorAcrossOperands), true},
        {"up and down", host::FactorUpDownOperands, std::size(host::FactorUpDownOperands), false},
    };
    std::set<uint32_t> watched;
    for (const auto& list : lists) {
        SCOPED_TRACE(list.direction);
        for (size_t i = 0; i < list.count; ++i) {
            const uint32_t site = list.sites[i];
            const auto found = game.find(site);
            if (found == game.end()) {
                ADD_FAILURE() << std::hex << site << ": the game loads no shared factor through it";
                continue;
            }
            EXPECT_EQ(found->second, list.across) << std::hex << site << ": the game loads the other factor there";
            watched.insert(site);
        }
    }
    // The radar map's two, and every one of the routine that draws the radar's
    // disc, plane ring and altimeter (0x58A330 to 0x58AA50).
    for (const auto& [site, across] : game) {
        const bool radar = site == 0x5834BC || site == 0x5834EE || (site >= 0x58A330 && site < 0x58AA50);
        if (radar) EXPECT_EQ(watched.count(site), 1u) << std::hex << site << ": a radar multiplier not watched";
    }
}

TEST_F(NeighbourTest, OldVersionIsNamedAndTheRingFollowsItsFactor) {
    Run(OldFix);
    const std::string log = Log();
    for (uint32_t site : RadarAcross) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "code %06X: multiplier now points into WidescreenFix.asi: another plug-in scales the radar across by 0,8036",
                      site);
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_NE(log.find("code 5834EE: multiplier now points into WidescreenFix.asi: another plug-in scales the radar up and "
                       "down by 1\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("black ring follows the radar: radar scaled 0,8036 by 1, moved 0 0"), std::string::npos) << log;
    ExpectRingAroundRadar(640.0f * OldAcross, 1.0f);
}

TEST_F(NeighbourTest, NewVersionIsNamedAndTheRingFollowsTheRadarSize) {
    Run(NewFix);
    const std::string log = Log();
    EXPECT_NE(log.find("host 859520: shared factor changed: another plug-in scales all that uses it, Veldrane's sprites "
                       "too, across by 0,75\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("code 5834C2: Veldrane's value now 100,7143 (was 94): another plug-in changed what Veldrane wrote"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("code 5834F6: Veldrane's value now 81,4286 (was 76)"), std::string::npos) << log;
    EXPECT_NE(log.find("black ring follows the radar: radar scaled 1,0714 by 1,0714"), std::string::npos) << log;
    ExpectRingAroundRadar(0.75f * 15.0f / 14.0f, 15.0f / 14.0f);
}

TEST_F(NeighbourTest, AChangeAfterTheFirstLookIsLoggedAndFollowedAtTheSecond) {
    ASSERT_TRUE(test::Attach());
    sim::RunFor(300);
    ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");
    sim::DrawFrame();
    sim::RunFor(1000);
    Screen(1920, 1080);
    OldFix();
    sim::RunFor(6000);
    const std::string log = Log();
    const size_t first = log.find("other plug-ins changed nothing\r\n");
    const size_t named = log.find("code 5834BC: multiplier now points into WidescreenFix.asi");
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(named, std::string::npos) << log;
    EXPECT_LT(first, named);
    ExpectRingAroundRadar(640.0f * OldAcross, 1.0f);
}

// Each version takes its factors from the shape of the screen the host holds
// when it applies: the watcher names the factor of that shape, and the ring
// follows the radar so scaled. At 4:3 the new version leaves the shared
// factor as the game has it.
TEST_F(NeighbourTest, EachVersionScalesByTheShapeOfTheScreen) {
    const struct {
        const char* version;
        int width, height;
        float across, upDown;  // how the radar's drawn size changes
        const char* line;      // the log's line for the factor across, or null for none
    } cases[] = {
        {"old", 2560, 1080, 640.0f / (2560.0f / 1080.0f * 448.0f), 1.0f,
         "code 5834BC: multiplier now points into WidescreenFix.asi: another plug-in scales the radar across by 0,6027"},
        {"old", 1680, 1050, 640.0f / (1.6f * 448.0f), 1.0f,
         "code 5834BC: multiplier now points into WidescreenFix.asi: another plug-in scales the radar across by 0,8929"},
        {"old", 1024, 768, 640.0f / (4.0f / 3.0f * 448.0f), 1.0f,
         "code 5834BC: multiplier now points into WidescreenFix.asi: another plug-in scales the radar across by 1,0714"},
        {"new", 2560, 1080, (4.0f / 3.0f) / (2560.0f / 1080.0f) * 15.0f / 14.0f, 15.0f / 14.0f,
         "host 859520: shared factor changed: another plug-in scales all that uses it, Veldrane's sprites too, across by 0,5625"},
        {"new", 1680, 1050, (4.0f / 3.0f) / 1.6f * 15.0f / 14.0f, 15.0f / 14.0f,
         "host 859520: shared factor changed: another plug-in scales all that uses it, Veldrane's sprites too, across by 0,8333"},
        {"new", 1024, 768, 15.0f / 14.0f, 15.0f / 14.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const int exitStatus = test::RunInChild([&] {
            Run([&] {
                Screen(c.width, c.height);
                c.version[0] == 'o' ? OldFix() : NewFix();
            });
            const std::string log = Log();
            if (c.line != nullptr) {
                EXPECT_NE(log.find(c.line), std::string::npos) << c.line << "\n" << log;
            } else {
                EXPECT_EQ(log.find("host 859520"), std::string::npos) << "at 4:3 the shared factor changed\n" << log;
            }
            ExpectRingAroundRadar(c.across, c.upDown, {{c.width, c.height}});
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(exitStatus, 0) << "the radar is not scaled by the screen's shape, or the ring does not follow it (above)";
    }
}

// An implausible reading leaves the ring as start-up set it, and says why.
TEST_F(NeighbourTest, AnImplausibleReadingLeavesTheRingAndSaysWhy) {
    static float outside = GameAcross;  // readable, but in no module a loader knows
    const struct {
        const char* name;
        std::function<void()> fix;
        const char* line;
    } cases[] = {
        {"a factor of zero", [] { OldFix(); FixFactors[0] = 0.0f; },
         "black ring left as it is: radar scaled 0 by 1, moved "},
        {"five times as wide", [] { OldFix(); FixFactors[0] = 5.0f * GameAcross; },
         "black ring left as it is: radar scaled 5 by 1, moved "},
        {"just under a quarter as wide", [] { OldFix(); FixFactors[0] = 0.2499f * GameAcross; },
         "black ring left as it is: radar scaled 0,2499 by 1, moved "},
        {"not a number", [] { OldFix(); FixFactors[0] = std::nanf(""); }, "black ring left as it is: radar scaled NaN"},
        {"a pointer outside every module",
         [] { sim::HostSet<uint32_t>(0x5834BC, Address(&outside)); },
         "black ring left as it is: the radar's values are read from outside every module"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (::testing::Test::HasFailure()) break;
        // Each case in a process of its own, as the plug-in's state lives for the process.
        const int exitStatus = test::RunInChild([&] {
            Run(c.fix);
            const std::string log = Log();
            const size_t at = log.find(c.line);
            const bool logged = at != std::string::npos &&
                                (log.compare(at, 48, "black ring left as it is: the radar's values are") == 0 ||
                                 log.find(": not a plausible reading\r\n", at) != std::string::npos);
            const bool kept = test::Bits(BlackRingX) == test::Bits(26.0f) && test::Bits(BlackRingWidth) == test::Bits(252.0f) &&
                              test::Bits(BlackRingY) == test::Bits(115.25f) && test::Bits(BlackRingHeight) == test::Bits(205.0f);
            if (!logged) std::fprintf(stderr, "%s", log.c_str());
            return logged && kept ? 0 : 1;
        });
        EXPECT_EQ(exitStatus, 0) << "ring moved or the reason not logged";
    }
}

// The bounds of a plausible scale are followed: a quarter and four times.
TEST_F(NeighbourTest, TheRingFollowsAScaleAtEitherBound) {
    const struct {
        float scale;
        const char* line;
    } cases[] = {
        {0.25f, "black ring follows the radar: radar scaled 0,25 by 1, moved 0 0"},
        {4.0f, "black ring follows the radar: radar scaled 4 by 1, moved 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const int exitStatus = test::RunInChild([&] {
            Run([&] {
                OldFix();
                FixFactors[0] = c.scale * GameAcross;
            });
            const std::string log = Log();
            if (log.find(c.line) == std::string::npos) std::fprintf(stderr, "%s", log.c_str());
            return log.find(c.line) != std::string::npos ? 0 : 1;
        });
        EXPECT_EQ(exitStatus, 0) << "the ring did not follow";
    }
}

// Another plug-in's own pages: one of no access, or a guard page, behind a
// multiplier operand. The watcher does not read it (a read would end the game)
// and says so; the ring stays where start-up put it.
TEST_F(NeighbourTest, AMultiplierIntoAPageThatCannotBeReadIsNamedNotRead) {
    const struct {
        const char* name;
        DWORD protection;
    } cases[] = {
        {"no access", PAGE_NOACCESS},
        {"a guard page", PAGE_READWRITE | PAGE_GUARD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int exitStatus = test::RunInChild([&] {
            void* pages = mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            const uint32_t start = Address(pages);
            const uint32_t factor = start + 4096 + 16;
            char expected[200];
            std::snprintf(expected, sizeof expected,
                          "code 5834BC: multiplier now points into Packed.asi at %08X, a page that cannot be read: "
                          "Veldrane does not read it\r\n", factor);
            Run([&] {
                sim::RegisterModule("C:\\GAME\\scripts\\Packed.asi", start, 2 * 4096);
                *reinterpret_cast<float*>(static_cast<uintptr_t>(factor)) = GameAcross;
                DWORD old = 0;
                if (!VirtualProtect(reinterpret_cast<LPVOID>(static_cast<uintptr_t>(start + 4096)), 4096, c.protection, &old)) {
                    _exit(3);
                }
                sim::HostSet<uint32_t>(0x5834BC, factor);
            });
            for (int i = 0; i < 60; ++i) sim::DrawFrame();  // the game runs on
            const std::string log = Log();
            int status = 0;
            if (log.find(expected) == std::string::npos) status |= 1;
            if (log.find("black ring left as it is: the radar's values are read from outside every module, or from a "
                         "page that cannot be read\r\n") == std::string::npos) {
                status |= 2;
            }
            if (test::Bits(BlackRingX) != test::Bits(26.0f) || test::Bits(BlackRingWidth) != test::Bits(252.0f)) status |= 4;
            if (status != 0) std::fprintf(stderr, "expected %s in\n%s", expected, log.c_str());
            return status;
        });
        ASSERT_GE(exitStatus, 0) << "the game ended: the watcher read a page that cannot be read";
        EXPECT_EQ(exitStatus & 3, 0) << "the log does not say why the operand's target was not read";
        EXPECT_EQ(exitStatus & 4, 0) << "the ring moved";
    }
}

// A change made before the first look, to a hook site (named with the module
// its new branch leads into, its very first byte here) or to a value in one of
// Veldrane's cells: named once, and not again at the second look, which
// compares with what the first one saw and says that nothing changed since.
TEST_F(NeighbourTest, AChangeBeforeTheFirstLookIsNamedOnce) {
    static uint8_t otherCode[64];
    const struct {
        const char* name;
        std::function<void()> change;
        std::function<std::string()> line;
    } cases[] = {
        {"a rewritten hook",
         [] {
             const uint32_t other = Address(otherCode);
             sim::RegisterModule("C:\\GAME\\scripts\\OtherHud.asi", other, sizeof otherCode);
             uint8_t call[5] = {0xE8};
             const uint32_t displacement = other - (0x5BD765 + 5);
             std::memcpy(call + 1, &displacement, 4);
             sim::HostWrite(0x5BD765, call, 5);
         },
         [] {
             char line[160];
             std::snprintf(line, sizeof line,
                           "code 5BD765: now E8 %02X %02X %02X %02X, leads into OtherHud.asi: another plug-in changed "
                           "what Veldrane wrote\r\n",
                           sim::HostGet<uint8_t>(0x5BD766), sim::HostGet<uint8_t>(0x5BD767),
                           sim::HostGet<uint8_t>(0x5BD768), sim::HostGet<uint8_t>(0x5BD769));
             return std::string(line);
         }},
        // The radar's width, written through the operand into the cell Veldrane set.
        {"a value in Veldrane's cell",
         [] { *reinterpret_cast<float*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(0x5834C2))) = 110.0f; },
         [] {
             return std::string(
                 "code 5834C2: Veldrane's value now 110 (was 94): another plug-in changed what Veldrane wrote\r\n");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&] {
            Run(c.change);
            const std::string log = Log(), line = c.line();
            size_t count = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
            int status = count == 1 ? 0 : 1;
            if (log.find("\r\nother plug-ins changed nothing since\r\n") == std::string::npos) status |= 2;
            if (status != 0) std::fprintf(stderr, "%zu times: %sin\n%s", count, line.c_str(), log.c_str());
            return status;
        });
        ASSERT_GE(bits, 0) << "the case crashed";
        EXPECT_EQ(bits & 1, 0) << "the log does not name the change exactly once (above)";
        EXPECT_EQ(bits & 2, 0) << "the second look does not say that nothing changed since";
    }
}

// The first look waits for the host's first radar frame, not the HUD's texture
// load before it: seconds may pass between the two (a loading screen), and a
// plug-in that patches on the first frame must be seen at the first look. The
// second look comes five seconds after that frame.
TEST_F(NeighbourTest, TheLooksAreTimedFromTheFirstRadarFrameNotTheTextureLoad) {
    // What the watcher has said so far, a word a look.
    const auto looks = [this] {
        std::string said;
        std::istringstream lines(Log());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("other plug-ins changed nothing since\r", 0) == 0) said += "nothing-since ";
            else if (line.rfind("other plug-ins changed nothing\r", 0) == 0) said += "nothing ";
            else if (line.rfind("code 5834BC: multiplier now points into WidescreenFix.asi", 0) == 0) said += "the-fix ";
        }
        return said;
    };
    ASSERT_TRUE(test::Attach());
    sim::RunFor(300);
    ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");
    const auto beforeFrame = test::Timeline<std::string>(looks, 3000, 50);
    EXPECT_EQ(beforeFrame, (std::vector<std::pair<uint32_t, std::string>>{{0, ""}}))
        << "the watcher looked in the 3 s between the texture load and the first radar frame";
    OldFix();
    sim::DrawFrame();
    const auto afterFrame = test::Timeline<std::string>(looks, 7000, 50);
    EXPECT_EQ(afterFrame, (std::vector<std::pair<uint32_t, std::string>>{
                              {0, ""}, {50, "the-fix "}, {5000, "the-fix nothing-since "}}))
        << "the looks are not at the first radar frame and 5 s after it (ms after the frame)";
}

}  // namespace
