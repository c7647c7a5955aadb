// The shipped DLL in real time: the host's drawing thread enters the hooks at
// 60 frames a second while a driver changes the host's state at random.
// VELDRANE_STRESS_SECONDS sets the length (30 s by default).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>

#include "sim/shipped_dll.h"
#include "support/plugin_env.h"

namespace {

using test::ScriptedPlayer;

uint32_t Seconds() {
    const char* text = std::getenv("VELDRANE_STRESS_SECONDS");
    return text ? static_cast<uint32_t>(std::atoi(text)) : 30;
}

void SleepMicroseconds(long us) {
    timespec ts{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&ts, nullptr);
}

TEST(Stress, TheShippedDllUnderRandomHostStateKeepsEveryContract) {
    sim::SetClockMode(sim::ClockMode::RealTime);
    test::GameFolder game;
    game.Write("Veldrane/Main.ini", "[MAIN]\nShowAboutAtStart=1\n");
    for (const char* file : {"Radar.ini", "health.txd", "armour.txd", "wanted.txd", "misc.txd", "weapon.txd",
                             "about.txd"}) {
        std::filesystem::copy(std::string(VELDRANE_DATA_DIR) + "/" + file, game.path() + "/Veldrane/" + file);
    }
    sim::HostSet<int32_t>(0xC17044, 1280);
    sim::HostSet<int32_t>(0xC17048, 720);
    sim::ShippedDll dll;
    std::string error;
    ASSERT_TRUE(dll.Load(VELDRANE_ASI_PATH, error)) << error;
    ASSERT_TRUE(dll.Attach());
    ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");

    std::mt19937 random(12345);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Present(true);

    const float sy = 720.0f / 448.0f;
    uint64_t frames = 0, phoneFrames = 0, moneyFrames = 0;
    std::vector<std::string> failures;
    const uint64_t end = sim::NowMicroseconds() + uint64_t{Seconds()} * 1000000u;
    while (sim::NowMicroseconds() < end && failures.size() < 20) {
        const uint64_t frameStart = sim::NowMicroseconds();
        // The game changes under the plug-in's feet.
        if (chance(3)) ScriptedPlayer::Present(!chance(20));
        if (chance(10)) ScriptedPlayer::Health(static_cast<float>(random() % 220) - 10.0f);
        if (chance(10)) ScriptedPlayer::Armour(chance(5) ? NAN : static_cast<float>(random() % 160));
        if (chance(2)) ScriptedPlayer::Maxima(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()));
        if (chance(5)) ScriptedPlayer::Money(static_cast<int32_t>(random()) / (chance(50) ? 1 : 100000));
        if (chance(3)) ScriptedPlayer::Weapon(static_cast<int32_t>(random() % 60) - 5, static_cast<uint8_t>(random() % 13));
        if (chance(3)) ScriptedPlayer::Wanted(static_cast<uint32_t>(random() % 9));
        if (chance(2)) sim::HostSet<uint32_t>(0xB72EE8, chance(50) ? 0x00FF0000 : 0);
        if (chance(1)) sim::HostSet<uint32_t>(0xB72FD8, chance(30) ? 255 : 0);
        if (chance(2)) sim::HostSet<int16_t>(0xB73462 + 4 * (random() % 6), chance(50) ? 255 : 0);
        if (chance(1)) sim::HostSet<uint8_t>(0xB7356F, chance(20) ? 1 : 0);
        if (chance(1)) sim::HostSet<int32_t>(0xBAA400, chance(80) ? 1 : 0);

        const sim::Frame frame = sim::DrawFrame();
        ++frames;
        for (const std::string& failure : frame.failures) failures.push_back(failure);
        for (const sim::SpriteDraw& sprite : frame.draws.sprites) {
            if (sim::TextureForHandle(sprite.handle) == nullptr) failures.push_back("drew a handle that is no texture");
        }
        // The phone panel and its clock move together: top = H - (rise + P) * sy, clock y = (470 - rise') * sy.
        const auto& sprites = frame.draws.sprites;
        const auto& texts = frame.draws.texts;
        for (size_t i = 0; i < sprites.size(); ++i) {
            if (sim::TextureForHandle(sprites[i].handle)->name != "phone") continue;
            ++phoneFrames;
            const float rise = (720.0f - sprites[i].top) / sy - 4.0f;
            for (const sim::TextDraw& text : texts) {
                if (text.text.find(':') == std::string::npos) continue;
                const float textY = text.y / sy;
                if (std::fabs(textY - (470.0f - rise)) > 5.0f + 0.01f) failures.push_back("the clock left its panel");
            }
        }
        for (const sim::HostCall& call : frame.draws.calls) {
            if (call.routine == "Sprintf" && call.words[1] == 0x866C8C) {
                ++moneyFrames;
                if (static_cast<int32_t>(call.words[2]) < 0) failures.push_back("a negative money change was printed");
            }
        }
        const uint64_t spent = sim::NowMicroseconds() - frameStart;
        if (spent < 16666) SleepMicroseconds(static_cast<long>(16666 - spent));
    }
    dll.Detach();
    RecordProperty("frames", static_cast<int>(frames));
    std::printf("%llu frames (%llu with the phone, %llu with a money change) in %u s\n",
                static_cast<unsigned long long>(frames), static_cast<unsigned long long>(phoneFrames),
                static_cast<unsigned long long>(moneyFrames), Seconds());
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
    // Paced at 60 a second; the floor is low because a loaded machine (two cores, tests in
    // parallel) slows the emulator, while a hook or worker that blocks drawing gives almost none.
    EXPECT_GE(frames, static_cast<uint64_t>(Seconds()) * 10) << "the drawing thread stalled";
    EXPECT_TRUE(sim::Violations().empty());
}

}  // namespace
