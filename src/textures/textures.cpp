#include "textures/textures.h"

#include "core/data_folder.h"
#include "core/files.h"
#include "core/log.h"
#include "core/overlay_state.h"
#include "core/platform.h"
#include "host/host_addresses.h"
#include "host/host_routines.h"
#include "patch/patch.h"

// The paths handed to the game, which keeps them: as the game opens them,
// relative to its own folder, and within what its routines copy (MAX_PATH).
// Start-up spells them into buffers of their own; until then, and in a tool,
// the plain ones.
namespace {
constinit char HudTxdPathBuffer[DataPathSize] = {};
}
extern "C" {
constinit const char* HudTxdPath = "Veldrane\\hud.txd";
}

namespace {

// Single handles are filled through a sprite word of our own: the host word
// once used for this (0xA94B64) sits just before the host's script sprites,
// and nothing says it is free.
constinit uint32_t ScratchSprite = 0;

constexpr const char* MaskName = "ha";

constexpr const char* RingNames[RingSlotCount] = {
    "h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9",
    "h10", "h11", "h12", "h13", "h14", "h15", "h16", "h17", "h18", "h19",
};
constexpr const char* WantedNames[7] = {"w0", "w1", "w2", "w3", "w4", "w5", "w6"};
constexpr const char* MiscNames[3] = {"ring", "ringh", "phone"};
constexpr const char* DummyName[1] = {"dummy"};
constexpr const char* AboutNames[4] = {"about1", "about2", "about3", "about4"};

volatile uint32_t* const MiscHandles[3] = {&RingTexture, &RingHitTexture, &PhoneTexture};
volatile uint32_t* const WantedHandles[7] = {&WantedTextures[0], &WantedTextures[1], &WantedTextures[2],
                                             &WantedTextures[3], &WantedTextures[4], &WantedTextures[5],
                                             &WantedTextures[6]};
volatile uint32_t* const DummyHandle[1] = {&DummyTexture};
volatile uint32_t* const AboutHandles[4] = {&AboutTextures[0], &AboutTextures[1], &AboutTextures[2],
                                            &AboutTextures[3]};

// What one dictionary fills: first `blockCount` names into slots 0.. of a
// sprite block, then `singleCount` names into single handles.
struct TxdContents {
    uint32_t* volatile* block;
    const char* const* blockNames;
    int blockCount;
    volatile uint32_t* const* singles;
    const char* const* singleNames;
    int singleCount;
};

constexpr TxdContents Contents[PluginTxdCount] = {
    {&HealthRingSprites, RingNames, RingSlotCount, nullptr, nullptr, 0},
    {&ArmourRingSprites, RingNames, RingSlotCount, nullptr, nullptr, 0},
    {nullptr, nullptr, 0, WantedHandles, WantedNames, 7},
    {nullptr, nullptr, 0, MiscHandles, MiscNames, 3},
    {&WeaponIconSprites, WeaponIconNames, WeaponIconSlotCount, DummyHandle, DummyName, 1},
    {nullptr, nullptr, 0, AboutHandles, AboutNames, 4},
};

void AllocateBlock(uint32_t* volatile* block) {
    if (*block != nullptr) return;
    auto* memory = static_cast<uint32_t*>(VirtualAlloc(nullptr, SpriteBlockBytes, MEM_COMMIT, PAGE_READWRITE));
    if (memory == nullptr) return;  // stays null; a later call tries again
    uint32_t* expected = nullptr;
    // The worker and the host's thread may both get here; the first block stays.
    __atomic_compare_exchange_n(block, &expected, memory, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// RenderWare chunk types of a texture dictionary file.
constexpr uint32_t StructChunk = 0x01;
constexpr uint32_t ExtensionChunk = 0x03;
constexpr uint32_t TextureNativeChunk = 0x15;
constexpr uint32_t DictionaryChunk = 0x16;
constexpr uint32_t ChunkHeaderBytes = 12;      // type, size of the body, version stamp
constexpr uint32_t TextureStructMinimum = 88;  // a texture's fixed header, before any pixels

// The fixed header of a texture's struct, as the game's loader reads it
// (docs/host-facts.md): platform, filter, name, mask, raster format, Direct3D
// format, width, height, depth, level count, raster type, flags.
constexpr uint32_t PlatformDirect3D9 = 9;  // the only platform the game's loader takes
constexpr uint32_t RasterPixelFormat = 0x0F00, Raster8888 = 0x0500, Raster888 = 0x0600;
constexpr uint32_t RasterPalettes = 0x6000, RasterPalette8 = 0x2000, RasterPalette4 = 0x4000, RasterMipmaps = 0x8000;
constexpr uint32_t D3dDxt1 = 0x31545844, D3dDxt3 = 0x33545844, D3dDxt5 = 0x35545844;
constexpr uint8_t FlagCubeMap = 0x02, FlagCompressed = 0x08;

// What the game can afford. No side past what veldrane-txd writes and the
// cards of the game's era take; and per dictionary no more surface memory than
// a 2 GB process, which also keeps a system copy of each managed texture, can
// spare beside the game's own.
constexpr uint32_t MaxSide = 2048;
constexpr uint64_t MaxDictionaryBytes = 128ull << 20;

// The uncompressed rasters the game makes from the raster format alone: the
// Direct3D format the file must name with it, and the bits of a pixel.
struct PlainRaster {
    uint8_t pixelFormat;  // bits 8-11 of the raster format
    uint8_t d3dFormat;
    uint8_t bits;
};
constexpr PlainRaster PlainRasters[] = {
    {0x1, 25, 16},  // 1555, D3DFMT_A1R5G5B5
    {0x2, 23, 16},  // 565, D3DFMT_R5G6B5
    {0x3, 26, 16},  // 4444, D3DFMT_A4R4G4B4
    {0x4, 50, 8},   // LUM8, D3DFMT_L8
    {0x5, 21, 32},  // 8888, D3DFMT_A8R8G8B8
    {0x6, 22, 32},  // 888, D3DFMT_X8R8G8B8
    {0xA, 24, 16},  // 555, D3DFMT_X1R5G5B5
};

uint32_t Word(const uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool ReadAt(HANDLE file, uint64_t position, uint8_t* bytes, DWORD count) {
    if (position > 0x7FFFFFFF) return false;
    if (SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    DWORD read = 0;
    return ReadFile(file, bytes, count, &read, nullptr) && read == count;
}

// The host's loader waits for ever on a dictionary it cannot open, and ends or
// hangs the game on one whose chunks do not hold together: such a file is
// skipped and its handles stay 0. The file is opened once, for both the
// question and the check.
DictionaryOutcome CheckedOpen(const char* path, DictionaryCheck* check) {
    *check = {DictionaryDamage::None, 0, 0};
    HANDLE file;
    switch (OpenForReading(path, &file)) {
        case FileState::Readable: break;
        case FileState::Missing: return DictionaryOutcome::Missing;
        case FileState::Folder: return DictionaryOutcome::Folder;
        case FileState::Held: return DictionaryOutcome::Unreadable;
    }
    *check = CheckDictionary(file);
    CloseHandle(file);
    return check->damage == DictionaryDamage::None ? DictionaryOutcome::Loaded : DictionaryOutcome::Damaged;
}

}  // namespace

constinit const char* const WeaponIconNames[WeaponIconSlotCount] = {
    "gun_dildo1", "gun_dildo2", "gun_vibe1", "gun_vibe2", "flowera",   "gun_cane",     "unarmed",
    "brassknuckle", "golfclub", "nitestick", "knifecur", "bat",        "shovel",       "poolcue",
    "katana",     "chnsaw",     "grenade",   "teargas",   "molotov",   "colt45",       "silenced",
    "desert_eagle", "chromegun", "sawnoff",  "shotgspa",  "micro_uzi", "mp5lng",       "ak47",
    "m4",         "tec9",       "cuntgun",   "sniper",    "rocketla",  "heatseek",     "flame",
    "minigun",    "satchel",    "detonator", "spraycan",  "fire_ex",   "camera",       "goggles",
    "gun_para",
};

extern "C" {
constinit volatile DictionaryOutcome DictionaryOutcomes[PluginTxdCount] = {};
constinit volatile uint64_t DictionaryLacks[PluginTxdCount] = {};
constinit DictionaryCheck DictionaryChecks[PluginTxdCount] = {};
}

namespace {

// How a texture's pixels are stored: bits a pixel, or bytes a 4 x 4 block; and
// the palette before them. Unit 0: a format the game's loader does not take.
struct RasterLayout {
    uint32_t unit;
    bool blocks;
    uint32_t paletteBytes;
};

RasterLayout LayoutOf(uint32_t rasterFormat, uint32_t d3dFormat, uint8_t depth, uint8_t flags) {
    const uint32_t palette = rasterFormat & RasterPalettes, pixelFormat = rasterFormat & RasterPixelFormat;
    if ((flags & FlagCubeMap) != 0) return {0, false, 0};
    if ((flags & FlagCompressed) != 0) {
        const uint32_t block = d3dFormat == D3dDxt1 ? 8 : d3dFormat == D3dDxt3 || d3dFormat == D3dDxt5 ? 16 : 0;
        return {palette == 0 ? block : 0, true, 0};
    }
    // Indices into 32 (4-bit, of which 16 are used) or 256 entries of 4 bytes;
    // the Direct3D format plays no part. A 4-bit palette of depth 4 packs two
    // pixels a byte; otherwise each index takes a byte.
    if (palette != 0) {
        if (pixelFormat != Raster8888 && pixelFormat != Raster888) return {0, false, 0};
        if (palette == RasterPalette8) return {8, false, 4 * 256};
        if (palette == RasterPalette4) return {depth == 4 ? 4u : 8u, false, 4 * 32};
        return {0, false, 0};
    }
    for (const PlainRaster& plain : PlainRasters) {
        if (pixelFormat == static_cast<uint32_t>(plain.pixelFormat) << 8 && d3dFormat == plain.d3dFormat) {
            return {plain.bits, false, 0};
        }
    }
    return {0, false, 0};
}

// The header of the texture whose struct body starts at `body` in the file and
// holds `size` bytes; `number` counts from 1. The game's loader reads each
// level's byte count and then that many bytes into the level's surface,
// whatever its size: so each count must be exactly the level's. `memory`
// gathers the surfaces' bytes over the dictionary.
DictionaryCheck CheckTexture(HANDLE file, const uint8_t* header, uint64_t body, uint32_t size, uint32_t number,
                             uint64_t& memory) {
    const uint32_t platform = Word(header);
    if (platform != PlatformDirect3D9) return {DictionaryDamage::TexturePlatform, number, platform};
    const RasterLayout layout = LayoutOf(Word(header + 72), Word(header + 76), header[84], header[87]);
    if (layout.unit == 0) return {DictionaryDamage::TextureFormat, number, 0};
    const uint32_t width = header[80] | header[81] << 8, height = header[82] | header[83] << 8;
    if (width == 0 || height == 0) return {DictionaryDamage::TextureEmpty, number, width | height << 16};
    if (width > MaxSide || height > MaxSide) return {DictionaryDamage::TextureTooLarge, number, width | height << 16};
    // A level the surface lacks would be locked as nothing and read into.
    uint32_t chain = 1;  // levels down to 1 x 1
    for (uint32_t side = width | height; side > 1; side >>= 1) ++chain;
    const uint32_t levels = header[85];
    if (levels == 0 || levels > ((Word(header + 72) & RasterMipmaps) != 0 ? chain : 1)) {
        return {DictionaryDamage::TextureLevels, number, levels};
    }
    const uint64_t end = body + size;
    uint64_t at = body + TextureStructMinimum + layout.paletteBytes;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level ? width >> level : 1, h = height >> level ? height >> level : 1;
        const uint64_t expected = layout.blocks ? static_cast<uint64_t>((w + 3) >> 2) * ((h + 3) >> 2) * layout.unit
                                                : (static_cast<uint64_t>(w) * layout.unit + 7) / 8 * h;
        // A palette counts as if the card had no palette textures: a 32-bit surface beside the indices.
        memory += expected + (layout.paletteBytes != 0 ? 4ull * w * h : 0);
        if (memory > MaxDictionaryBytes) {
            return {DictionaryDamage::DictionaryTooLarge, number, static_cast<uint32_t>((memory + 0xFFFFF) >> 20)};
        }
        uint8_t count[4];
        if (at + 4 > end || !ReadAt(file, at, count, 4)) return {DictionaryDamage::TextureDamaged, number, 0};
        if (Word(count) != expected) return {DictionaryDamage::TextureLevelSize, number, Word(count)};
        at += 4 + expected;
    }
    // Pixels past the struct's end, or bytes after them where the loader looks for the extension.
    if (at != end) return {DictionaryDamage::TextureDamaged, number, 0};
    return {DictionaryDamage::None, 0, 0};
}

}  // namespace

// Only headers are read, about a hundred bytes per texture: this runs on the
// host's thread while it sets up its HUD.
DictionaryCheck CheckDictionary(HANDLE file) {
    const DWORD size = GetFileSize(file, nullptr);
    if (size == 0) return {DictionaryDamage::Empty, 0, 0};
    // The dictionary's header, its struct's header and the texture count.
    uint8_t head[2 * ChunkHeaderBytes + 4];
    if (size == INVALID_FILE_SIZE || size < sizeof head || !ReadAt(file, 0, head, sizeof head)) {
        return {DictionaryDamage::TooShort, 0, size == INVALID_FILE_SIZE ? 0 : size};
    }
    if (Word(head) != DictionaryChunk) return {DictionaryDamage::NotADictionary, 0, 0};
    const uint64_t end = ChunkHeaderBytes + static_cast<uint64_t>(Word(head + 4));
    if (end > size) return {DictionaryDamage::SizeBeyondFile, end, size};
    const uint32_t structSize = Word(head + 16);
    if (Word(head + 12) != StructChunk || structSize < 4 ||
        2 * ChunkHeaderBytes + static_cast<uint64_t>(structSize) > end) {
        return {DictionaryDamage::NotADictionary, 0, 0};
    }
    const uint32_t count = head[24] | head[25] << 8;
    uint64_t position = 2 * ChunkHeaderBytes + static_cast<uint64_t>(structSize);
    uint64_t memory = 0;
    for (uint32_t n = 0; n < count; ++n) {
        // A texture's header, the header of its struct and the struct's fixed part.
        uint8_t texture[2 * ChunkHeaderBytes + TextureStructMinimum];
        if (position + ChunkHeaderBytes > end) return {DictionaryDamage::FewerTextures, count, n};
        if (!ReadAt(file, position, texture, ChunkHeaderBytes)) return {DictionaryDamage::TextureDamaged, n + 1, 0};
        // The dictionary's own extension follows its last texture.
        if (Word(texture) == ExtensionChunk) return {DictionaryDamage::FewerTextures, count, n};
        const uint64_t textureEnd = position + ChunkHeaderBytes + Word(texture + 4);
        if (Word(texture) != TextureNativeChunk || textureEnd > end || Word(texture + 4) < 2 * ChunkHeaderBytes ||
            !ReadAt(file, position + ChunkHeaderBytes, texture + ChunkHeaderBytes, sizeof texture - ChunkHeaderBytes) ||
            Word(texture + 12) != StructChunk || Word(texture + 16) < TextureStructMinimum ||
            2 * ChunkHeaderBytes + static_cast<uint64_t>(Word(texture + 16)) > ChunkHeaderBytes + Word(texture + 4)) {
            return {DictionaryDamage::TextureDamaged, n + 1, 0};
        }
        const DictionaryCheck native = CheckTexture(file, texture + 2 * ChunkHeaderBytes, position + 2 * ChunkHeaderBytes,
                                                    Word(texture + 16), n + 1, memory);
        if (native.damage != DictionaryDamage::None) return native;
        position = textureEnd;
    }
    return {DictionaryDamage::None, 0, 0};
}

namespace {

LogLine& TextureNumber(LogLine& line, const DictionaryCheck& check) {
    return line.Text("its texture ").Decimal(static_cast<int64_t>(check.claimed));
}

}  // namespace

void LogDictionaryDamage(LogLine& line, const DictionaryCheck& check) {
    switch (check.damage) {
        case DictionaryDamage::None: break;
        case DictionaryDamage::Empty: line.Text("it is empty (0 bytes)"); break;
        case DictionaryDamage::TooShort:
            line.Text("it is too short for a dictionary (").Decimal(check.found).Text(" bytes)");
            break;
        case DictionaryDamage::NotADictionary: line.Text("it is not a texture dictionary"); break;
        case DictionaryDamage::SizeBeyondFile:
            line.Text("it is cut short (its header counts ").Decimal(static_cast<int64_t>(check.claimed))
                .Text(" bytes, the file has ").Decimal(check.found).Text(")");
            break;
        case DictionaryDamage::FewerTextures:
            line.Text("it says ").Decimal(static_cast<int64_t>(check.claimed)).Text(" textures but holds ")
                .Decimal(check.found);
            break;
        case DictionaryDamage::TextureDamaged: TextureNumber(line, check).Text(" is damaged"); break;
        case DictionaryDamage::TexturePlatform:
            TextureNumber(line, check).Text(" is made for platform ").Decimal(check.found)
                .Text(", not for Direct3D 9 (9), the only one the game loads");
            break;
        case DictionaryDamage::TextureFormat:
            TextureNumber(line, check).Text(" is in a pixel format or palette the game does not load");
            break;
        case DictionaryDamage::TextureEmpty:
            TextureNumber(line, check).Text(" has no pixels (").Decimal(check.found & 0xFFFF).Text(" x ")
                .Decimal(check.found >> 16).Text(")");
            break;
        case DictionaryDamage::TextureLevels:
            TextureNumber(line, check).Text(" claims ").Decimal(check.found).Text(" picture levels, more than it may have");
            break;
        case DictionaryDamage::TextureLevelSize:
            TextureNumber(line, check).Text(" gives a picture level ").Decimal(check.found)
                .Text(" bytes, not the size of its picture");
            break;
        case DictionaryDamage::TextureTooLarge:
            TextureNumber(line, check).Text(" is ").Decimal(check.found & 0xFFFF).Text(" x ").Decimal(check.found >> 16)
                .Text(", larger than the game takes (at most ").Decimal(MaxSide).Text(" on a side)");
            break;
        case DictionaryDamage::DictionaryTooLarge:
            line.Text("its first ").Decimal(static_cast<int64_t>(check.claimed)).Text(" textures need ")
                .Decimal(check.found).Text(" MB, more than the game can spare for one dictionary (")
                .Decimal(static_cast<int64_t>(MaxDictionaryBytes >> 20)).Text(" MB)");
            break;
    }
}

constinit TxdLoad PluginTxds[PluginTxdCount] = {
    {"nheal", "Veldrane\\health.txd"}, {"armor", "Veldrane\\armour.txd"}, {"wnted", "Veldrane\\wanted.txd"},
    {"rings", "Veldrane\\misc.txd"},   {"weapn", "Veldrane\\weapon.txd"}, {"about", "Veldrane\\about.txd"},
};

namespace {

// The game's own path, as its code has it, for putting back.
constexpr char GameHudTxdPath[] = "MODELS\\HUD.TXD";

// True when the host's loader can load the dictionary at `opened` (spelt from
// the current directory now), shown as the game spells it; else `line` says why not.
bool HudTxdLoads(const char* opened, const char* shown, LogLine& line) {
    DictionaryCheck check;
    const DictionaryOutcome outcome = CheckedOpen(opened, &check);
    line.Text("dictionary ").Text(shown);
    if (outcome == DictionaryOutcome::Loaded) return true;
    if (outcome == DictionaryOutcome::Damaged) {
        line.Text(" damaged: ");
        LogDictionaryDamage(line, check);
    } else {
        line.Text(FileStateWords(OutcomeState(outcome)));
    }
    return false;
}

constexpr const char* PluginTxdFiles[PluginTxdCount] = {"health.txd", "armour.txd", "wanted.txd",
                                                        "misc.txd",   "weapon.txd", "about.txd"};
constinit char PluginTxdPaths[PluginTxdCount][DataPathSize] = {};
constinit bool GameTakesPaths = true;

// Spells the dictionaries' paths for the game, once, before any hook exists.
bool SpellPathsForGame() {
    bool spelt = DataPathForGame("hud.txd", HudTxdPathBuffer);
    HudTxdPath = HudTxdPathBuffer;
    for (int i = 0; i < PluginTxdCount; ++i) {
        spelt = DataPathForGame(PluginTxdFiles[i], PluginTxdPaths[i]) && spelt;
        PluginTxds[i].path = PluginTxdPaths[i];
    }
    if (spelt) return true;
    // The log still names each file.
    for (int i = 0; i < PluginTxdCount; ++i) {
        uint32_t n = 0;
        for (; PluginTxdFiles[i][n] != '\0'; ++n) PluginTxdPaths[i][n] = PluginTxdFiles[i][n];
        PluginTxdPaths[i][n] = '\0';
    }
    GameTakesPaths = false;
    LogLine()
        .Text("dictionaries: the data folder's path is too long for the game (")
        .Decimal(DataPathSize - 1)
        .Text(" characters at most) or has characters outside Windows' ANSI code page: no dictionary is loaded, "
              "the game keeps its own HUD dictionary")
        .End();
    return false;
}

}  // namespace

bool RedirectHudTxd() {
    if (!SpellPathsForGame()) return false;
    // Only a dictionary the host's loader can open: on any other it would wait for ever.
    char now[DataPathSize];
    LogLine line;
    if (!HudTxdLoads(DataPathNow("hud.txd", now), HudTxdPath, line)) {
        line.Text(": the game keeps its own HUD dictionary").End();
        return false;
    }
    line.Text(" present: the game loads it in place of its own HUD dictionary").End();
    PatchPointer(host::HudTxdPathOperand, HudTxdPath);
    return true;
}

bool KeepOlderHudTxdLoadable(const char* olderPath, const char* opened) {
    LogLine line;
    if (HudTxdLoads(opened, olderPath, line)) return false;
    line.Text(": the older copy points the game at it, and the game would wait for it for ever: the game's own HUD "
              "dictionary is put back").End();
    PatchPointer(host::HudTxdPathOperand, GameHudTxdPath);
    return true;
}

const char* DictionaryTextureName(int dictionary, int index) {
    if (dictionary < 0 || dictionary >= PluginTxdCount) return nullptr;
    const TxdContents& contents = Contents[dictionary];
    if (index >= 0 && index < contents.blockCount) return contents.blockNames[index];
    index -= contents.blockCount;
    if (index >= 0 && index < contents.singleCount) return contents.singleNames[index];
    return nullptr;
}

void PrepareTextureTables() {
    AllocateBlock(&HealthRingSprites);
    AllocateBlock(&ArmourRingSprites);
    AllocateBlock(&WeaponIconSprites);
}

extern "C" void LoadPluginTextures() {
    // The host may get here before the ring worker has prepared the tables.
    PrepareTextureTables();
    for (int i = 0; i < PluginTxdCount && GameTakesPaths; ++i) {
        DictionaryCheck check;
        const DictionaryOutcome outcome = CheckedOpen(PluginTxds[i].path, &check);
        DictionaryChecks[i] = check;
        DictionaryOutcomes[i] = outcome;
        if (outcome != DictionaryOutcome::Loaded) continue;
        const TxdContents& contents = Contents[i];
        const int32_t slot = host::AddTxdSlot(PluginTxds[i].slotName);
        host::LoadTxd(slot, PluginTxds[i].path);
        host::AddTxdRef(slot);
        host::PushCurrentTxd();
        host::SetCurrentTxd(slot);
        uint64_t lacks = 0;  // bit n: the dictionary's nth name found no texture
        if (uint32_t* block = contents.block ? *contents.block : nullptr) {
            for (int n = 0; n < contents.blockCount; ++n) {
                host::SetSpriteTexture(&block[n], contents.blockNames[n], MaskName);
                if (block[n] == 0) lacks |= 1ull << n;
            }
        }
        for (int n = 0; n < contents.singleCount; ++n) {
            host::SetSpriteTexture(&ScratchSprite, contents.singleNames[n], MaskName);
            *contents.singles[n] = ScratchSprite;
            if (ScratchSprite == 0) lacks |= 1ull << (contents.blockCount + n);
        }
        DictionaryLacks[i] = lacks;
        host::PopCurrentTxd();
    }
    // Last, so that the log's writer finds the outcomes complete.
    asm volatile("" ::: "memory");
    MarkHookEntered(TextureLoadMark);
}
