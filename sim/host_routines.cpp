// The host's routines at their fixed addresses: each address holds a JMP to a
// stub here with the host routine's calling convention, which records what it
// was asked to do.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "sim/host.h"
#include "sim/platform.h"
#include "txd.h"

#undef CDECL  // Windows headers define it empty
#define CDECL __attribute__((cdecl))
#define THISCALL __attribute__((thiscall))

namespace sim {
namespace {

struct Rgba {
    uint8_t r, g, b, a;
};
struct Rect {
    float left, bottom, right, top;
};

struct StoredTexture {
    TexturePixels pixels;
};

struct Store {
    std::vector<TxdSlot> slots;
    std::map<uint32_t, std::unique_ptr<StoredTexture>> byHandle;
    std::vector<TextureLookup> lookups;
    int current = -1;
    int saved = -1;
    uint32_t nextHandle = 0x0D000010;
};

DrawRecord Record;
FontState Font{};
int32_t FormatResult = 0;
Store& TheStore() {
    static Store store;
    return store;
}
constexpr int FirstSlotNumber = 700;  // the host's own dictionaries come first

uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
void Call(const char* routine, std::vector<uint32_t> words, std::string text = {}) {
    Record.calls.push_back({routine, std::move(words), std::move(text)});
}

[[noreturn]] void Fatal(const std::string& message) {
    std::fprintf(stderr, "\nsimulated host: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

TxdSlot* SlotAt(int32_t slot) {
    const int index = slot - FirstSlotNumber;
    if (index < 0 || index >= static_cast<int>(TheStore().slots.size())) return nullptr;
    return &TheStore().slots[index];
}

// ---- Texture dictionary store ------------------------------------------------
int32_t CDECL AddTxdSlot(const char* name) {
    TheStore().slots.push_back({name ? name : "", "", false, 0, {}});
    const int32_t slot = FirstSlotNumber + static_cast<int32_t>(TheStore().slots.size()) - 1;
    Call("AddTxdSlot", {Word(name)}, name ? name : "");
    return slot;
}

int32_t CDECL LoadTxd(int32_t slot, const char* path) {
    Call("LoadTxd", {static_cast<uint32_t>(slot), Word(path)}, path ? path : "");
    TxdSlot* entry = SlotAt(slot);
    if (entry == nullptr) Fatal("LoadTxd on slot " + std::to_string(slot) + ", which AddTxdSlot never gave out");
    // The game copies the path into a buffer of 260 bytes (sprintf, no bound) before it opens it.
    if (path != nullptr && std::strlen(path) >= 260) {
        Fatal("LoadTxd(\"" + std::string(path) + "\"): the path is " + std::to_string(std::strlen(path)) +
              " characters long and overruns the game's 260-byte buffer");
    }
    const std::string file = platform::HostFile(path ? path : "");
    if (file.empty() || !HostCanOpen(path)) {
        Fatal(std::string("LoadTxd(\"") + (path ? path : "") +
              "\"): the file is missing or cannot be opened; the game's loader would wait here for ever");
    }
    txd::Dictionary dictionary;
    std::string error;
#if defined(__EMSCRIPTEN__)
    // The page has the plug-in load all six dictionaries again after a change
    // to one: the files that did not change are not decoded again.
    static std::map<std::string, std::pair<std::vector<uint8_t>, txd::Dictionary>> decoded;
    std::vector<uint8_t> bytes;
    if (!txd::ReadBytes(file, bytes, error)) Fatal("LoadTxd(\"" + std::string(path) + "\"): " + error);
    auto& known = decoded[file];
    if (known.first != bytes || known.second.textures.empty()) {
        if (!txd::Read(bytes.data(), bytes.size(), known.second, error)) {
            decoded.erase(file);
            Fatal("LoadTxd(\"" + std::string(path) + "\"): " + error);
        }
        known.first = std::move(bytes);
    }
    dictionary = known.second;
#else
    if (!txd::ReadFile(file, dictionary, error)) Fatal("LoadTxd(\"" + std::string(path) + "\"): " + error);
#endif
    entry->path = path;
    entry->loaded = true;
    for (txd::Texture& texture : dictionary.textures) {
        const uint32_t handle = TheStore().nextHandle;
        TheStore().nextHandle += 0x20;
        entry->textures.push_back({texture.name, handle});
        auto stored = std::make_unique<StoredTexture>();
        stored->pixels = {entry->path, texture.name, texture.width, texture.height, std::move(texture.rgba)};
        TheStore().byHandle[handle] = std::move(stored);
    }
    return 1;
}

void CDECL AddTxdRef(int32_t slot) {
    Call("AddTxdRef", {static_cast<uint32_t>(slot)});
    if (TxdSlot* entry = SlotAt(slot)) ++entry->references;
}

void CDECL PushCurrentTxd() {
    Call("PushCurrentTxd", {});
    TheStore().saved = TheStore().current;  // one saved dictionary, not a stack
}

void CDECL SetCurrentTxd(int32_t slot) {
    Call("SetCurrentTxd", {static_cast<uint32_t>(slot)});
    TheStore().current = slot;
}

void CDECL PopCurrentTxd() {
    Call("PopCurrentTxd", {});
    TheStore().current = TheStore().saved;
}

// ---- Sprites and colours ---------------------------------------------------------
void THISCALL SetSpriteTexture(uint32_t* sprite, const char* name, const char* mask) {
    Call("SetSpriteTexture", {Word(sprite), Word(name), Word(mask)}, name ? name : "");
    uint32_t handle = 0;
    if (TxdSlot* entry = SlotAt(TheStore().current)) {
        for (const auto& [textureName, textureHandle] : entry->textures) {
            if (name != nullptr && strcasecmp(textureName.c_str(), name) == 0) {
                handle = textureHandle;
                break;
            }
        }
    }
    TheStore().lookups.push_back({name ? name : "", mask ? mask : "", TheStore().current, Word(sprite), handle});
    *sprite = handle;
}

void THISCALL DrawSprite(uint32_t handle, const Rect* rect, const Rgba* colour) {
    Call("DrawSprite", {handle, Word(rect), Word(colour)});
    Record.sprites.push_back(
        {handle, rect->left, rect->bottom, rect->right, rect->top, colour->r, colour->g, colour->b, colour->a});
}

Rgba* THISCALL MakeRgba(Rgba* self, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    Call("MakeRgba", {Word(self), r, g, b, a});
    *self = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
    return self;
}

Rgba* THISCALL GetHudColour(uint32_t table, Rgba* result, int32_t index) {
    Call("GetHudColour", {table, Word(result), static_cast<uint32_t>(index)});
    if (table != 0xBAB22C) Fatal("the HUD colour getter was called on something other than the colour table");
    if (index < 0 || index >= 15) Fatal("HUD colour index " + std::to_string(index) + " does not exist");
    *result = HostGet<Rgba>(table + 4 * static_cast<uint32_t>(index));
    return result;
}

// ---- Text -----------------------------------------------------------------------
#if defined(__EMSCRIPTEN__)
// WebAssembly calls through a pointer only with the caller's exact signature,
// and the plug-in always passes two words after the format.
int CDECL Sprintf(char* buffer, uint32_t format, uint32_t first, uint32_t second) {
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(format));
    const int result = std::sprintf(buffer, text, first, second);
    Call("Sprintf", {Word(buffer), format, first, second}, buffer);
    FormatResult = result;
    return result;
}
#else
int CDECL Sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list words;
    va_copy(words, args);
    const int result = std::vsprintf(buffer, format, args);
    const uint32_t first = va_arg(words, uint32_t);
    const uint32_t second = va_arg(words, uint32_t);
    va_end(words);
    va_end(args);
    Call("Sprintf", {Word(buffer), Word(format), first, second}, buffer);
    FormatResult = result;
    return result;
}
#endif

void CDECL AsciiToGxt(const char* source, char* destination) {
    Call("AsciiToGxt", {Word(source), Word(destination)}, source);
    std::strcpy(destination, source);
}

void CDECL SetBackground(int32_t a, int32_t b) {
    Call("SetBackground", {static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
    Font.background[0] = a;
    Font.background[1] = b;
}
void CDECL SetScale(float x, float y) {
    Call("SetScale", {Word(x), Word(y)});
    Font.scaleX = x;
    Font.scaleY = y;
}
void CDECL SetProportional(int32_t v) {
    Call("SetProportional", {static_cast<uint32_t>(v)});
    Font.proportional = v;
}
void CDECL SetFontStyle(int32_t v) {
    Call("SetFontStyle", {static_cast<uint32_t>(v)});
    Font.style = v;
}
void CDECL SetOrientation(int32_t v) {
    Call("SetOrientation", {static_cast<uint32_t>(v)});
    Font.orientation = v;
}
void CDECL SetRightJustifyWrap(uint32_t bits) {
    Call("SetRightJustifyWrap", {bits});
    Font.wrapBits = bits;
}
void CDECL SetEdge(int32_t v) {
    Call("SetEdge", {static_cast<uint32_t>(v)});
    Font.edge = v;
}
void CDECL SetDropColour(uint32_t rgba) {
    Call("SetDropColour", {rgba});
    Font.dropColour = rgba;
}
void CDECL SetColour(uint32_t rgba) {
    Call("SetColour", {rgba});
    Font.colour = rgba;
}
void CDECL PrintString(float x, float y, const char* text) {
    Call("PrintString", {Word(x), Word(y), Word(text)}, text);
    Record.texts.push_back({x, y, text, Font});
}

struct RoutineSite {
    uint32_t address;
    const void* stub;
};

void WriteJumpTo(uint32_t address, const void* target) {
    uint8_t bytes[5] = {0xE9};
    const uint32_t displacement = Word(target) - (address + 5);
    std::memcpy(bytes + 1, &displacement, 4);
    HostWrite(address, bytes, sizeof bytes);
}

// Each routine the plug-in calls, at its address.
const RoutineSite Routines[] = {
    {0x731C80, reinterpret_cast<const void*>(AddTxdSlot)},
    {0x7320B0, reinterpret_cast<const void*>(LoadTxd)},
    {0x731A00, reinterpret_cast<const void*>(AddTxdRef)},
    {0x7316A0, reinterpret_cast<const void*>(PushCurrentTxd)},
    {0x7319C0, reinterpret_cast<const void*>(SetCurrentTxd)},
    {0x7316B0, reinterpret_cast<const void*>(PopCurrentTxd)},
    {0x7272B0, reinterpret_cast<const void*>(SetSpriteTexture)},
    {0x728350, reinterpret_cast<const void*>(DrawSprite)},
    {0x7170C0, reinterpret_cast<const void*>(MakeRgba)},
    {0x58FEA0, reinterpret_cast<const void*>(GetHudColour)},
    {0x821BB5, reinterpret_cast<const void*>(Sprintf)},
    {0x718600, reinterpret_cast<const void*>(AsciiToGxt)},
    {0x7195C0, reinterpret_cast<const void*>(SetBackground)},
    {0x719380, reinterpret_cast<const void*>(SetScale)},
    {0x7195B0, reinterpret_cast<const void*>(SetProportional)},
    {0x719490, reinterpret_cast<const void*>(SetFontStyle)},
    {0x719610, reinterpret_cast<const void*>(SetOrientation)},
    {0x7194F0, reinterpret_cast<const void*>(SetRightJustifyWrap)},
    {0x719590, reinterpret_cast<const void*>(SetEdge)},
    {0x719510, reinterpret_cast<const void*>(SetDropColour)},
    {0x719430, reinterpret_cast<const void*>(SetColour)},
    {0x71A700, reinterpret_cast<const void*>(PrintString)},
};

}  // namespace

#if !defined(__EMSCRIPTEN__)
extern "C" void sim_site_landing() asm("sim_site_landing");
extern "C" uint32_t sim_landed asm("sim_landed");

#endif

void LayHostDefaults() {
#if !defined(__EMSCRIPTEN__)
    for (const RoutineSite& routine : Routines) WriteJumpTo(routine.address, routine.stub);

    // Where the hooks continue, a landing that hands control back to the trampoline.
    for (uint32_t continuation : {0x588050u, 0x58EC30u, 0x58948Eu, 0x5BD76Au}) {
        uint8_t bytes[15] = {0xC7, 0x05};
        const uint32_t landedAddress = Word(&sim_landed);
        std::memcpy(bytes + 2, &landedAddress, 4);
        std::memcpy(bytes + 6, &continuation, 4);
        bytes[10] = 0xE9;
        const uint32_t displacement = Word(reinterpret_cast<const void*>(sim_site_landing)) - (continuation + 15);
        std::memcpy(bytes + 11, &displacement, 4);
        HostWrite(continuation, bytes, sizeof bytes);
    }
#endif

    // The host's format strings, as the executable holds them.
    auto text = [](uint32_t address, const char* s) { HostWrite(address, s, std::strlen(s) + 1); };
    text(0x859508, "%d");
    text(0x859A6C, "%02d:%02d");
    text(0x866D9C, "%d-%d");
    text(0x866C8C, "-$%07d");
    text(0x866C94, "$%08d");
    // HUD colours (r, g, b, a in that byte order).
    const uint8_t colours[15][4] = {{180, 25, 29, 255},  {54, 104, 44, 255},  {50, 60, 127, 255},
                                    {172, 203, 241, 255}, {225, 225, 225, 255}, {0, 0, 0, 255},
                                    {144, 98, 16, 255},  {168, 110, 252, 255}, {150, 150, 150, 255},
                                    {104, 15, 17, 255},  {38, 71, 31, 255},   {226, 192, 99, 255},
                                    {74, 90, 107, 255},  {255, 255, 255, 255}, {0, 0, 0, 0}};
    HostWrite(0xBAB22C, colours, sizeof colours);
    HostSet<int32_t>(0xC17044, 640);
    HostSet<int32_t>(0xC17048, 448);
    HostSet<uint8_t>(0xB70153, 12);
    HostSet<uint8_t>(0xB70152, 34);
    LayHostCode();
    HostSet<int32_t>(0xBAA400, 1);
}

DrawRecord& Recorded() { return Record; }
void ClearRecorded() { Record = {}; }
int32_t LastFormatResult() { return FormatResult; }

void ForgetTextures() {
    Store& store = TheStore();
    store.slots.clear();
    store.byHandle.clear();
    store.lookups.clear();
    store.current = store.saved = -1;
}

std::vector<TxdSlot> TxdSlots() { return TheStore().slots; }
std::vector<TextureLookup> TextureLookups() { return TheStore().lookups; }
const TexturePixels* TextureForHandle(uint32_t handle) {
    auto it = TheStore().byHandle.find(handle);
    return it == TheStore().byHandle.end() ? nullptr : &it->second->pixels;
}

}  // namespace sim

#if defined(__EMSCRIPTEN__)
extern "C" void* HostRoutineAt(uint32_t address) {
    for (const sim::RoutineSite& routine : sim::Routines) {
        if (routine.address == address) return const_cast<void*>(routine.stub);
    }
    return nullptr;
}
#endif
