// The whole HUD in the page. The plug-in's texture loading fills its handle
// tables through the simulated host's texture store; its workers run one at a
// time on the page's own clock, from a fresh start to the moment the chosen
// state shows; its two draw hooks then draw from the overlay state they left,
// through the simulated host's routines, and the preview's renderer paints it.
//
// There are no threads in the page. A worker runs until its next Sleep would
// wake it after the moment drawn; that Sleep does not return (longjmp), as a
// thread asleep across a frame is not seen by it. Workers share nothing but
// the overlay state, so running them one after another from the same start
// gives what they show together, as long as the states they wait for are
// steady: each is given its change a little before the moment drawn.
#include "hud_studio.h"

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "sim/host.h"
#include "sim/host_state.h"
#include "textures/textures.h"
#include "workers/ring_slots.h"
#include "workers/workers.h"

extern "C" void StatusDrawWork();
extern "C" void AmmoTextWork(uint32_t* frame);

namespace studio {
namespace {

using sim::ScriptedPlayer;

std::string Font;
HudState Shown;

// ---- The page's clock ------------------------------------------------------------

struct Event {
    uint64_t at;
    void (*apply)(int32_t);
    int32_t value;
};

std::jmp_buf Asleep;
uint64_t Now = 0, Moment = 0;
std::vector<Event> Events;
size_t NextEvent = 0;

void ApplyDue() {
    while (NextEvent < Events.size() && Events[NextEvent].at <= Now) {
        const Event& e = Events[NextEvent++];
        e.apply(e.value);
    }
}

// A moment well after the start, so that the about slides shown at a player's
// first appearance are over unless asked for.
constexpr uint64_t DrawnAt = 60000;
constexpr int32_t LoadedMoney = 1000;

// The host as a player in the game left it, with health and armour steady.
void FreshHost() {
    ScriptedPlayer::Maxima(100, 100);
    ScriptedPlayer::Health(100);
    ScriptedPlayer::Armour(0);
    ScriptedPlayer::Weapon(0, 0);
    ScriptedPlayer::Wanted(0);
    ScriptedPlayer::Money(0);
    ScriptedPlayer::Present(true);
}

void SetWanted(int32_t level) { ScriptedPlayer::Wanted(static_cast<uint32_t>(level)); }
void SetWeapon(int32_t type) { ScriptedPlayer::Weapon(type, 0); }
void SetMoney(int32_t money) { ScriptedPlayer::Money(money); }
void SetHealth(int32_t health) { ScriptedPlayer::Health(static_cast<float>(health)); }

// Runs `worker` from `start` until its next wake-up would come after the moment
// drawn, with `events` (in time order) changing the host on the way.
void RunWorker(LPTHREAD_START_ROUTINE worker, uint64_t start, std::vector<Event> events) {
    FreshHost();
    Events = std::move(events);
    NextEvent = 0;
    Now = start;
    Moment = DrawnAt;
    ApplyDue();
    if (setjmp(Asleep) == 0) worker(nullptr);
}

// Overlay state as start-up leaves it, before any worker ran.
void FreshOverlay() {
    MoneyChangeIdle = 1;
    FullHudRequested = 0;
    PhoneVisible = 0;
    AboutSlideVisible = 0;
    AmmoTextVisible = 0;
    MoneyDelta = 0;
    CurrentWantedTexture = 0;
    CurrentRingTexture = 0;
    CurrentWeaponTexture = 0;
    CurrentAboutTexture = 0;
    WeaponIconX = 475.0f;
    WeaponIconY = 405.0f;
    PhoneRise = 165.0f;
    PhoneTextY = 0.0f;
}

// When each about slide comes up after a player first appears (the worker
// looks every 500 ms, then waits 2 s; slides of 8, 12, 8 and 8 s, each with a
// blank second or so after it).
constexpr uint64_t AboutSlideAt[4] = {2500, 11500, 24500, 33500};

}  // namespace

void Start(const std::string& fontFile) {
    Font = fontFile;
    sim::LayHostDefaults();
    LoadPluginTextures();
}

void ReloadTextures() {
    // The tables are filled anew; the textures of the load before are not kept.
    sim::ForgetTextures();
    LoadPluginTextures();
    SetState(Shown);
}

void SetState(const HudState& state) {
    Shown = state;
    FreshOverlay();
    const uint64_t t = DrawnAt;
    // The black ring, and its flash when health just dropped.
    std::vector<Event> hurt;
    if (state.hit) hurt.push_back({t - 400, SetHealth, 45});
    RunWorker(DamageThread, 0, hurt);
    // The money display; the game loads the player's money first, which it never shows.
    // Both amounts are the host's 32-bit money: a change near the largest starts
    // from a debt of the same size (not from 0, which would be no load at all).
    const int32_t loaded = state.moneyChange > INT32_MAX - LoadedMoney ? -LoadedMoney : LoadedMoney;
    std::vector<Event> money = {{100, SetMoney, loaded}};
    if (state.moneyChange != 0) money.push_back({t - 450, SetMoney, loaded + state.moneyChange});
    RunWorker(MoneyThread, 0, money);
    // The weapon icon: after a money change it keeps out of the way.
    std::vector<Event> weapon;
    if (state.weapon >= 0) weapon.push_back({t - 350, SetWeapon, state.weapon});
    RunWorker(WeaponThread, 0, weapon);
    // The host records the ammo as it formats its ammo text (the capture hook's part).
    AmmoFirst = state.ammoFirst;
    AmmoSecond = state.ammoSecond;
    // The wanted panel: long after a change it is steady; 850 ms after one it is
    // in its first "no stars" half second.
    std::vector<Event> wanted;
    if (state.wanted != 0) wanted.push_back({state.wantedBlink ? t - 850 : t - 6850, SetWanted, state.wanted});
    RunWorker(WantedThread, 0, wanted);
    // The phone: a second after the key, it is up and holding.
    if (state.phone) RunWorker(PhoneThread, t - 1000, {});
    if (state.about >= 1 && state.about <= 4) RunWorker(AboutThread, t - AboutSlideAt[state.about - 1] - 1000, {});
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

void DrawHud(preview::Image& image, int x, int y, int width, int height) {
    sim::HostSet<int32_t>(host::ScreenWidth, width);
    sim::HostSet<int32_t>(host::ScreenHeight, height);
    sim::ClearRecorded();
    uint32_t frame[4] = {};  // the host's frame the ammo text hook writes into
    {
        // The hooks run on the game's drawing thread, at its precision.
        const sim::DrawThreadPrecision precision;
        StatusDrawWork();
        AmmoTextWork(frame);
    }
    sim::DrawRecord record = sim::Recorded();
    for (sim::SpriteDraw& s : record.sprites) s.left -= x, s.right -= x, s.top -= y, s.bottom -= y;
    for (sim::TextDraw& text : record.texts) text.x -= x, text.y -= y;
    preview::DrawRecord(image, record, Font);
}

}  // namespace studio

extern "C" {

// The page's clock (see above). A worker's wake-up after the moment drawn ends its run.
void WINAPI Sleep(DWORD milliseconds) {
    if (studio::Now + milliseconds > studio::Moment) std::longjmp(studio::Asleep, 1);
    studio::Now += milliseconds;
    studio::ApplyDue();
}

// Only the key watcher starts a thread (the phone's), and it does not run in the page.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD id) {
    if (id != nullptr) *id = 0;
    return nullptr;
}

// The sprite tables: plain memory, as Windows gives committed pages.
LPVOID WINAPI VirtualAlloc(LPVOID, SIZE_T size, DWORD, DWORD) { return std::calloc(1, size); }

}  // extern "C"
