// The whole HUD in the page. The plug-in's texture loading fills its handle
// tables through the simulated host's texture store; its workers run as
// threads of their own on the page's virtual clock (fibre_clock.h), from the
// attach through a session's changes to the moment drawn, as they run in the
// preview; its two draw hooks then draw from the overlay state they left,
// through the simulated host's routines, and the preview's renderer paints it.
// A moment before the one shown is reached by playing the session again from
// the attach: the same changes give the same moments.
#include "hud_studio.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/overlay_state.h"
#include "editor_api.h"
#include "fibre_clock.h"
#include "host/host_addresses.h"
#include "log_and_watch/log_and_watch.h"
#include "session_play.h"
#include "sim/host.h"
#include "sim/host_state.h"
#include "textures/textures.h"
#include "workers/ring_slots.h"
#include "workers/workers.h"

extern "C" void StatusDrawWork();
extern "C" void AmmoTextWork(uint32_t* frame);
// The weapon worker's own state (weapon_thread.cpp), as start-up leaves it before a replay.
extern "C" int32_t CurrentWeaponType, WeaponIconTimeout, WeaponFirstPass;

namespace studio {
namespace {

using sim::ScriptedPlayer;

std::string Font;
HudState Shown;

// ---- A session, replayed from the attach ------------------------------------------

// The workers the attach starts, as far as the page draws what they do: the
// ring's two (the page sets the ring's counts itself), the log's and the
// older-copy watcher's do not run.
constexpr LPTHREAD_START_ROUTINE AttachWorkers[] = {DamageThread, MoneyThread, WantedThread, WeaponThread,
                                                    HudStateThread};

// The host as the game leaves it before a player exists: no keys held, the
// money not loaded yet.
void HostBeforeGame() {
    ScriptedPlayer::Present(false);
    ScriptedPlayer::Money(-1);
    host::At<uint32_t>(host::PhoneKey) = 0;
    host::At<uint32_t>(host::FullHudKey) = 0;
}

// Where a script of the preview starts (a player in the game, at rest).
void StartFromDefaults() {
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Health(100);
    ScriptedPlayer::Armour(0);
    ScriptedPlayer::Weapon(0, 0);
    ScriptedPlayer::Wanted(0);
    ScriptedPlayer::Present(true);
    ScriptedPlayer::Money(0);
}

void Apply(const Change& c) {
    switch (c.kind) {
        case Change::Health: ScriptedPlayer::Health(static_cast<float>(c.a)); break;
        case Change::Armour: ScriptedPlayer::Armour(static_cast<float>(c.a)); break;
        case Change::Money: ScriptedPlayer::Money(c.a); break;
        case Change::Wanted: ScriptedPlayer::Wanted(static_cast<uint32_t>(c.a)); break;
        case Change::Weapon: ScriptedPlayer::Weapon(c.a, static_cast<uint8_t>(c.b)); break;
        // The host records the ammo as it formats its ammo text (the capture hook's part).
        case Change::Ammo:
            AmmoFirst = c.a;
            AmmoSecond = c.b;
            break;
        case Change::PhoneKey: host::At<uint32_t>(host::PhoneKey) = c.a != 0 ? 255 : 0; break;
    }
}

// Overlay state as start-up leaves it, before any worker ran.
void FreshOverlay() {
    MoneyChangeIdle = 1;
    FullHudRequested = 0;
    PhoneVisible = 0;
    AboutSlideVisible = 0;
    AmmoTextVisible = 0;
    MoneyDelta = 0;
    AmmoFirst = 0;
    AmmoSecond = 0;
    LastWeaponType = 0;
    WeaponIconTimer = 0;
    CurrentWantedTexture = 0;
    CurrentRingTexture = 0;
    CurrentWeaponTexture = 0;
    CurrentAboutTexture = 0;
    WeaponIconX = 475.0f;
    WeaponIconY = 405.0f;
    PhoneRise = 165.0f;
    PhoneTextY = 0.0f;
    PhoneThreadHandle = nullptr;
    AboutThreadHandle = nullptr;
    CurrentWeaponType = 0;
    WeaponIconTimeout = 0;
    WeaponFirstPass = 0;
}

// When each about slide comes up after the attach, with a player there from
// the start of the game (the worker looks every 500 ms, then waits 2 s; slides
// of 8, 12, 8 and 8 s, each with a blank second or so after it).
constexpr uint64_t AboutSlideAt[4] = {2500, 11500, 24500, 33500};
// A moment well after the start, so that the about slides are over unless asked for.
constexpr uint64_t QuietMoment = 60000;
// How long a wanted level takes to stop flashing, with the worker's pass that sees it.
constexpr uint64_t WantedSteadyAfter = 6850;

// ---- What the workers leave for the hooks ------------------------------------------

// The overlay state the two hooks draw from, as the workers wrote it.
struct Cell {
    volatile void* at;
    size_t size;
};
const Cell OverlayCells[] = {
    {&FullHudRequested, sizeof FullHudRequested},   {&MoneyChangeIdle, sizeof MoneyChangeIdle},
    {&PhoneVisible, sizeof PhoneVisible},           {&AboutSlideVisible, sizeof AboutSlideVisible},
    {&AmmoTextVisible, sizeof AmmoTextVisible},     {&MoneyDelta, sizeof MoneyDelta},
    {&AmmoFirst, sizeof AmmoFirst},                 {&AmmoSecond, sizeof AmmoSecond},
    {&WeaponIconX, sizeof WeaponIconX},             {&WeaponIconY, sizeof WeaponIconY},
    {&PhoneRise, sizeof PhoneRise},                 {&PhoneTextY, sizeof PhoneTextY},
    {&CurrentWantedTexture, sizeof(uint32_t)},      {&CurrentRingTexture, sizeof(uint32_t)},
    {&CurrentWeaponTexture, sizeof(uint32_t)},      {&CurrentAboutTexture, sizeof(uint32_t)},
};
using Kept = std::vector<uint8_t>;

Kept Keep() {
    Kept kept;
    for (const Cell& c : OverlayCells) {
        const auto* bytes = const_cast<const uint8_t*>(static_cast<volatile uint8_t*>(c.at));
        kept.insert(kept.end(), bytes, bytes + c.size);
    }
    return kept;
}

void Restore(const Kept& kept) {
    size_t at = 0;
    for (const Cell& c : OverlayCells) {
        std::memcpy(const_cast<void*>(c.at), kept.data() + at, c.size);
        at += c.size;
    }
}

// Every handle the loaded tables hold, in a fixed order: a reload gives each
// texture a new handle, which the overlay finds again at the same place.
std::vector<uint32_t> TableHandles() {
    std::vector<uint32_t> handles;
    for (uint32_t h : WantedTextures) handles.push_back(h);
    for (uint32_t h : AboutTextures) handles.push_back(h);
    for (uint32_t h : {RingTexture, RingHitTexture, PhoneTexture, DummyTexture}) handles.push_back(h);
    for (uint32_t* block : {HealthRingSprites, ArmourRingSprites, WeaponIconSprites}) {
        for (size_t i = 0; i < SpriteBlockBytes / 4; ++i) handles.push_back(block != nullptr ? block[i] : 0);
    }
    return handles;
}

void Translate(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
    for (volatile uint32_t* cell : {&CurrentWantedTexture, &CurrentRingTexture, &CurrentWeaponTexture,
                                    &CurrentAboutTexture}) {
        if (*cell == 0) continue;
        const auto found = std::find(before.begin(), before.end(), *cell);
        *cell = found != before.end() ? after[found - before.begin()] : 0;
    }
}

// The moments the HUD's places are measured at (see HudPlaces).
Kept AllTogether, MoneyChange;

// What the plug-in's two hooks draw from the overlay state as it is, on a screen of width x height.
// The page's own drawing is not one of the game's frames (a session's frame
// lines are): the hooks' first entries, which wake the log's thread and its
// watcher, are left as they were.
sim::DrawRecord Drawn(int width, int height, bool status, bool ammoText, bool gameFrame = false) {
    sim::HostSet<int32_t>(host::ScreenWidth, width);
    sim::HostSet<int32_t>(host::ScreenHeight, height);
    sim::ClearRecorded();
    uint32_t frame[4] = {};  // the host's frame the ammo text hook writes into
    const uint8_t entered[2] = {HookEntered[StatusDrawMark], HookEntered[AmmoTextMark]};
    const HANDLE wake = LogWake;
    if (!gameFrame) LogWake = nullptr;
    {
        // The hooks run on the game's drawing thread, at its precision.
        const sim::DrawThreadPrecision precision;
        if (status) StatusDrawWork();
        if (ammoText) AmmoTextWork(frame);
    }
    LogWake = wake;
    if (!gameFrame) HookEntered[StatusDrawMark] = entered[0], HookEntered[AmmoTextMark] = entered[1];
    return sim::Recorded();
}

// Where the host's radar code holds the ring quarters' textures: health first,
// health second, armour first, armour second.
constexpr uint32_t RingQuarterSites[4] = {host::HealthQuarterFirst, host::HealthQuarterSecond, host::ArmourQuarterFirst,
                                          host::ArmourQuarterSecond};

// Counts the loads of the textures: a part without its picture is not drawn.
unsigned TextureLoads = 0;

}  // namespace

void Start(const std::string& fontFile) {
    Font = fontFile;
    sim::LayHostDefaults();
    LoadPluginTextures();
    // Everything that shows together: the wanted panel, a gun's icon with its
    // ammo, the phone up with its clock. Not the about slides: shown once, at
    // the start, they are meant to cover the screen's middle for a while.
    HudState together;
    together.wanted = 3, together.weapon = 31, together.phone = true;
    Show(TimelineOf(together));
    AllTogether = Keep();
    // A money change takes the weapon's corner.
    HudState money;
    money.moneyChange = 1250;
    Show(TimelineOf(money));
    MoneyChange = Keep();
    SetState(Shown);
}

// Whatever the page was doing when it loads a dictionary, the moments shown
// and kept stay as they are: only their handles change.
void ReloadTextures() {
    const std::vector<uint32_t> before = TableHandles();
    // The tables are filled anew; the textures of the load before are not kept.
    sim::ForgetTextures();
    LoadPluginTextures();
    ++TextureLoads;
    const std::vector<uint32_t> after = TableHandles();
    const Kept shown = Keep();
    for (Kept* kept : {&AllTogether, &MoneyChange}) {
        Restore(*kept);
        Translate(before, after);
        *kept = Keep();
    }
    Restore(shown);
    Translate(before, after);
    // A session's ring quarters, as the ring's worker wrote them into the host's code.
    for (uint32_t site : RingQuarterSites) {
        const uint32_t handle = sim::HostGet<uint32_t>(site);
        const auto found = std::find(before.begin(), before.end(), handle);
        if (handle != 0) sim::HostSet<uint32_t>(site, found != before.end() ? after[found - before.begin()] : 0);
    }
    SessionHostChanged();
}

Timeline TimelineOf(const HudState& state) {
    Timeline line;
    const int about = state.about >= 1 && state.about <= 4 ? state.about : 0;
    // Well into the slide: every change below has had its time by then.
    const uint64_t t = about != 0 ? AboutSlideAt[about - 1] + 6200 : QuietMoment;
    line.momentMs = t;
    auto at = [&](uint64_t before, Change::Kind kind, int32_t a, int32_t b = 0) {
        line.changes.push_back({t - std::min(before, t - ScriptStartMs), kind, a, b});
    };
    at(t, Change::Ammo, state.ammoFirst, state.ammoSecond);
    // A player holds fists from the start: taking them in hand comes after another weapon.
    if (state.weapon == 0) at(t, Change::Weapon, 22);
    // The wanted panel: long after a change it is steady; 1350 ms after one it
    // blinks, in its second half second with the stars (after 500 ms of them and
    // 500 ms of none), whichever of the worker's 200 ms passes saw the change.
    if (state.wanted != 0) at(state.wantedBlink ? 1350 : WantedSteadyAfter, Change::Wanted, state.wanted);
    // The phone: the key held for a tenth of a second, 1.3 s ago.
    if (state.phone) at(1300, Change::PhoneKey, 1), at(1200, Change::PhoneKey, 0);
    if (state.moneyChange != 0) at(400, Change::Money, state.moneyChange);
    // The weapon icon: after a money change it keeps out of the way.
    if (state.weapon >= 0) at(300, Change::Weapon, state.weapon);
    // The black ring's flash when health just dropped.
    if (state.hit) at(300, Change::Health, 45);
    std::stable_sort(line.changes.begin(), line.changes.end(),
                     [](const Change& a, const Change& b) { return a.atMs < b.atMs; });
    return line;
}

void Show(const Timeline& timeline) {
    if (SessionShown()) {
        // What a session's script changed in the host's code and its HUD switch.
        editor::LayHostAgain();
        sim::HostSet<uint8_t>(0xB7356F, 0);
        LeaveSession();
    }
    clock::Reset();
    FreshOverlay();
    HostBeforeGame();
    clock::BeginAttach();
    for (LPTHREAD_START_ROUTINE worker : AttachWorkers) CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    // The host check starts the about slides' worker (the shipped Main.ini asks for them).
    AboutThreadHandle = CreateThread(nullptr, 0, AboutThread, nullptr, 0, nullptr);
    clock::EndAttach();
    // The game's loading screens, then a player in the game; the money display
    // takes the game's loading of the money, which it never shows.
    clock::RunTo(GameStartMs);
    StartFromDefaults();
    for (const Change& c : timeline.changes) {
        if (c.atMs > timeline.momentMs) break;
        clock::RunTo(c.atMs);
        Apply(c);
    }
    clock::RunTo(timeline.momentMs);
}

void AttachForSession(bool builtIn) {
    clock::Reset();
    FreshOverlay();
    HealthSegments = 0.0f;
    ArmourSegments = 0.0f;
    ShutdownFlag = 0;
    for (volatile uint8_t& mark : HookEntered) mark = 0;
    for (volatile uint8_t& mark : ThreadStarted) mark = 0;
    // The host as a fresh start of the game has it: no player (its record all
    // zeros), no key held, the HUD on, the ring's quarters not written yet;
    // before the game loads it, the money of a script of the player's own is
    // not loaded (see session::Read), the built-in session's is 0.
    static const uint8_t Zeros[0x1200] = {};
    sim::HostWrite(ScriptedPlayer::Record, Zeros, sizeof Zeros);
    sim::HostSet<uint32_t>(host::PlayerRecordPointer, 0);
    ScriptedPlayer::Maxima(0, 0);
    ScriptedPlayer::Money(builtIn ? 0 : -1);
    for (uint32_t key : {0xB72EE8u, 0xB72FD8u}) sim::HostSet<uint32_t>(key, 0);
    for (uint32_t key : {0xB7347Au, 0xB73462u, 0xB73466u, 0xB73476u}) sim::HostSet<int16_t>(key, 0);
    sim::HostSet<uint8_t>(0xB7356F, 0);
    for (uint32_t site : RingQuarterSites) sim::HostSet<uint32_t>(site, 0);
    sim::HostSet<uint16_t>(host::RingQuarterBytes, 0);
    // As the plug-in's attach starts them: the about slides' worker from the
    // host check (the shipped Main.ini asks for them), then the seven workers.
    clock::BeginAttach();
    AboutThreadHandle = CreateThread(nullptr, 0, AboutThread, nullptr, 0, nullptr);
    for (LPTHREAD_START_ROUTINE worker : {RingSegmentThread, MoneyThread, VitalsThread, DamageThread, WantedThread,
                                          WeaponThread, HudStateThread}) {
        CreateThread(nullptr, 0, worker, nullptr, 0, nullptr);
    }
    // Last, the log's thread, whose watcher lets the black ring follow a radar
    // another plug-in scaled, at the game's first frame and again later.
    LogWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CreateThread(nullptr, 0, LogAndWatchThread, nullptr, 0, nullptr);
    clock::EndAttach();
}

void GameFrame() {
    Drawn(sim::HostGet<int32_t>(host::ScreenWidth), sim::HostGet<int32_t>(host::ScreenHeight), true, true, true);
}

void ShownRingQuarters(int health, int armour, uint32_t out[4]) {
    if (!SessionShown()) return RingQuarters(health, armour, out);
    for (int i = 0; i < 4; ++i) out[i] = sim::HostGet<uint32_t>(RingQuarterSites[i]);
}

void SetState(const HudState& state) {
    Shown = state;
    Show(TimelineOf(state));
}

void RingQuarters(int health, int armour, uint32_t out[4]) {
    const RingSlots h = HealthRingSlots(health), a = ArmourRingSlots(armour);
    uint32_t* healthBlock = HealthRingSprites;
    uint32_t* armourBlock = ArmourRingSprites;
    out[0] = healthBlock ? healthBlock[h.first] : 0;
    out[1] = healthBlock ? healthBlock[h.second] : 0;
    out[2] = armourBlock ? armourBlock[a.first] : 0;
    out[3] = armourBlock ? armourBlock[a.second] : 0;
}

sim::DrawRecord HudRecord(int width, int height) { return Drawn(width, height, true, true); }

const std::string& HudFont() { return Font; }

std::vector<PlacedBox> HudPlaces(int width, int height) {
    // The places change only with the screen, the pictures and the shared
    // factors (a widescreen fix may change them).
    static int placedWidth = 0, placedHeight = 0;
    static unsigned placedLoads = ~0u;
    static uint32_t placedFactors[2] = {};
    static std::vector<PlacedBox> places;
    const uint32_t factors[2] = {sim::HostGet<uint32_t>(host::HorizontalFactor), sim::HostGet<uint32_t>(host::VerticalFactor)};
    if (width == placedWidth && height == placedHeight && TextureLoads == placedLoads && factors[0] == placedFactors[0] &&
        factors[1] == placedFactors[1]) {
        return places;
    }
    placedWidth = width, placedHeight = height, placedLoads = TextureLoads;
    placedFactors[0] = factors[0], placedFactors[1] = factors[1];
    places.clear();
    auto sprites = [&](const sim::DrawRecord& record, uint32_t handle, const char* name) {
        for (const sim::SpriteDraw& s : record.sprites) {
            if (handle != 0 && s.handle == handle) places.push_back({name, s.left, s.top, s.right, s.bottom});
        }
    };
    auto texts = [&](const sim::DrawRecord& record, const char* name) {
        for (const sim::TextDraw& text : record.texts) {
            preview::PixelBox b;
            if (preview::TextBox(text, Font, width, height, b)) places.push_back({name, b.left, b.top, b.right, b.bottom});
        }
    };
    const Kept shown = Keep();
    Restore(AllTogether);
    const sim::DrawRecord status = Drawn(width, height, true, false);
    sprites(status, CurrentWantedTexture, "the wanted stars");
    sprites(status, CurrentWeaponTexture, "the weapon icon");
    texts(Drawn(width, height, false, true), "the ammo");
    sprites(status, PhoneTexture, "the phone");
    texts(status, "the phone");
    Restore(MoneyChange);
    texts(Drawn(width, height, false, true), "the money change");
    Restore(shown);
    return places;
}

std::vector<PlacedBox> BlackRingPlace(int width, int height) {
    std::vector<PlacedBox> out;
    for (const sim::SpriteDraw& s : Drawn(width, height, true, false).sprites) {
        if (s.handle != 0 && s.handle == CurrentRingTexture) out.push_back({"Black ring", s.left, s.top, s.right, s.bottom});
    }
    return out;
}

}  // namespace studio

extern "C" {

// The sprite tables: plain memory, as Windows gives committed pages.
LPVOID WINAPI VirtualAlloc(LPVOID, SIZE_T size, DWORD, DWORD) { return std::calloc(1, size); }

}  // extern "C"
