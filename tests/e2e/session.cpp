#include "session.h"

#include <cstring>
#include <filesystem>

#include "sim/shipped_dll.h"
#include "support/plugin_env.h"

namespace session {
namespace {

using test::ScriptedPlayer;

float OperandValue(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    if (cell == 0 || (cell >= sim::HostImageStart && cell < sim::HostImageEnd)) return 0.0f;  // not ours yet
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(cell)), 4);
    return value;
}

Moment Capture(const std::string& label) {
    Moment m;
    m.label = label;
    m.timeMs = sim::NowMilliseconds();
    m.frame = sim::DrawFrame();
    const uint32_t quarters[4] = {0x58A81F, 0x58A973, 0x58AA21, 0x58A8C9};
    for (int i = 0; i < 4; ++i) m.ringQuarters[i] = sim::HostGet<uint32_t>(quarters[i]);
    m.weaponOperands[0] = OperandValue(0x58F9E6);
    m.weaponOperands[1] = OperandValue(0x58FA12);
    m.moneyOperands[0] = OperandValue(0x58F5FC);
    m.moneyOperands[1] = OperandValue(0x58F5DC);
    const uint32_t fullHud[4] = {0x58EC16, 0x58EC04, 0x58F927, 0x58F913};
    for (int i = 0; i < 4; ++i) m.fullHudOperands[i] = OperandValue(fullHud[i]);
    return m;
}

// The host formats its ammo text from two numbers: clip and total.
void HostFormatsAmmo(int32_t clip, int32_t total) {
    sim::Registers registers = test::DistinctRegisters();
    registers.eax = static_cast<uint32_t>(clip);
    registers.ecx = static_cast<uint32_t>(total);
    registers.edx = 0;
    sim::EnterSite(0x58944D, registers, {static_cast<uint32_t>(clip), static_cast<uint32_t>(total), 0});
}

}  // namespace

const Moment* Result::Find(const std::string& label) const {
    for (const Moment& m : moments) {
        if (m.label == label) return &m;
    }
    return nullptr;
}

uint32_t Handle(const Result& result, const std::string& dictionaryAndName) {
    auto it = result.handles.find(dictionaryAndName);
    return it == result.handles.end() ? 0 : it->second;
}

Result Run(const Options& options) {
    Result result;
    test::GameFolder game;
    for (const auto& entry : std::filesystem::directory_iterator(options.dataFolder)) {
        std::filesystem::copy(entry.path(), game.path() + "/Veldrane/" + entry.path().filename().string(),
                              std::filesystem::copy_options::overwrite_existing);
    }
    sim::HostSet<int32_t>(0xC17044, options.width);
    sim::HostSet<int32_t>(0xC17048, options.height);

    sim::ShippedDll dll;
    if (!dll.Load(options.asiPath, result.error)) return result;
    if (!dll.Attach()) {
        result.error = "the plug-in ended the process at attach";
        return result;
    }
    auto keep = [&](const std::string& label) { result.moments.push_back(Capture(label)); };

    // The game starts: its loading screens, then it sets up its HUD.
    sim::RunFor(300);
    const sim::SiteRun load = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
    if (!load.failure.empty()) result.error = load.failure;
    const std::vector<sim::TxdSlot> slots = sim::TxdSlots();
    for (const sim::TextureLookup& lookup : sim::TextureLookups()) {
        const int index = lookup.currentSlot - 700;
        if (index < 0 || index >= static_cast<int>(slots.size())) continue;
        std::string file = slots[index].path;
        file = file.substr(file.find('\\') + 1);
        file = file.substr(0, file.find('.'));
        result.handles[file + "/" + lookup.name] = lookup.handle;
    }
    sim::RunFor(700);
    keep("no player");

    // A player appears: the about slides begin 2.5 s later.
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Health(100.0f);
    ScriptedPlayer::Armour(50.0f);
    ScriptedPlayer::Weapon(0);
    ScriptedPlayer::Wanted(0);
    ScriptedPlayer::Money(0);
    ScriptedPlayer::Present(true);
    sim::RunFor(400);
    ScriptedPlayer::Money(1000);  // the game loads the player's money: never shown
    sim::RunFor(2600);
    keep("player appears");
    sim::RunFor(3000);
    keep("ring shows health and armour");

    // Damage.
    ScriptedPlayer::Health(45.0f);
    ScriptedPlayer::Armour(20.0f);
    sim::RunFor(300);
    keep("hit");
    sim::RunFor(2000);
    keep("after the hit");

    // Money +250, then -50 three seconds later.
    ScriptedPlayer::Money(1250);
    sim::RunFor(400);
    keep("money +250");
    sim::RunFor(3000);
    ScriptedPlayer::Money(1200);
    sim::RunFor(300);
    keep("money -50");
    sim::RunFor(6500);
    keep("money change over");

    // A weapon change, with ammo, then the icon's time-out.
    ScriptedPlayer::Weapon(31);
    HostFormatsAmmo(30, 120);
    sim::RunFor(300);
    keep("weapon m4");
    sim::RunFor(5400);
    keep("weapon icon timed out");

    // Wanted 0 -> 2.
    ScriptedPlayer::Wanted(2);
    sim::RunFor(300);
    keep("wanted 2");
    sim::RunFor(500);
    keep("wanted 2 flashing");
    sim::RunFor(5000);

    // The full-HUD key, held, then released.
    sim::HostSet<uint32_t>(0xB72EE8, 0x00FF0000);
    sim::RunFor(800);
    keep("full HUD");
    sim::HostSet<uint32_t>(0xB72EE8, 0);
    sim::RunFor(800);

    // The phone key.
    sim::HostSet<uint32_t>(0xB72FD8, 255);
    sim::RunFor(100);
    sim::HostSet<uint32_t>(0xB72FD8, 0);
    sim::RunFor(1200);
    keep("phone up");
    sim::RunFor(9000);
    keep("phone gone");

    dll.Detach();
    return result;
}

}  // namespace session
