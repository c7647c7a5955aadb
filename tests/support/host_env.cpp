#include "support/plugin_env.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "texture_names.h"
#include "txd.h"

namespace test {

GameFolder::GameFolder(uint32_t executableSize, const std::string& folder) {
    if (folder.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/veldrane-game-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "cannot make a game folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::abort();
        }
        path_ = pattern;
        owned_ = true;
    } else {
        path_ = folder;
    }
    sim::SetGameFolder(path_);
    MakeDirectory("Veldrane");
    if (executableSize != 0) SetExecutableSize(executableSize);
}

GameFolder::~GameFolder() {
    if (!owned_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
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





uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

float OperandFloat(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    // Until the plug-in points it at a cell of its own, the operand holds the host's bytes.
    if (cell == 0 || (cell >= sim::HostImageStart && cell < sim::HostImageEnd)) return 0.0f;
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(cell)), 4);
    return value;
}


void WritePluginDictionaries(const GameFolder& game, const std::vector<std::string>& skipFiles) {
    uint8_t shade = 1;
    for (const artgen::DictionaryNames& d : artgen::kDictionaries) {
        const std::string file(d.file);
        if (std::find(skipFiles.begin(), skipFiles.end(), file) != skipFiles.end()) continue;
        txd::Dictionary dictionary;
        for (std::string_view name : d.names) {
            dictionary.textures.push_back({std::string(name), 2, 2, std::vector<uint8_t>(16, shade++)});
        }
        std::string error;
        if (!txd::WriteFile(game.path() + "/Veldrane/" + file, dictionary, error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), error.c_str());
            std::abort();
        }
    }
}

sim::Registers DistinctRegisters() {
    return {0xAAAA0001, 0xCCCC0002, 0xDDDD0003, 0xBBBB0004, 0, 0xEEEE0005, 0x51510006, 0xD1D10007};
}

}  // namespace test
