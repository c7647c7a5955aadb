// The HUD dictionary path and the six dictionaries loaded through the host's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>

#include "core/log.h"
#include "core/overlay_state.h"
#include "support/in_child.h"
#include "support/plugin_env.h"
#include "textures/textures.h"
#include "txd.h"

namespace {

class TextureLoad : public ::testing::Test {
protected:
    void SetUp() override { test::InstallHooks(); }

    // The CALL at 0x5BD765, as the host executes it while it sets up its HUD.
    void RunHook() {
        const sim::SiteRun run = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
        EXPECT_EQ(run.failure, "");
    }

    test::GameFolder game;
};

// A dictionary of the game's own HUD pictures, for the host's HUD set-up.
void WriteHudDictionary(const std::string& path) {
    txd::Dictionary dictionary;
    dictionary.textures.push_back({"radardisc", 2, 2, std::vector<uint8_t>(16, 0x80)});
    std::string error;
    ASSERT_TRUE(txd::WriteFile(path, dictionary, error)) << error;
}

TEST_F(TextureLoad, RedirectsTheHudDictionaryOnlyToAFileTheHostCanOpen) {
    const struct {
        const char* name;
        bool present, locked, directory;
        const char* loaded;  // the path the host's HUD set-up loads
        const char* damage = nullptr;  // "": an empty file; "cut": the good file's first half
    } cases[] = {
        {"present", true, false, false, "Veldrane\\hud.txd"},
        {"missing", false, false, false, "MODELS\\HUD.TXD"},
        {"held without sharing", true, true, false, "MODELS\\HUD.TXD"},
        {"a folder of that name", false, false, true, "MODELS\\HUD.TXD"},
        {"zero bytes", false, false, false, "MODELS\\HUD.TXD", ""},
        {"cut short", true, false, false, "MODELS\\HUD.TXD", "cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&] {
            test::GameFolder folder;
            folder.MakeDirectory("models");
            WriteHudDictionary(folder.path() + "/models/hud.txd");
            if (c.present) WriteHudDictionary(folder.path() + "/Veldrane/hud.txd");
            if (c.damage != nullptr) {
                const std::string path = folder.path() + "/Veldrane/hud.txd";
                std::string bytes;
                if (c.present) {
                    std::ifstream in(path, std::ios::binary);
                    std::stringstream content;
                    content << in.rdbuf();
                    bytes = content.str().substr(0, content.str().size() / 2);
                }
                std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
            }
            if (c.directory) folder.MakeDirectory("Veldrane/hud.txd");
            if (c.locked) sim::HoldFileWithoutSharing("Veldrane\\hud.txd");
            const uint32_t hostOperand = sim::HostGet<uint32_t>(0x5BA860);
            const size_t protectsBefore = sim::ProtectCalls().size();
            const bool redirected = RedirectHudTxd();
            int status = redirected == (std::string(c.loaded) != "MODELS\\HUD.TXD") ? 0 : 1;
            if (redirected) {
                if (sim::ProtectCalls().size() != protectsBefore + 1 || sim::ProtectCalls().back().address != 0x5BA860u ||
                    sim::ProtectCalls().back().size != 4u) {
                    status |= 2;
                }
            } else if (sim::HostGet<uint32_t>(0x5BA860) != hostOperand || sim::ProtectCalls().size() != protectsBefore) {
                status |= 4;  // the host's operand was touched
            }
            std::string failure;
            if (!sim::LoadHostHudDictionary(&failure)) status |= 8;
            const std::vector<sim::TxdSlot> slots = sim::TxdSlots();
            if (slots.empty() || slots.back().path != c.loaded || !slots.back().loaded) status |= 16;
            return status;
        });
        ASSERT_GE(bits, 0) << "the case crashed";
        EXPECT_EQ(bits & 1, 0) << "redirected when it should not have been, or not when it should";
        EXPECT_EQ(bits & 2, 0) << "the redirect wrote more or other bytes than the operand";
        EXPECT_EQ(bits & 4, 0) << "the host's HUD dictionary path was touched";
        EXPECT_EQ(bits & 8, 0) << "the game would hang on loading its HUD";
        EXPECT_EQ(bits & 16, 0) << "the HUD was not loaded from " << c.loaded;
    }
}

TEST_F(TextureLoad, LoadsTheSixDictionariesInOrderEachNameFromItsOwn) {
    test::WritePluginDictionaries(game);
    PrepareTextureTables();
    RunHook();

    const std::vector<sim::TxdSlot> slots = sim::TxdSlots();
    const struct {
        const char* slot;
        const char* path;
    } expected[] = {{"nheal", "Veldrane\\health.txd"}, {"armor", "Veldrane\\armour.txd"},
                    {"wnted", "Veldrane\\wanted.txd"}, {"rings", "Veldrane\\misc.txd"},
                    {"weapn", "Veldrane\\weapon.txd"}, {"about", "Veldrane\\about.txd"}};
    ASSERT_EQ(slots.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].slot);
        EXPECT_EQ(slots[i].name, expected[i].slot);
        EXPECT_EQ(slots[i].path, expected[i].path);
        EXPECT_EQ(slots[i].references, 1);
    }

    // Every look-up finds its name in the dictionary current at that moment,
    // which is the one being loaded; the mask is always "ha".
    std::map<std::string, uint32_t> handleOf[6];
    for (const sim::TextureLookup& lookup : sim::TextureLookups()) {
        SCOPED_TRACE(lookup.name);
        EXPECT_NE(lookup.handle, 0u) << "looked up in the wrong dictionary";
        EXPECT_EQ(lookup.mask, "ha");
        handleOf[lookup.currentSlot - 700][lookup.name] = lookup.handle;
    }
    EXPECT_EQ(handleOf[0].size(), 20u);
    EXPECT_EQ(handleOf[1].size(), 20u);
    EXPECT_NE(handleOf[0]["h3"], handleOf[1]["h3"]) << "each ring block gets its own dictionary's h3";
    EXPECT_EQ(handleOf[4].count("dummy"), 1u);
    for (const char* about : {"about1", "about2", "about3", "about4"}) EXPECT_EQ(handleOf[5].count(about), 1u);

    for (int slot = 0; slot < 250; ++slot) {
        SCOPED_TRACE(slot);
        const std::string ring = "h" + std::to_string(slot);
        EXPECT_EQ(HealthRingSprites[slot], slot < 20 ? handleOf[0][ring] : 0u);
        EXPECT_EQ(ArmourRingSprites[slot], slot < 20 ? handleOf[1][ring] : 0u);
        EXPECT_EQ(WeaponIconSprites[slot], slot < 43 ? handleOf[4][WeaponIconNames[slot]] : 0u);
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(WantedTextures[i], handleOf[2]["w" + std::to_string(i)]);
    EXPECT_EQ(RingTexture, handleOf[3]["ring"]);
    EXPECT_EQ(RingHitTexture, handleOf[3]["ringh"]);
    EXPECT_EQ(PhoneTexture, handleOf[3]["phone"]);
    EXPECT_EQ(DummyTexture, handleOf[4]["dummy"]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(AboutTextures[i], handleOf[5]["about" + std::to_string(i + 1)]);

    // Single handles are copied out of a sprite word of the plug-in's own, never the host's.
    for (const sim::TextureLookup& lookup : sim::TextureLookups()) EXPECT_NE(lookup.spriteAddress, 0xA94B64u);
    // The host's current dictionary is put back after each one.
    size_t pushes = 0, pops = 0;
    for (const sim::HostCall& call : sim::Recorded().calls) {
        pushes += call.routine == "PushCurrentTxd";
        pops += call.routine == "PopCurrentTxd";
    }
    EXPECT_EQ(pushes, 6u);
    EXPECT_EQ(pops, 6u);
}

TEST_F(TextureLoad, AMissingOrLockedDictionaryIsSkippedInsteadOfHangingTheGame) {
    const struct {
        const char* missing;
        bool locked;  // present, but held by another program without sharing
        std::vector<std::string> loadedSlots;
    } cases[] = {
        {"wanted.txd", false, {"nheal", "armor", "rings", "weapn", "about"}},
        {"about.txd", false, {"nheal", "armor", "wnted", "rings", "weapn"}},
        {"wanted.txd", true, {"nheal", "armor", "rings", "weapn", "about"}},
        {"about.txd", true, {"nheal", "armor", "wnted", "rings", "weapn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.missing) + (c.locked ? " locked" : " missing"));
        const int exitStatus = test::RunInChild([&] {
            test::GameFolder folder;
            test::WritePluginDictionaries(folder, c.locked ? std::vector<std::string>{} : std::vector<std::string>{c.missing});
            if (c.locked) sim::HoldFileWithoutSharing(std::string("Veldrane\\") + c.missing);
            PrepareTextureTables();
            test::InstallHooks();
            const sim::SiteRun run = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            std::vector<std::string> names;
            for (const sim::TxdSlot& slot : sim::TxdSlots()) names.push_back(slot.name);
            bool handlesZero = true;
            if (std::string(c.missing) == "wanted.txd") {
                for (int i = 0; i < 7; ++i) handlesZero = handlesZero && WantedTextures[i] == 0;
            } else {
                for (int i = 0; i < 4; ++i) handlesZero = handlesZero && AboutTextures[i] == 0;
            }
            return ((run.failure.empty() ? 0 : 1) | (names == c.loadedSlots ? 0 : 2) | (handlesZero ? 0 : 4) |
                    (RingTexture != 0 ? 0 : 8));
        });
        ASSERT_GE(exitStatus, 0) << "the simulated game hung or crashed on a missing dictionary";
        EXPECT_EQ(exitStatus, 0);
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void PutWord(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t GetWord(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

const char* DamageName(DictionaryDamage damage) {
    static const char* const names[] = {"none", "empty", "too short", "not a dictionary", "size beyond the file",
                                        "fewer textures", "texture damaged", "texture platform", "texture format",
                                        "texture empty", "texture levels", "texture level size", "texture too large",
                                        "dictionary too large"};
    return names[static_cast<int>(damage)];
}

// wanted.txd as the default art has it: the dictionary's header (12 bytes), its
// struct (12 + 4, the count at byte 24), then seven textures of 12 + 132 bytes
// each, from byte 28, then the dictionary's extension. Each texture is 2 x 2
// A8R8G8B8 in one level; the first one's struct body starts at byte 52: its
// platform there, raster format at 124, Direct3D format 128, width 132,
// level count 137, flags 139, and its level's byte count at 140.
constexpr size_t FirstStructBody = 52;
constexpr size_t TextureBytes = 144;
TEST_F(TextureLoad, ADamagedDictionaryIsSkippedInsteadOfEndingTheGame) {
    const struct {
        const char* name;
        std::function<std::string(std::string)> damage;
        DictionaryDamage expected;
        uint64_t claimed;
        uint32_t found;
    } cases[] = {
        {"zero bytes", [](std::string) { return std::string(); }, DictionaryDamage::Empty, 0, 0},
        {"cut inside the headers", [](std::string b) { return b.substr(0, 20); }, DictionaryDamage::TooShort, 0, 20},
        {"cut inside a texture", [](std::string b) { return b.substr(0, 500); }, DictionaryDamage::SizeBeyondFile, 1048, 500},
        {"cut before its extension", [](std::string b) { return b.substr(0, b.size() - 12); },
         DictionaryDamage::SizeBeyondFile, 1048, 1036},
        {"not a dictionary", [](std::string) { return std::string("[MAIN]\r\nLog=1\r\n; not a dictionary at all\r\n"); },
         DictionaryDamage::NotADictionary, 0, 0},
        {"a picture under a dictionary's name", [](std::string) { return std::string("\x89PNG\r\n\x1A\n") + std::string(40, '\0'); },
         DictionaryDamage::NotADictionary, 0, 0},
        {"count larger than the textures present",
         [](std::string b) { b[24] = 9; return b; }, DictionaryDamage::FewerTextures, 9, 7},
        {"count larger, nothing after the last texture",
         [](std::string b) { b[24] = 8; b.resize(b.size() - 12); PutWord(b, 4, static_cast<uint32_t>(b.size() - 12)); return b; },
         DictionaryDamage::FewerTextures, 8, 7},
        {"size field beyond the file", [](std::string b) { PutWord(b, 4, 0x7FFFFFF0); return b; },
         DictionaryDamage::SizeBeyondFile, 0x7FFFFFFCull, 1048},
        {"size field of 4 GB", [](std::string b) { PutWord(b, 4, 0xFFFFFFFF); return b; },
         DictionaryDamage::SizeBeyondFile, 0x10000000Bull, 1048},
        {"a texture's size beyond its dictionary", [](std::string b) { PutWord(b, 28 + 144 * 2 + 4, 0xFFFFFF00); return b; },
         DictionaryDamage::TextureDamaged, 3, 0},
        {"a texture chunk of another type", [](std::string b) { PutWord(b, 28 + 144 * 6, 0x14); return b; },
         DictionaryDamage::TextureDamaged, 7, 0},
        {"a texture's struct cut to nothing", [](std::string b) { PutWord(b, 28 + 12 + 4, 0); return b; },
         DictionaryDamage::TextureDamaged, 1, 0},
        {"a texture's struct longer than the texture", [](std::string b) { PutWord(b, 28 + 4, 132 - 20); return b; },
         DictionaryDamage::TextureDamaged, 1, 0},
        {"bytes after a texture's last level, its struct and chunks grown to hold them",
         [](std::string b) {
             // Four bytes that look like the start of the extension chunk the loader looks for next.
             b.insert(FirstStructBody + 88 + 4 + 16, std::string("\x03\0\0\0", 4));
             for (size_t size : {size_t{4}, size_t{28 + 4}, size_t{28 + 16}}) PutWord(b, size, GetWord(b, size) + 4);
             return b;
         },
         DictionaryDamage::TextureDamaged, 1, 0},
        // The texture's own header, as the game's loader reads it.
        {"a picture level of 0x7FFFFFF0 bytes", [](std::string b) { PutWord(b, FirstStructBody + 88, 0x7FFFFFF0); return b; },
         DictionaryDamage::TextureLevelSize, 1, 0x7FFFFFF0},
        {"a picture level a byte short", [](std::string b) { PutWord(b, FirstStructBody + 88, 15); return b; },
         DictionaryDamage::TextureLevelSize, 1, 15},
        {"a texture 0 pixels wide", [](std::string b) { b[FirstStructBody + 80] = b[FirstStructBody + 81] = 0; return b; },
         DictionaryDamage::TextureEmpty, 1, 2 << 16},
        {"a texture for Direct3D 8", [](std::string b) { PutWord(b, FirstStructBody, 8); return b; },
         DictionaryDamage::TexturePlatform, 1, 8},
        {"a fourth texture for the PlayStation 2",
         [](std::string b) { PutWord(b, FirstStructBody + 3 * TextureBytes, 0x00325350); return b; },
         DictionaryDamage::TexturePlatform, 4, 0x00325350},
        {"an 8-bit palette named, none stored", [](std::string b) { b[FirstStructBody + 73] |= 0x20; return b; },
         DictionaryDamage::TextureDamaged, 1, 0},
        {"a raster format of none", [](std::string b) { b[FirstStructBody + 73] = 0; return b; },
         DictionaryDamage::TextureFormat, 1, 0},
        {"DXT1 named without the compressed flag", [](std::string b) { PutWord(b, FirstStructBody + 76, 0x31545844); return b; },
         DictionaryDamage::TextureFormat, 1, 0},
        {"a cube map", [](std::string b) { b[FirstStructBody + 87] |= 0x02; return b; },
         DictionaryDamage::TextureFormat, 1, 0},
        {"two picture levels without mipmaps", [](std::string b) { b[FirstStructBody + 85] = 2; return b; },
         DictionaryDamage::TextureLevels, 1, 2},
        {"three mipmap levels of a 2 x 2 picture",
         [](std::string b) { b[FirstStructBody + 73] |= 0x80; b[FirstStructBody + 85] = 3; return b; },
         DictionaryDamage::TextureLevels, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int bits = test::RunInChild([&] {
            test::GameFolder folder;
            test::WritePluginDictionaries(folder);
            const std::string path = folder.path() + "/Veldrane/wanted.txd";
            const std::string good = ReadBytes(path);
            if (good.size() != 1048) _exit(64);  // the layout above no longer holds
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.damage(good);
            PrepareTextureTables();
            test::InstallHooks();
            const sim::SiteRun run = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            std::vector<std::string> names;
            for (const sim::TxdSlot& slot : sim::TxdSlots()) names.push_back(slot.name);
            bool wantedEmpty = true;
            for (int i = 0; i < 7; ++i) wantedEmpty = wantedEmpty && WantedTextures[i] == 0;
            const DictionaryCheck& check = DictionaryChecks[2];
            if (check.damage != c.expected || check.claimed != c.claimed || check.found != c.found) {
                std::fprintf(stderr, "found %s, %llu, %u\n", DamageName(check.damage),
                             static_cast<unsigned long long>(check.claimed), check.found);
            }
            return ((run.failure.empty() ? 0 : 1) |
                    (names == std::vector<std::string>{"nheal", "armor", "rings", "weapn", "about"} ? 0 : 2) |
                    (wantedEmpty && AboutTextures[3] != 0 ? 0 : 4) |
                    (DictionaryOutcomes[2] == DictionaryOutcome::Damaged ? 0 : 8) |
                    (check.damage == c.expected && check.claimed == c.claimed && check.found == c.found ? 0 : 16));
        });
        ASSERT_GE(bits, 0) << "the simulated game ended in its dictionary loader (see above)";
        ASSERT_NE(bits, 64) << "the default wanted.txd changed size; the damage table must follow it";
        EXPECT_EQ(bits & 1, 0) << "the hook broke its contract";
        EXPECT_EQ(bits & 2, 0) << "the damaged dictionary was loaded, or a good one skipped";
        EXPECT_EQ(bits & 4, 0) << "the wanted panel got pictures, or the others lost theirs";
        EXPECT_EQ(bits & 8, 0) << "the outcome for the log is not \"damaged\"";
        EXPECT_EQ(bits & 16, 0) << "the log would give another reason (see above): expected " << DamageName(c.expected);
    }
}

DictionaryCheck CheckBytes(test::GameFolder& game, const std::vector<uint8_t>& bytes) {
    game.Write("Veldrane/check.txd", std::string(bytes.begin(), bytes.end()));
    HANDLE file = CreateFileA("Veldrane\\check.txd", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open the written dictionary";
        return {DictionaryDamage::Empty, 0, 0};
    }
    const DictionaryCheck check = CheckDictionary(file);
    CloseHandle(file);
    return check;
}

txd::Texture Opaque(const std::string& name, uint16_t w, uint16_t h, txd::Format format) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {0x5A, 0x20, 0x90, 0xFF});  // opaque, as DXT1 needs
    return txd::Texture{name, w, h, rgba, format};
}

// The dictionaries the fuzz target starts from (tools/fuzz/txd_seeds.cpp), each
// cut short at every length, and each of their textures given the three headers
// that once passed the check and ended the game in its loader: a level of
// 0x7FFFFFF0 bytes, a width of 0, a platform it does not load. The whole
// dictionary is accepted, every cut and every such header refused, and nothing
// the check accepts ends the simulated loader.
TEST_F(TextureLoad, EveryCutAndEveryBadTextureHeaderOfAGoodDictionaryIsRefused) {
    const struct {
        const char* name;
        txd::Dictionary dictionary;
    } seeds[] = {
        {"argb", {{Opaque("ring", 2, 2, txd::Format::kArgb8888)}}},
        {"dxt1", {{Opaque("disc", 4, 4, txd::Format::kDxt1)}}},
        {"dxt3", {{Opaque("icon", 8, 4, txd::Format::kDxt3)}}},
        {"dxt5", {{Opaque("slide", 4, 8, txd::Format::kDxt5)}}},
        {"mixed", {{Opaque("h0", 4, 4, txd::Format::kDxt1), Opaque("h1", 4, 4, txd::Format::kDxt3),
                    Opaque("w0", 1, 2, txd::Format::kArgb8888)}}},
        {"no textures", {}},
    };
    const struct {
        const char* name;
        size_t offset;  // in the texture's struct body
        uint32_t value;
        size_t bytes;
        DictionaryDamage expected;
    } headers[] = {
        {"a level of 0x7FFFFFF0 bytes", 88, 0x7FFFFFF0, 4, DictionaryDamage::TextureLevelSize},
        {"0 pixels wide", 80, 0, 2, DictionaryDamage::TextureEmpty},
        {"made for Direct3D 8", 0, 8, 4, DictionaryDamage::TexturePlatform},
    };
    // Whatever the check accepts, the simulated loader must read.
    auto loaderReads = [](const std::vector<uint8_t>& bytes) {
        txd::Dictionary read;
        std::string error;
        return txd::Read(bytes.data(), bytes.size(), read, error);
    };
    for (const auto& seed : seeds) {
        SCOPED_TRACE(seed.name);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(txd::Write(seed.dictionary, bytes, error)) << error;
        EXPECT_EQ(CheckBytes(game, bytes).damage, DictionaryDamage::None) << "a good dictionary was refused";
        for (size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
            if (CheckBytes(game, cut).damage == DictionaryDamage::None) {
                ADD_FAILURE() << "the first " << length << " of " << bytes.size() << " bytes passed as a dictionary";
            }
        }
        // Each texture's struct body: after the dictionary's 28 bytes and the
        // texture's and its struct's headers; the textures follow each other.
        size_t body = 28 + 24;
        for (size_t n = 0; n < seed.dictionary.textures.size(); ++n) {
            for (const auto& header : headers) {
                SCOPED_TRACE(std::string("texture ") + std::to_string(n + 1) + " " + header.name);
                std::vector<uint8_t> bad = bytes;
                for (size_t i = 0; i < header.bytes; ++i) bad[body + header.offset + i] = static_cast<uint8_t>(header.value >> (8 * i));
                const DictionaryCheck check = CheckBytes(game, bad);
                EXPECT_EQ(check.damage, header.expected) << DamageName(check.damage);
                EXPECT_EQ(check.claimed, n + 1);
                EXPECT_FALSE(loaderReads(bad)) << "the simulated loader reads what the game's refuses";
            }
            const uint32_t textureSize = bytes[body - 20] | bytes[body - 19] << 8 | bytes[body - 18] << 16 |
                                         static_cast<uint32_t>(bytes[body - 17]) << 24;
            body += 12 + textureSize;
        }
        // Every single raster header byte set to 0 or 0xFF: refused, or read by the loader.
        if (!seed.dictionary.textures.empty()) {
            for (size_t offset = 72; offset < 92; ++offset) {
                for (uint8_t value : {0x00, 0xFF}) {
                    std::vector<uint8_t> changed = bytes;
                    changed[28 + 24 + offset] = value;
                    if (CheckBytes(game, changed).damage == DictionaryDamage::None && !loaderReads(changed)) {
                        ADD_FAILURE() << "byte " << offset << " of the first texture's struct set to " << int{value}
                                      << " passes the check but the simulated loader refuses it";
                    }
                }
            }
        }
    }
}

// The texture count is 16 bits wide: a dictionary of 256 textures and more is
// checked to its last texture.
TEST_F(TextureLoad, TheWholeTextureCountIsChecked) {
    txd::Dictionary many;
    for (int i = 0; i < 300; ++i) many.textures.push_back(Opaque("t" + std::to_string(i), 1, 1, txd::Format::kArgb8888));
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE(txd::Write(many, good, error)) << error;
    constexpr size_t texture = 12 + 120;  // a 1 x 1 texture: its header and struct, 4 bytes of pixels, its extension
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        DictionaryDamage expected;
        uint64_t claimed;
        uint32_t found;
    } cases[] = {
        {"300 good textures", [](std::vector<uint8_t>&) {}, DictionaryDamage::None, 0, 0},
        {"says 301, holds 300", [](std::vector<uint8_t>& b) { b[24] = 301 & 0xFF; b[25] = 301 >> 8; },
         DictionaryDamage::FewerTextures, 301, 300},
        {"its 300th for Direct3D 8", [](std::vector<uint8_t>& b) { b[28 + 299 * texture + 24] = 8; },
         DictionaryDamage::TexturePlatform, 300, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.change(bytes);
        const DictionaryCheck check = CheckBytes(game, bytes);
        EXPECT_EQ(check.damage, c.expected) << DamageName(check.damage);
        EXPECT_EQ(check.claimed, c.claimed);
        EXPECT_EQ(check.found, c.found);
    }
}

// ---- dictionaries as texture editors write them, made by hand ----

std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t word : words) bytes += std::string(4, '\0'), PutWord(bytes, bytes.size() - 4, word);
    return bytes;
}

std::string Chunk(uint32_t type, const std::string& body) {
    return Words({type, static_cast<uint32_t>(body.size()), 0x1803FFFF}) + body;
}

struct NativeTexture {
    uint32_t rasterFormat, d3dFormat;
    uint16_t width, height;
    uint8_t depth;
    std::string palette;              // as stored, before the levels
    std::vector<std::string> levels;  // each level's pixels as stored
    uint8_t flags = 0;
};

// The texture's struct fields up to its first level's byte count.
std::string NativeHeader(const std::string& name, const NativeTexture& t) {
    std::string header = Words({9, 0x3302});
    header += name + std::string(32 - name.size(), '\0') + std::string(32, '\0');
    header += Words({t.rasterFormat, t.d3dFormat});
    header += std::string{static_cast<char>(t.width), static_cast<char>(t.width >> 8), static_cast<char>(t.height),
                          static_cast<char>(t.height >> 8), static_cast<char>(t.depth),
                          static_cast<char>(t.levels.size()), 4, static_cast<char>(t.flags)};
    return header + t.palette;
}

std::string Native(const std::string& name, const NativeTexture& t) {
    std::string body = NativeHeader(name, t);
    for (const std::string& level : t.levels) body += Words({static_cast<uint32_t>(level.size())}) + level;
    return Chunk(0x15, Chunk(0x01, body) + Chunk(0x03, ""));
}

std::string DictionaryOf(const std::vector<std::string>& natives) {
    std::string body = Chunk(0x01, std::string{static_cast<char>(natives.size()), static_cast<char>(natives.size() >> 8), 2, 0});
    for (const std::string& native : natives) body += native;
    return Chunk(0x16, body + Chunk(0x03, ""));
}

std::string Halves(std::initializer_list<uint16_t> values) {
    std::string bytes;
    for (uint16_t v : values) bytes += std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    return bytes;
}

// A palette of `entries` R, G, B, A entries, all transparent black but for
// red at 0, half-transparent green at 7, transparent blue at 15 and white at 3.
std::string Palette(size_t entries) {
    std::string palette(4 * entries, '\0');
    const struct { size_t index; const char rgba[4]; } colours[] = {
        {0, {'\xFF', 0, 0, '\xFF'}}, {7, {0, '\xFF', 0, '\x80'}}, {15, {0, 0, '\xFF', 0}}, {3, {'\xFF', '\xFF', '\xFF', '\xFF'}}};
    for (const auto& colour : colours) palette.replace(4 * colour.index, 4, colour.rgba, 4);
    return palette;
}

DictionaryCheck CheckString(test::GameFolder& game, const std::string& bytes) {
    return CheckBytes(game, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Each raster format the game's Direct3D 9 reader takes, as a 2 x 2 picture of
// red, green, blue and white (or what the format keeps of them): the plug-in
// lets the game load the dictionary, the simulated loader reads every format,
// and the player sees the picture. A level one byte off, or a Direct3D format
// that does not go with the raster format, is refused.
TEST_F(TextureLoad, EveryRasterFormatTheGameReadsIsLoaded) {
    using Rgba = std::vector<uint8_t>;
    const struct {
        const char* name;
        NativeTexture texture;
        Rgba seen;  // the four pixels' R, G, B, A as drawn
        uint32_t otherD3dFormat = 0;  // one the raster format does not take; 0: the format takes any
    } cases[] = {
        {"8888", {0x0500, 21, 2, 2, 32, "", {Words({0xFFFF0000, 0x8000FF00, 0x000000FF, 0xFFFFFFFF})}},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}, 22},
        {"888", {0x0600, 22, 2, 2, 32, "", {Words({0x00FF0000, 0x1200FF00, 0x340000FF, 0xFFFFFFFF})}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 21},
        {"1555", {0x0100, 25, 2, 2, 16, "", {Halves({0xFC00, 0x03E0, 0x801F, 0x7FFF})}},
         {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0}, 24},
        {"555", {0x0A00, 24, 2, 2, 16, "", {Halves({0xFC00, 0x03E0, 0x801F, 0x7FFF})}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 25},
        {"565", {0x0200, 23, 2, 2, 16, "", {Halves({0xF800, 0x07E0, 0x001F, 0xFFFF})}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 21},
        {"4444", {0x0300, 26, 2, 2, 16, "", {Halves({0xFF00, 0x80F0, 0x000F, 0xFFFF})}},
         {255, 0, 0, 255, 0, 255, 0, 136, 0, 0, 255, 0, 255, 255, 255, 255}, 25},
        {"LUM8", {0x0400, 50, 2, 2, 8, "", {std::string("\x00\x55\xAA\xFF", 4)}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}, 41},
        {"8-bit palette of 8888", {0x2500, 41, 2, 2, 8, Palette(256), {std::string("\x00\x07\x0F\x03", 4)}},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}},
        {"8-bit palette of 888", {0x2600, 41, 2, 2, 8, Palette(256), {std::string("\x00\x07\x0F\x03", 4)}},
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"4-bit palette, an index a byte", {0x4500, 41, 2, 2, 8, Palette(32), {std::string("\x00\x07\x0F\x03", 4)}},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}},
        {"4-bit palette of depth 4, two indices a byte", {0x4500, 41, 2, 2, 4, Palette(32), {std::string("\x07\xF3", 2)}},
         {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}},
        {"565 with all three levels of 4 x 4", {0x8200, 23, 4, 4, 16, "",
          {Halves({0xF800, 0x07E0, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0x001F, 0xFFFF, 0xF800, 0x07E0, 0xF800, 0x07E0,
                   0x001F, 0xFFFF, 0x001F, 0xFFFF}), Halves({1, 2, 3, 4}), Halves({5})}},
         {}, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> natives;
        for (int i = 0; i < 7; ++i) natives.push_back(Native("w" + std::to_string(i), c.texture));
        const std::string dictionary = DictionaryOf(natives);
        const int bits = test::RunInChild([&] {
            test::GameFolder folder;
            test::WritePluginDictionaries(folder);
            folder.Write("Veldrane/wanted.txd", dictionary);
            PrepareTextureTables();
            test::InstallHooks();
            const sim::SiteRun run = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
            const sim::TexturePixels* w0 = sim::TextureForHandle(WantedTextures[0]);
            const sim::TexturePixels* w6 = sim::TextureForHandle(WantedTextures[6]);
            const bool seen = w0 != nullptr && w6 != nullptr && w0->width == c.texture.width &&
                              w6->height == c.texture.height &&
                              (c.seen.empty() || (w0->rgba == c.seen && w6->rgba == c.seen));
            if (w0 != nullptr && !c.seen.empty() && w0->rgba != c.seen) {
                for (uint8_t v : w0->rgba) std::fprintf(stderr, "%d ", v);
                std::fprintf(stderr, "drawn\n");
            }
            return (run.failure.empty() ? 0 : 1) | (DictionaryOutcomes[2] == DictionaryOutcome::Loaded ? 0 : 2) |
                   (seen ? 0 : 4);
        });
        ASSERT_GE(bits, 0) << "the simulated game ended in its dictionary loader (see above)";
        EXPECT_EQ(bits & 1, 0) << "the hook broke its contract";
        EXPECT_EQ(bits & 2, 0) << "the wanted dictionary was skipped as damaged: the panel stays blank";
        EXPECT_EQ(bits & 4, 0) << "the wanted stars are not the picture in the file (see above)";

        // Each level's byte count still has to be the level's own.
        for (size_t level = 0; level < c.texture.levels.size(); ++level) {
            SCOPED_TRACE("level " + std::to_string(level) + " a byte longer");
            NativeTexture longer = c.texture;
            longer.levels[level] += '\0';
            const DictionaryCheck check = CheckString(game, DictionaryOf({Native("w0", longer)}));
            EXPECT_EQ(check.damage, DictionaryDamage::TextureLevelSize) << DamageName(check.damage);
            EXPECT_EQ(check.found, c.texture.levels[level].size() + 1);
        }
        if (!c.texture.palette.empty()) {
            NativeTexture cut = c.texture;
            cut.palette.resize(cut.palette.size() / 2);
            EXPECT_NE(CheckString(game, DictionaryOf({Native("w0", cut)})).damage, DictionaryDamage::None)
                << "a palette cut in half passed";
        }
        if (c.otherD3dFormat != 0) {
            NativeTexture other = c.texture;
            other.d3dFormat = c.otherD3dFormat;
            const DictionaryCheck check = CheckString(game, DictionaryOf({Native("w0", other)}));
            EXPECT_EQ(check.damage, DictionaryDamage::TextureFormat) << DamageName(check.damage);
        }
    }
}

// A palette the game does not read as 4-byte entries, two palettes at once, or
// a palette on a compressed texture: refused.
TEST_F(TextureLoad, PalettesTheGameDoesNotReadAreRefused) {
    const struct {
        const char* name;
        uint32_t rasterFormat;
        uint8_t flags;
    } cases[] = {
        {"8-bit palette of 1555", 0x2100, 0},
        {"8-bit palette of 565", 0x2200, 0},
        {"4-bit palette of 4444", 0x4300, 0},
        {"8-bit palette with no pixel format", 0x2000, 0},
        {"both palette bits", 0x6500, 0},
        {"8-bit palette on DXT1", 0x2500, 0x08},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativeTexture texture{c.rasterFormat, c.flags ? 0x31545844u : 41u, 4, 4, 8, Palette(256), {std::string(16, '\0')}, c.flags};
        const DictionaryCheck check = CheckString(game, DictionaryOf({Native("w0", texture)}));
        EXPECT_EQ(check.damage, DictionaryDamage::TextureFormat) << DamageName(check.damage);
    }
}

// A dictionary that would run the game out of memory, laid out on disk with
// only its headers written: the pixels are holes the check never reads (they
// need no space, however large the file).
std::string WriteSparseDictionary(test::GameFolder& game, const std::string& file, uint32_t count, const NativeTexture& texture) {
    uint64_t levelBytes = 0;
    for (const std::string& level : texture.levels) levelBytes += 4 + level.size();
    const std::string header = NativeHeader("t", texture);
    const uint64_t structBody = header.size() + levelBytes;
    const uint64_t native = 12 + structBody + 12;
    const uint64_t body = 16 + count * (12 + native) + 12;
    const std::string path = game.path() + "/Veldrane/" + file;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Words({0x16, static_cast<uint32_t>(body), 0x1803FFFF}) << Chunk(0x01, Words({count | 2u << 16}));
    for (uint32_t n = 0; n < count; ++n) {
        const uint64_t at = 28 + n * (12 + native);
        out.seekp(static_cast<std::streamoff>(at));
        out << Words({0x15, static_cast<uint32_t>(native), 0x1803FFFF, 0x01, static_cast<uint32_t>(structBody), 0x1803FFFF});
        out << header;
        uint64_t level = at + 24 + header.size();
        for (const std::string& pixels : texture.levels) {
            out.seekp(static_cast<std::streamoff>(level));
            out << Words({static_cast<uint32_t>(pixels.size())});
            level += 4 + pixels.size();
        }
        out.seekp(static_cast<std::streamoff>(level));
        out << Chunk(0x03, "");
    }
    out << Chunk(0x03, "");
    out.close();
    if (!out) ADD_FAILURE() << "could not write " << path;
    return "Veldrane\\" + file;
}

DictionaryCheck CheckFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open " << path;
        return {DictionaryDamage::Empty, 0, 0};
    }
    const DictionaryCheck check = CheckDictionary(file);
    CloseHandle(file);
    return check;
}

// The levels of a `width` x `height` picture of `bytes` a pixel (the sparse
// writer only takes their sizes).
std::vector<std::string> Levels(uint32_t width, uint32_t height, uint32_t bytes, int count = 1) {
    std::vector<std::string> levels;
    for (int i = 0; i < count; ++i) levels.emplace_back(static_cast<size_t>(std::max(width >> i, 1u)) * std::max(height >> i, 1u) * bytes, '\0');
    return levels;
}

// No side past 2048, and no dictionary of more than 128 MB of surfaces: refused
// from its headers, before the game's loader reads a picture.
TEST_F(TextureLoad, APictureOrADictionaryTooLargeForTheGameIsRefused) {
    const struct {
        const char* name;
        uint32_t count;
        NativeTexture texture;
        DictionaryDamage expected;
        uint64_t claimed;
        uint32_t found;
    } cases[] = {
        {"43 icons of 4096 x 4096 in 8888, 2.7 GB", 43, {0x0500, 21, 4096, 4096, 32, "", Levels(4096, 4096, 4)},
         DictionaryDamage::TextureTooLarge, 1, 4096 | 4096u << 16},
        {"one picture 4096 wide, 1 high", 1, {0x0500, 21, 4096, 1, 32, "", Levels(4096, 1, 4)},
         DictionaryDamage::TextureTooLarge, 1, 4096 | 1u << 16},
        {"one picture 2048 x 2048 with all its levels", 1, {0x8500, 21, 2048, 2048, 32, "", Levels(2048, 2048, 4, 12)},
         DictionaryDamage::None, 0, 0},
        {"43 icons of 2048 x 2048 in 8888, 688 MB", 43, {0x0500, 21, 2048, 2048, 32, "", Levels(2048, 2048, 4)},
         DictionaryDamage::DictionaryTooLarge, 9, 144},
        {"8 icons of 2048 x 2048 in 8888, 128 MB", 8, {0x0500, 21, 2048, 2048, 32, "", Levels(2048, 2048, 4)},
         DictionaryDamage::None, 0, 0},
        {"7 of 2048 x 2048 with an 8-bit palette, 20 MB each in the game", 7,
         {0x2500, 41, 2048, 2048, 8, Palette(256), Levels(2048, 2048, 1)}, DictionaryDamage::DictionaryTooLarge, 7, 140},
        {"300 of 256 x 256 in DXT1", 300, {0x0200, 0x31545844, 256, 256, 16, "", {std::string(64 * 64 * 8, '\0')}, 0x08},
         DictionaryDamage::None, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DictionaryCheck check = CheckFile(WriteSparseDictionary(game, "big.txd", c.count, c.texture));
        EXPECT_EQ(check.damage, c.expected) << DamageName(check.damage);
        EXPECT_EQ(check.claimed, c.claimed);
        EXPECT_EQ(check.found, c.found);
    }

    // The whole way: the game never loads it, the other five load, and the log says why.
    const int bits = test::RunInChild([] {
        test::GameFolder folder;
        test::WritePluginDictionaries(folder);
        // 2 GB: every texture lies where a 32-bit file position reaches.
        WriteSparseDictionary(folder, "weapon.txd", 31, {0x0500, 21, 4096, 4096, 32, "", Levels(4096, 4096, 4)});
        PrepareTextureTables();
        test::InstallHooks();
        const sim::SiteRun run = sim::EnterSite(0x5BD765, test::DistinctRegisters(), {});
        std::vector<std::string> names;
        for (const sim::TxdSlot& slot : sim::TxdSlots()) names.push_back(slot.name);
        return (run.failure.empty() ? 0 : 1) | (names == std::vector<std::string>{"nheal", "armor", "wnted", "rings", "about"} ? 0 : 2) |
               (DictionaryOutcomes[4] == DictionaryOutcome::Damaged && WeaponIconSprites[0] == 0 ? 0 : 4);
    });
    ASSERT_GE(bits, 0) << "the simulated game ran out of memory in its dictionary loader";
    EXPECT_EQ(bits & 1, 0) << "the hook broke its contract";
    EXPECT_EQ(bits & 2, 0) << "the oversized weapon.txd was handed to the game, or a good dictionary skipped";
    EXPECT_EQ(bits & 4, 0) << "the outcome for the log is not \"damaged\"";
}

// What the log tells the player about a dictionary the game could not afford.
TEST(DictionaryDamageWords, NameWhatTheGameCannotTake) {
    const struct {
        DictionaryCheck check;
        const char* words;
    } cases[] = {
        {{DictionaryDamage::TextureTooLarge, 3, 4096 | 2048u << 16},
         "its texture 3 is 4096 x 2048, larger than the game takes (at most 2048 on a side)"},
        {{DictionaryDamage::DictionaryTooLarge, 9, 144},
         "its first 9 textures need 144 MB, more than the game can spare for one dictionary (128 MB)"},
        {{DictionaryDamage::TextureFormat, 2, 0}, "its texture 2 is in a pixel format or palette the game does not load"},
    };
    for (const auto& c : cases) {
        LogLine line;
        LogDictionaryDamage(line, c.check);
        uint32_t length = 0;
        const char* text = line.Finished(&length);
        EXPECT_EQ(std::string(text, length), std::string(c.words) + "\r\n");
    }
}

// Each dictionary is opened once by the plug-in, for the question whether it is
// there and for the check alike.
TEST_F(TextureLoad, EachDictionaryIsOpenedOnceForItsCheck) {
    test::WritePluginDictionaries(game);
    game.Write("Veldrane/hud.txd", "");
    auto opens = [](const char* file) {
        size_t count = 0;
        for (const std::string& path : sim::FilesOpened()) count += path.size() >= std::strlen(file) &&
            path.compare(path.size() - std::strlen(file), std::string::npos, file) == 0;
        return count;
    };
    EXPECT_FALSE(RedirectHudTxd());
    EXPECT_EQ(opens("/Veldrane/hud.txd"), 1u);
    RunHook();
    for (const TxdLoad& load : PluginTxds) {
        SCOPED_TRACE(load.path);
        const std::string file = std::string("/Veldrane/") + (std::strrchr(load.path, '\\') + 1);
        EXPECT_EQ(opens(file.c_str()), 2u) << "once by the plug-in, once by the game's loader";
    }
}

TEST_F(TextureLoad, TheHookPreparesTheTablesIfTheWorkerHasNotYet) {
    test::WritePluginDictionaries(game);
    ASSERT_EQ(HealthRingSprites, nullptr);
    RunHook();
    ASSERT_NE(HealthRingSprites, nullptr);
    EXPECT_NE(HealthRingSprites[19], 0u);
    EXPECT_NE(WeaponIconSprites[42], 0u);
    // The worker's own call later keeps the blocks that are already there.
    uint32_t* health = HealthRingSprites;
    PrepareTextureTables();
    EXPECT_EQ(HealthRingSprites, health);
    EXPECT_EQ(sim::AllocCalls().size(), 3u);
    for (const sim::AllocCall& call : sim::AllocCalls()) {
        EXPECT_EQ(call.size, 1000u);
        EXPECT_EQ(call.type, static_cast<DWORD>(MEM_COMMIT));
        EXPECT_EQ(call.protection, static_cast<DWORD>(PAGE_READWRITE));
    }
}

TEST_F(TextureLoad, AFailedAllocationNeverWritesThroughANullBlock) {
    test::WritePluginDictionaries(game);
    sim::FailVirtualAllocAfter(1);  // the health block only
    PrepareTextureTables();
    ASSERT_NE(HealthRingSprites, nullptr);
    ASSERT_EQ(ArmourRingSprites, nullptr);
    RunHook();  // tries again, fails again: no fault
    EXPECT_EQ(ArmourRingSprites, nullptr);
    EXPECT_NE(HealthRingSprites[0], 0u);
    EXPECT_NE(RingTexture, 0u) << "single handles still load";
    sim::FailVirtualAllocAfter(-1);
    PrepareTextureTables();
    EXPECT_NE(ArmourRingSprites, nullptr) << "a later call allocates what failed";
}

}  // namespace

#include "texture_names.h"

namespace {

// The default art is generated from its own list of names; the plug-in must ask
// for exactly those, dictionary by dictionary, in the same order.
TEST(DefaultArtNames, MatchWhatThePluginLooksUp) {
    test::GameFolder game;
    test::WritePluginDictionaries(game);
    test::InstallHooks();
    ASSERT_EQ(sim::EnterSite(0x5BD765, test::DistinctRegisters(), {}).failure, "");

    const std::vector<sim::TxdSlot> slots = sim::TxdSlots();
    ASSERT_EQ(slots.size(), artgen::kDictionaries.size());
    std::vector<std::vector<std::string>> asked(slots.size());
    for (const sim::TextureLookup& lookup : sim::TextureLookups()) {
        EXPECT_NE(lookup.handle, 0u) << lookup.name;
        asked.at(static_cast<size_t>(lookup.currentSlot - 700)).push_back(lookup.name);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(artgen::kDictionaries[i].file);
        EXPECT_EQ(slots[i].path, "Veldrane\\" + std::string(artgen::kDictionaries[i].file));
        const std::vector<std::string> generated(artgen::kDictionaries[i].names.begin(),
                                                 artgen::kDictionaries[i].names.end());
        EXPECT_EQ(asked[i], generated);
    }
}

}  // namespace
