#include "support/plugin_env.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "core/plugin.h"
#include "workers/workers.h"

namespace test {

GameFolder::GameFolder(uint32_t executableSize) {
    char pattern[] = "/tmp/veldrane-game-XXXXXX";
    path_ = mkdtemp(pattern);
    sim::SetGameFolder(path_);
    MakeDirectory("Veldrane");
    if (executableSize != 0) SetExecutableSize(executableSize);
}

void GameFolder::Write(const std::string& relativePath, const std::string& content) {
    std::ofstream(path_ + "/" + relativePath, std::ios::binary) << content;
}

void GameFolder::MakeDirectory(const std::string& relativePath) { mkdir((path_ + "/" + relativePath).c_str(), 0755); }

void GameFolder::SetExecutableSize(uint32_t size) {
    // A sparse file: the size is all the plug-in looks at.
    const std::string file = path_ + "/gta_sa.exe";
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0) {
        (void)!ftruncate(fd, size);
        close(fd);
    }
}

void GameFolder::Remove(const std::string& relativePath) {
    const std::string file = path_ + "/" + relativePath;
    if (unlink(file.c_str()) != 0) rmdir(file.c_str());
}

void ScriptedPlayer::Present(bool present) {
    sim::HostSet<uint32_t>(0xB7CD98, present ? Record : 0);
    sim::HostSet<uint32_t>(Record + 0x480, PlayerData);
    sim::HostSet<uint32_t>(PlayerData, WantedRecord);
}
void ScriptedPlayer::Health(float value) { sim::HostSet<float>(Record + 0x540, value); }
void ScriptedPlayer::Armour(float value) { sim::HostSet<float>(Record + 0x548, value); }
void ScriptedPlayer::Maxima(uint8_t health, uint8_t armour) {
    sim::HostSet<uint8_t>(0xB7CEE7, health);
    sim::HostSet<uint8_t>(0xB7CEE8, armour);
}
void ScriptedPlayer::Wanted(uint32_t level) { sim::HostSet<uint32_t>(WantedRecord + 0x2C, level); }
void ScriptedPlayer::Weapon(int32_t type, uint8_t slot) {
    sim::HostSet<uint8_t>(Record + 0x718, slot);
    sim::HostSet<int32_t>(Record + 0x5A0 + slot * 28u, type);
}
void ScriptedPlayer::Money(int32_t value) { sim::HostSet<int32_t>(0xB7CE50, value); }

void NameThreads() {
    const struct {
        LPTHREAD_START_ROUTINE routine;
        const char* name;
    } names[] = {
        {RingSegmentThread, "RingSegmentThread"}, {MoneyThread, "MoneyThread"},   {VitalsThread, "VitalsThread"},
        {DamageThread, "DamageThread"},           {WantedThread, "WantedThread"}, {WeaponThread, "WeaponThread"},
        {HudStateThread, "HudStateThread"},       {PhoneThread, "PhoneThread"},   {AboutThread, "AboutThread"},
    };
    for (const auto& entry : names) sim::NameThreadRoutine(entry.routine, entry.name);
}

bool Attach() {
    NameThreads();
    return sim::Notify([](DWORD reason) { return DllMain(nullptr, reason, nullptr); }, DLL_PROCESS_ATTACH);
}

void Detach() { sim::Notify([](DWORD reason) { return DllMain(nullptr, reason, nullptr); }, DLL_PROCESS_DETACH); }

void NotifyThread(uint32_t reason) {
    sim::Notify([](DWORD r) { return DllMain(nullptr, r, nullptr); }, reason);
}

uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

float OperandFloat(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(cell)), 4);
    return value;
}

}  // namespace test
