// The simulated gta_sa.exe 1.0: its routines at their fixed addresses, each a
// stub with the host's calling convention that records what it was given; its
// texture store, which reads real .txd files; and entry trampolines that run a
// patched site as host code would and check the hook's exit contract.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/sim.h"

namespace sim {

// Lays the host's own data the plug-in relies on: format strings, the HUD
// colour table, screen size and factors, and the routine stubs. Called by
// MapHostImage; call again to restore the defaults.
void LayHostDefaults();
// The host's code bytes at the sites start-up writes (part of LayHostDefaults).
void LayHostCode();

// Facts about the game's code that LayHostCode lays, written out apart from the
// plug-in's own address list so that tests can hold that list against them.
// An operand through which the game's HUD drawing loads the shared 1/640
// (across) or 1/448 (up and down) factor.
struct GameFactorOperand {
    uint32_t site;
    bool across;
};
std::vector<GameFactorOperand> GameFactorOperands();
// A place of the game's radar drawing that holds one of its layout values: the
// operand of a position or size (a float's address), or a colour byte.
enum class GameLayoutValue : uint8_t { Left, Top, Width, Height, Colour };
struct GameLayoutSite {
    uint32_t site;
    GameLayoutValue value;
};
std::vector<GameLayoutSite> GameLayoutSites();
// What the host's HUD set-up does with the HUD dictionary path it pushes: load
// the dictionary. False, with the reason, where the game's loader would hang.
bool LoadHostHudDictionary(std::string* failure);
// Whether the host's file reader could open `path` (it shares reading only).
bool HostCanOpen(const char* path);

struct SpriteDraw {
    uint32_t handle;
    float left, bottom, right, top;  // the host's record order
    uint8_t r, g, b, a;
};

struct FontState {
    int32_t background[2];
    float scaleX, scaleY;
    int32_t proportional, style, orientation, edge;
    uint32_t wrapBits;
    uint32_t dropColour, colour;  // colour records as one word (r in the low byte)
};

struct TextDraw {
    float x, y;
    std::string text;
    FontState font;  // as set when the text was printed
};

struct HostCall {
    std::string routine;
    std::vector<uint32_t> words;  // stack arguments as 32-bit words (ECX first for thiscall)
    std::string text;             // formatted or converted text, names
};

struct DrawRecord {
    std::vector<SpriteDraw> sprites;
    std::vector<TextDraw> texts;
    std::vector<HostCall> calls;
};
DrawRecord& Recorded();  // everything the host routines were asked to do
void ClearRecorded();
int32_t LastFormatResult();

// ---- Texture store -----------------------------------------------------------
struct TxdSlot {
    std::string name;
    std::string path;  // as the plug-in passed it
    bool loaded;
    int references;
    std::vector<std::pair<std::string, uint32_t>> textures;  // name -> handle
};
std::vector<TxdSlot> TxdSlots();
// Empties the store, as before the first load: slots, textures and look-ups.
// Handles given out later never repeat an earlier one.
void ForgetTextures();
struct TextureLookup {
    std::string name, mask;
    int currentSlot;  // -1: none
    uint32_t spriteAddress;
    uint32_t handle;
};
std::vector<TextureLookup> TextureLookups();
struct TexturePixels {
    std::string dictionary, name;
    uint16_t width, height;
    std::vector<uint8_t> rgba;
};
const TexturePixels* TextureForHandle(uint32_t handle);

// ---- Entry trampolines ------------------------------------------------------------
struct Registers {
    uint32_t eax, ecx, edx, ebx, esp, ebp, esi, edi;
};

struct SiteContract {
    uint32_t site;
    uint32_t continuation;
    int32_t espDelta;  // exit ESP - entry ESP
    bool keepEax, keepEcx, keepEdx;  // EBX, ESI, EDI, EBP are always kept
    bool eaxHoldsContinuation, ecxHoldsContinuation, eaxHoldsFormatResult;
    std::vector<int32_t> writableStackOffsets;  // words above E the hook may write
};
const SiteContract* ContractFor(uint32_t site);

struct SiteRun {
    Registers entry{}, exit{};
    uint32_t landed = 0;  // continuation reached
    int fpuDepthBefore = 0, fpuDepthAfter = 0;
    bool faulted = false;
    uint32_t faultAddress = 0;
    std::string failure;  // "" when the contract held
};

// Runs host code from `site` as the host would reach it: the given registers,
// ESP pointing at `stackWords` (the word at ESP first) inside a host stack, and
// `fpuValues` values live on the x87 stack. Checks the site's contract.
SiteRun EnterSite(uint32_t site, Registers entry, const std::vector<uint32_t>& stackWords, int fpuValues = 2);

// One frame of the host's HUD drawing: the radar site, then the ammo text site.
struct Frame {
    DrawRecord draws;
    std::vector<std::string> failures;
};
Frame DrawFrame();
// The x87 precision of the host's drawing thread (Direct3D 9 sets 24 bits).
void SetDrawThreadSinglePrecision(bool single);

// While one lives, the x87 (where code uses it) runs at the 24-bit precision
// Direct3D 9 gives the host's drawing thread, so that code drawing as the host
// does rounds each step to a single, as WebAssembly does. Nothing computed
// before it is made may be inlined past it: call a function of its own inside.
class DrawThreadPrecision {
public:
#if (defined(__i386__) || defined(_M_IX86)) && !defined(__SSE2_MATH__)
    DrawThreadPrecision() {
        asm volatile("fnstcw %0" : "=m"(saved_));
        const uint16_t single = static_cast<uint16_t>(saved_ & ~0x0300);
        asm volatile("fldcw %0" : : "m"(single) : "memory");
    }
    ~DrawThreadPrecision() { asm volatile("fldcw %0" : : "m"(saved_) : "memory"); }

private:
    uint16_t saved_ = 0;
#endif
};

}  // namespace sim
