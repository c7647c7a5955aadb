// The layout editor's WebAssembly side: the plug-in's own reading of Radar.ini
// patches a host image in linear memory, the preview's radar drawing draws it,
// and the preview's warnings judge it. The page's script only handles input,
// the panel and saving; it calls the functions below.
#include <emscripten/emscripten.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "editor_api.h"
#include "core/overlay_state.h"
#include "host/host_addresses.h"
#include "host_radar.h"
#include "hud_studio.h"
#include "json_text.h"
#include "layout_file.h"
#include "patch/ini_values.h"
#include "patch/patch.h"
#include "patch/radar_layout.h"
#include "preview_checks.h"
#include "profile_edit.h"
#include "render.h"
#include "screen_fix.h"
#include "session_play.h"
#include "shipped_pack.h"
#include "sim/host.h"
#include "sim/host_state.h"
#include "txd.h"

namespace {

// The page's own file system; a native build of the same code (the tests')
// puts them under a folder of its own (EditorStartIn).
std::string GameFolder = "/game";
std::string DataFolder = GameFolder + "/Veldrane";
std::string LayoutPath = DataFolder + "/Radar.ini";
std::string ShippedFolder = "/shipped";

std::string Layout;  // the file as opened and edited, byte for byte
std::string Marked;  // the layout as the step of undo being made began (EditorMark)
std::string Reply;   // text handed to the page; valid until the next call
// The numbers of the last EditorState, handed over as doubles: text would say
// "inf" or "nan" for a value the page must still show (x + width of two 3e38s).
std::vector<double> Numbers;
preview::Image Frame;
preview::Image Background;
int HealthCount = 20, ArmourCount = 10;

// ---- The layout's elements and where their values come from -------------------------

// An element the page selects and drags: the keys of its left, top (counting up
// from the screen's bottom), width and height, and the host operand sites the
// plug-in patched for them. The lower-left quarter draws its width from the key
// the file calls its Y-Scale, and its height from its X-Scale.
struct Element {
    const char* name;
    const char* keys[4];
    uint32_t sites[4];  // 0: a value the plug-in keeps itself (the black ring)
    const char* colour;  // key stem of its colour, or null
};
const Element Elements[] = {
    {"Radar map", {"Radar.Main.X", "Radar.Main.Y", "Radar.Main.X-scale", "Radar.Main.Y-scale"},
     {0x5834D4, 0x583500, 0x5834C2, 0x5834F6}, nullptr},
    {"Ring quarter 1 (upper left)",
     {"Radar.Ring.Part1.X", "Radar.Ring.Part1.Y", "Radar.Ring.Part1.X-Scale", "Radar.Ring.Part1.Y-Scale"},
     {0x58A79B, 0x58A7C7, 0x58A7E9, 0x58A801}, nullptr},
    {"Ring quarter 2 (upper right)",
     {"Radar.Ring.Part2.X", "Radar.Ring.Part2.Y", "Radar.Ring.Part2.X-Scale", "Radar.Ring.Part2.Y-Scale"},
     {0x58A836, 0x58A868, 0x58A840, 0x58A8AB}, nullptr},
    {"Ring quarter 3 (lower left)",
     {"Radar.Ring.Part3.X", "Radar.Ring.Part3.Y", "Radar.Ring.Part3.Y-Scale", "Radar.Ring.Part3.X-Scale"},
     {0x58A8E9, 0x58A913, 0x58A943, 0x58A921}, nullptr},
    {"Ring quarter 4 (lower right)",
     {"Radar.Ring.Part4.X", "Radar.Ring.Part4.Y", "Radar.Ring.Part4.X-Scale", "Radar.Ring.Part4.Y-Scale"},
     {0x58A98A, 0x58A9C7, 0x58A99D, 0x58A9D5}, nullptr},
    {"Ring plane", {"Radar.RingPlane.X", "Radar.RingPlane.Y", "Radar.RingPlane.X-scale", "Radar.RingPlane.Y-scale"},
     {0x58A469, 0x58A499, 0x58A449, 0x58A47D}, "Radar.RingPlane.Color"},
    {"Altimeter background",
     {"Radar.ZPosBar.BackTexture.X", "Radar.ZPosBar.BackTexture.Y", "Radar.ZPosBar.BackTexture.X-scale",
      "Radar.ZPosBar.BackTexture.Y-scale"},
     {0x58A5E2, 0x58A60E, 0x58A5F0, 0x58A632}, "Radar.ZPosBar.BackTexture.Color"},
    {"Altimeter bar", {"Radar.ZPosBar.Bar.X", "Radar.ZPosBar.Bar.Y", nullptr, nullptr}, {0x58A6E6, 0x58A71E, 0, 0},
     "Radar.ZPosBar.Bar.Color"},
    {"Black ring",
     {"Radar.MainBlackRing.X", "Radar.MainBlackRing.Y", "Radar.MainBlackRing.X-Scale", "Radar.MainBlackRing.Y-Scale"},
     {0, 0, 0, 0}, nullptr},
};

// The float the host draws with at an operand site: the plug-in's cell, or the
// game's own constant while the site is as the game has it.
float HostValue(uint32_t site) {
    const uint32_t cell = sim::HostGet<uint32_t>(site);
    if (cell >= sim::HostImageStart && cell + 4 <= sim::HostImageEnd) return sim::HostGet<float>(cell);
    return sim::OperandFloat(site);
}

float ElementValue(const Element& e, int i) {
    if (e.keys[i] == nullptr) return 0.0f;
    if (e.sites[i] != 0) return HostValue(e.sites[i]);
    const volatile float* ring[] = {&BlackRingX, &BlackRingY, &BlackRingWidth, &BlackRingHeight};
    return *ring[i];
}

// The byte the host draws a colour part with: the plug-in's, or the game's own
// while the key is missing, unreadable or out of range.
int ColourPartInUse(const std::string& key) {
    for (const LayoutRow& row : RadarLayout) {
        if (row.kind == LayoutKind::ByteKey && strcasecmp(row.key, key.c_str()) == 0) {
            return sim::HostGet<uint8_t>(row.site);
        }
    }
    return -1;
}

// ---- The screen the player has: what the plug-in read, and what the player sees --------------

// The operands each element's code loads its factors across and up and down
// through, which a widescreen fix may point elsewhere; 0: the shared factors
// (the black ring is the plug-in's own sprite).
constexpr uint32_t FactorSites[][2] = {
    {0x5834BC, 0x5834EE}, {0x58A793, 0x58A7BB}, {0x58A793, 0x58A7BB}, {0x58A793, 0x58A7BB}, {0x58A793, 0x58A7BB},
    {0x58A443, 0x58A475}, {0x58A5DA, 0x58A602}, {0x58A6E0, 0x58A706}, {0, 0},
};
static_assert(std::size(FactorSites) == std::size(Elements));

// The values the plug-in read from the layout, before a widescreen fix scaled
// any of them: what the page shows, edits and saves.
float PluginRead[std::size(Elements)][4] = {};

void KeepPluginValues() {
    for (size_t i = 0; i < std::size(Elements); ++i) {
        for (int k = 0; k < 4; ++k) PluginRead[i][k] = ElementValue(Elements[i], k);
    }
}

float FactorThrough(uint32_t site, bool across) {
    if (site == 0) return sim::HostGet<float>(across ? host::HorizontalFactor : host::VerticalFactor);
    float value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<uintptr_t>(sim::HostGet<uint32_t>(site))), 4);
    return value;
}

// Where an element lands from four values (left, top, width, height in layout
// units): left, top, right, bottom, y up from the screen's bottom. The plug-in
// draws the black ring from its corner less a margin, its size scaled.
void Landing(const Element& e, const float values[4], double out[4]) {
    const bool ring = e.sites[0] == 0;
    const double size = ring ? sim::HostGet<float>(host::SpriteSizeFactor) : 1.0;
    const double margin = ring ? sim::HostGet<float>(host::SpriteMargin) : 0.0;
    const double w = e.keys[2] ? values[2] * size : 3.0, h = e.keys[3] ? values[3] * size : 3.0;
    out[0] = values[0] - margin, out[1] = values[1] + margin, out[2] = values[0] + w, out[3] = values[1] - h;
}

// What the player sees of element `index`, as 8 numbers: its box on the screen
// in the units of the game as it is (640 x 448 over the whole screen), then how
// many of those a unit of its left, top, width and height moves.
void AppendSeen(size_t index, std::vector<double>& out) {
    const Element& e = Elements[index];
    float now[4];
    for (int k = 0; k < 4; ++k) now[k] = ElementValue(e, k);
    double seen[4], read[4];
    Landing(e, now, seen);
    Landing(e, PluginRead[index], read);
    const double kx = 640.0 * FactorThrough(FactorSites[index][0], true);
    const double ky = 448.0 * FactorThrough(FactorSites[index][1], false);
    for (int k = 0; k < 4; ++k) seen[k] *= k % 2 ? ky : kx;
    // A fix may scale a value itself (the new one: the map's size), or the
    // watcher map the black ring by the radar's scale: seen against read.
    auto per = [](double seenSpan, double readSpan, double otherwise) {
        const double k = seenSpan / readSpan;
        return readSpan != 0.0 && k - k == 0.0 ? k : otherwise;
    };
    const bool ring = e.sites[0] == 0;
    const double moveX = ring ? per(seen[2] - seen[0], read[2] - read[0], kx) : kx;
    const double moveY = ring ? per(seen[1] - seen[3], read[1] - read[3], ky) : ky;
    const double sizeX = e.keys[2] ? per(seen[2] - seen[0], read[2] - read[0], kx) : kx;
    const double sizeY = e.keys[3] ? per(seen[1] - seen[3], read[1] - read[3], ky) : ky;
    for (double v : {seen[0], seen[1], seen[2], seen[3], moveX, moveY, sizeX, sizeY}) out.push_back(v);
}

// Start-up as far as the layout goes: a fresh host image, the log off, the
// separator start-up sets, then the plug-in's own reading of the file.
void ApplyLayout() {
    sim::MapHostImage();
    sim::LayHostCode();
    LogEnabled = 0;
    LogLength = 0;
    FloatSlotCounter = 0;
    DecimalSeparator = ',';
    LoadRadarLayout();
    KeepPluginValues();
    // The widescreen fix takes its factors from the screen's shape as the host holds it.
    if (Background.width > 0 && Background.height > 0) {
        sim::HostSet<int32_t>(host::ScreenWidth, Background.width);
        sim::HostSet<int32_t>(host::ScreenHeight, Background.height);
    }
    editor::ApplyScreenFix();
    studio::SessionHostChanged();
}

bool WriteLayout() {
    std::ofstream out(LayoutPath, std::ios::binary | std::ios::trunc);
    const bool written = static_cast<bool>(out.write(Layout.data(), static_cast<std::streamsize>(Layout.size())));
    sim::ForgetProfileFiles();
    return written;
}

// The radar's parts as the game and the plug-in draw them, against the places
// of the plug-in's own HUD, on the page's screen.
std::vector<studio::Overlap> HudOverlaps() {
    const int width = Background.width, height = Background.height;
    if (width <= 0 || height <= 0) return {};
    session::Moment moment{};
    studio::ShownRingQuarters(HealthCount, ArmourCount, moment.ringQuarters);
    std::vector<const char*> parts;
    const sim::DrawRecord record = preview::HostRadar(moment, width, height, true, preview::PreviewAltitude, &parts);
    std::vector<studio::PlacedBox> radar;
    for (size_t i = 0; i < record.sprites.size() && i < parts.size(); ++i) {
        const sim::SpriteDraw& s = record.sprites[i];
        radar.push_back({parts[i], s.left, s.top, s.right, s.bottom});
    }
    for (const studio::PlacedBox& ring : studio::BlackRingPlace(width, height)) radar.push_back(ring);
    return studio::Overlaps(radar, studio::HudPlaces(width, height));
}

// Where the HUD lies over the radar, as ',"overlaps":[...]': each overlap's
// radar part, HUD part, the box they share and the HUD part's places, in layout
// units as the elements' boxes (left, top, right, bottom; y up from the bottom).
void AppendOverlaps(std::string& out, const std::vector<studio::Overlap>& overlaps) {
    const int width = Background.width, height = Background.height;
    auto box = [&](float left, float top, float right, float bottom) {
        std::string b = "[";
        for (double v : {left * 640.0 / width, (height - top) * 448.0 / height, right * 640.0 / width,
                         (height - bottom) * 448.0 / height}) {
            b += (b.size() > 1 ? "," : "") + std::to_string(v);
        }
        return b + "]";
    };
    out += ",\"overlaps\":[";
    const std::vector<studio::PlacedBox> places = overlaps.empty() ? std::vector<studio::PlacedBox>{}
                                                                     : studio::HudPlaces(width, height);
    for (size_t i = 0; i < overlaps.size(); ++i) {
        const studio::Overlap& o = overlaps[i];
        out += i ? ",{\"radar\":" : "{\"radar\":";
        AppendJsonString(out, o.radarPart);
        out += ",\"hud\":";
        AppendJsonString(out, o.hudPart);
        out += ",\"shared\":" + box(o.left, o.top, o.right, o.bottom) + ",\"places\":[";
        bool firstPlace = true;
        for (const studio::PlacedBox& p : places) {
            if (p.name != o.hudPart) continue;
            out += (firstPlace ? "" : ",") + box(p.left, p.top, p.right, p.bottom);
            firstPlace = false;
        }
        out += "]}";
    }
    out += ']';
}

void AppendWarning(std::string& out, const preview::LayoutWarning& warning) {
    out += out.back() == '[' ? "{\"key\":" : ",{\"key\":";
    AppendJsonString(out, warning.key);
    out += ",\"text\":";
    AppendJsonAnsiString(out, warning.text);
    out += '}';
}

// ---- Drawing the screen -------------------------------------------------------------

// The whole screen as last drawn, and what it was drawn from: a frame of the
// playing HUD changes a few small places or none, and only they are drawn
// again (a part is drawn as the whole screen's drawing would draw it).
preview::Image Screen;
// One thing drawn, in the order the screen is drawn, and the pixels it may touch.
struct Painted {
    bool text = false;
    sim::SpriteDraw sprite{};
    const sim::TexturePixels* pixels = nullptr;  // what the sprite's handle showed
    sim::TextDraw print{};
    int left = 0, top = 0, right = 0, bottom = 0;
};
std::vector<Painted> ScreenDrawn;
bool ScreenWhole = false;  // false: the screen is drawn again whole, as after a new background
int Changed[4] = {};       // the last EditorDraw's part that changed: x, y, width, height

bool Same(const Painted& a, const Painted& b) {
    if (a.text != b.text) return false;
    if (!a.text) return a.pixels == b.pixels && std::memcmp(&a.sprite, &b.sprite, sizeof a.sprite) == 0;
    return std::memcmp(&a.print.x, &b.print.x, sizeof a.print.x) == 0 &&
           std::memcmp(&a.print.y, &b.print.y, sizeof a.print.y) == 0 && a.print.text == b.print.text &&
           std::memcmp(&a.print.font, &b.print.font, sizeof a.print.font) == 0;
}

// The pixels an item may touch, a pixel wider each way; the whole screen when not known.
void Reach(Painted& p, int width, int height) {
    double left = 0, top = 0, right = width, bottom = height;
    if (p.text) {
        preview::PixelBox box;
        if (preview::TextBox(p.print, studio::HudFont(), width, height, box)) {
            left = box.left, top = box.top, right = box.right, bottom = box.bottom;
        }
    } else {
        const sim::SpriteDraw& s = p.sprite;
        left = std::min(s.left, s.right), right = std::max(s.left, s.right);
        top = std::min(s.top, s.bottom), bottom = std::max(s.top, s.bottom);
    }
    auto clamp = [](double v, int limit) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(v, 0.0, static_cast<double>(limit))) : -1;
    };
    p.left = clamp(std::floor(left) - 1, width), p.right = clamp(std::ceil(right) + 1, width);
    p.top = clamp(std::floor(top) - 1, height), p.bottom = clamp(std::ceil(bottom) + 1, height);
    if (p.left < 0 || p.right < 0 || p.top < 0 || p.bottom < 0) p.left = 0, p.top = 0, p.right = width, p.bottom = height;
}

// What the screen is drawn from now: the game's radar, then the plug-in's HUD
// over it, each in the order preview::DrawRecord draws a record.
std::vector<Painted> ToPaint(const sim::DrawRecord& radar, const sim::DrawRecord& hud, int width, int height) {
    std::vector<Painted> out;
    auto sprite = [&](const sim::SpriteDraw& s, const sim::TexturePixels* pixels) {
        Painted p;
        p.sprite = s, p.pixels = pixels;
        Reach(p, width, height);
        out.push_back(p);
    };
    auto print = [&](const sim::TextDraw& t) {
        Painted p;
        p.text = true, p.print = t;
        Reach(p, width, height);
        out.push_back(p);
    };
    for (const sim::SpriteDraw& s : radar.sprites) sprite(s, preview::HostRadarPixels(s.handle));
    size_t sprites = 0, texts = 0;
    for (const sim::HostCall& call : hud.calls) {
        if (call.routine == "DrawSprite" && sprites < hud.sprites.size()) {
            sprite(hud.sprites[sprites], sim::TextureForHandle(hud.sprites[sprites].handle));
            ++sprites;
        } else if (call.routine == "PrintString" && texts < hud.texts.size()) {
            print(hud.texts[texts++]);
        }
    }
    for (; sprites < hud.sprites.size(); ++sprites) sprite(hud.sprites[sprites], sim::TextureForHandle(hud.sprites[sprites].handle));
    for (; texts < hud.texts.size(); ++texts) print(hud.texts[texts]);
    return out;
}

// Where the two lists draw differently: a pixel outside every item that differs
// in its place in the order is covered by the same items in the same order.
void Differ(const std::vector<Painted>& before, const std::vector<Painted>& now, int box[4]) {
    box[0] = box[1] = 1 << 30, box[2] = box[3] = -1;
    auto add = [&](const Painted& p) {
        if (p.right <= p.left || p.bottom <= p.top) return;
        box[0] = std::min(box[0], p.left), box[1] = std::min(box[1], p.top);
        box[2] = std::max(box[2], p.right), box[3] = std::max(box[3], p.bottom);
    };
    for (size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
        if (i < before.size() && i < now.size() && Same(before[i], now[i])) continue;
        if (i < before.size()) add(before[i]);
        if (i < now.size()) add(now[i]);
    }
    if (box[2] < 0) box[0] = box[1] = box[2] = box[3] = 0;
}

// Draws the screen again where it may have changed, or only in `part` (x, y,
// width, height) when given; Changed gets the part drawn.
void DrawScreen(const int* part) {
    const int width = Background.width, height = Background.height;
    session::Moment moment{};
    studio::ShownRingQuarters(HealthCount, ArmourCount, moment.ringQuarters);
    const sim::DrawRecord radar = preview::HostRadar(moment, width, height);
    const sim::DrawRecord hud = studio::HudRecord(width, height);
    std::vector<Painted> now = ToPaint(radar, hud, width, height);
    int box[4] = {0, 0, width, height};
    if (part != nullptr) {
        box[0] = std::clamp(part[0], 0, width), box[1] = std::clamp(part[1], 0, height);
        box[2] = std::clamp(part[0] + std::max(part[2], 0), box[0], width);
        box[3] = std::clamp(part[1] + std::max(part[3], 0), box[1], height);
    } else if (ScreenWhole && Screen.width == width && Screen.height == height) {
        Differ(ScreenDrawn, now, box);
    }
    if (Screen.width != width || Screen.height != height) {
        Screen.width = width, Screen.height = height;
        Screen.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
    }
    for (int row = box[1]; row < box[3]; ++row) {
        const size_t at = (static_cast<size_t>(row) * width + box[0]) * 4;
        std::memcpy(&Screen.rgba[at], &Background.rgba[at], static_cast<size_t>(box[2] - box[0]) * 4);
    }
    Screen.clipLeft = box[0], Screen.clipTop = box[1], Screen.clipRight = box[2], Screen.clipBottom = box[3];
    if (box[2] > box[0] && box[3] > box[1]) {
        // The preview's own stand-ins for the game's radar pictures, then the ring
        // quarters, then what the plug-in itself draws over them.
        preview::DrawRecord(Screen, radar, "", preview::HostRadarPixels);
        preview::DrawRecord(Screen, hud, studio::HudFont());
    }
    Screen.clipLeft = Screen.clipTop = 0, Screen.clipRight = width, Screen.clipBottom = height;
    ScreenDrawn = std::move(now);
    // Past a part drawn alone, the rest of the screen may be as it was before.
    ScreenWhole = part == nullptr;
    Changed[0] = box[0], Changed[1] = box[1], Changed[2] = box[2] - box[0], Changed[3] = box[3] - box[1];
}

// A session shown is played again to its moment on the host laid anew.
void ShowSessionAgain() {
    if (studio::SessionShown()) studio::PlayTo(studio::PlayNow());
}

}  // namespace

namespace editor {
void LayHostAgain() { ApplyLayout(); }
}  // namespace editor

extern "C" {

void EditorStartIn(const char* root, const char* shippedFolder) {
    GameFolder = std::string(root) + "/game";
    DataFolder = GameFolder + "/Veldrane";
    LayoutPath = DataFolder + "/Radar.ini";
    ShippedFolder = shippedFolder;
    mkdir(GameFolder.c_str(), 0755);
    mkdir(DataFolder.c_str(), 0755);
    sim::SetGameFolder(GameFolder);
    // Every edit reads each key again; a 1 MB file is then read once, not once a key.
    sim::KeepProfileFiles(true);
    StudioLoadShipped(ShippedFolder, DataFolder);
    studio::Start(ShippedFolder + "/DejaVuSans-Bold.ttf");
}

EMSCRIPTEN_KEEPALIVE void EditorStart() {
    mkdir("/shipped", 0755);
    std::string error;
    if (!editor::UnpackShipped("/shipped.tar.gz", "/shipped", error)) std::fprintf(stderr, "%s\n", error.c_str());
    std::remove("/shipped.tar.gz");
    EditorStartIn("", "/shipped");
}

// The shipped layout, built in.
EMSCRIPTEN_KEEPALIVE const char* EditorShippedLayout(int* size) {
    std::vector<uint8_t> bytes;
    std::string error;
    txd::ReadBytes(ShippedFolder + "/Radar.ini", bytes, error);
    Reply.assign(bytes.begin(), bytes.end());
    *size = static_cast<int>(Reply.size());
    return Reply.data();
}

// Opens a file's bytes as the layout. "" when it was taken, else the one line
// that says why not (the layout open before stays).
EMSCRIPTEN_KEEPALIVE const char* EditorOpen(const char* bytes, int size) {
    const std::string candidate(bytes, static_cast<size_t>(size));
    Reply = editor::CheckLayoutFile(candidate);
    if (!Reply.empty()) return Reply.c_str();
    const std::string before = Layout;
    Layout = candidate;
    if (!WriteLayout()) {
        Layout = before;
        WriteLayout();
        return (Reply = "the layout could not be kept in the page's memory").c_str();
    }
    ApplyLayout();
    return Reply.c_str();
}

EMSCRIPTEN_KEEPALIVE void EditorApply() {
    WriteLayout();
    ApplyLayout();
    ShowSessionAgain();
}

// The layout's bytes now.
EMSCRIPTEN_KEEPALIVE const char* EditorBytes(int* size) {
    *size = static_cast<int>(Layout.size());
    return Layout.data();
}

// Sets one key's text in [MAIN], changing no other byte; the last of a group
// of changes (apply) has the plug-in read the layout again.
EMSCRIPTEN_KEEPALIVE void EditorSet(const char* key, const char* value, int apply) {
    Layout = editor::SetProfileValue(Layout, "MAIN", key, value);
    if (!apply) return;
    WriteLayout();
    ApplyLayout();
    ShowSessionAgain();
}

// The gauge's counts, in twentieths.
EMSCRIPTEN_KEEPALIVE void EditorGauge(int health, int armour) {
    HealthCount = health < 0 ? 0 : health > 20 ? 20 : health;
    ArmourCount = armour < 0 ? 0 : armour > 20 ? 20 : armour;
}

// The background: the preview's own (rgba null) or a picture of width x height.
// A new size with the widescreen fix chosen reads the layout again under it:
// the fix follows the screen, as its own does on a change of resolution.
EMSCRIPTEN_KEEPALIVE void EditorBackground(int width, int height, const uint8_t* rgba) {
    const bool resized = width != Background.width || height != Background.height;
    // The page's canvas is cleared with a new size or picture.
    ScreenWhole = false;
    if (rgba == nullptr) {
        Background = preview::Blank(width, height);
    } else {
        Background.width = width, Background.height = height;
        Background.rgba.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
    }
    if (resized && editor::CurrentScreenFix() != editor::ScreenFix::None) ApplyLayout();
}

// Draws the part [x, x + w) x [y, y + h) of a screen of the background's size:
// the background there and the radar as the game draws it from the layout.
// Returns the RGBA pixels, rows top to bottom. The whole screen is drawn again
// only where it changed since the last whole screen (EditorChanged says where),
// which the page's canvas then still holds: a part drawn, or a new background
// (the canvas cleared), has the next whole screen drawn whole.
EMSCRIPTEN_KEEPALIVE const uint8_t* EditorDraw(int x, int y, int w, int h) {
    const int width = Background.width, height = Background.height;
    if (width <= 0 || height <= 0) {
        Frame.width = w, Frame.height = h;
        Frame.rgba.assign(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0) * 4, 0);
        Changed[0] = Changed[1] = 0, Changed[2] = w, Changed[3] = h;
        return Frame.rgba.data();
    }
    if (x == 0 && y == 0 && w == width && h == height) {
        DrawScreen(nullptr);
        return Screen.rgba.data();
    }
    const int part[4] = {x, y, w, h};
    DrawScreen(part);
    Frame.width = w, Frame.height = h;
    Frame.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int row = 0; row < h; ++row) {
        if (y + row < 0 || y + row >= height) continue;
        const int from = std::max(0, -x), to = std::min(w, width - x);
        if (from >= to) continue;
        std::memcpy(&Frame.rgba[(static_cast<size_t>(row) * w + from) * 4],
                    &Screen.rgba[(static_cast<size_t>(y + row) * width + x + from) * 4],
                    static_cast<size_t>(to - from) * 4);
    }
    Changed[0] = Changed[1] = 0, Changed[2] = w, Changed[3] = h;
    return Frame.rgba.data();
}

// The part of the last EditorDraw's pixels that changed since the screen was
// last drawn: x, y, width, height (width 0: nothing changed).
EMSCRIPTEN_KEEPALIVE const int* EditorChanged() { return Changed; }

// The layout as the plug-in reads it, as JSON: each element's name and keys
// and, when `full`, every key's text in the file and where it came from, and
// the preview's warnings (a drag asks only for the elements). The numbers are
// in EditorNumbers, 21 for each element: the values the plug-in read (layout
// units), where it lands from them (left, top, right, bottom), its size factor,
// its colour's red, green, blue and alpha in use (-1 without a colour), and
// what the player sees (AppendSeen).
EMSCRIPTEN_KEEPALIVE const char* EditorState(int full) {
    std::string out = "{\"elements\":[";
    Numbers.clear();
    bool first = true;
    for (const Element& e : Elements) {
        out += first ? "{" : ",{";
        first = false;
        out += "\"name\":";
        AppendJsonString(out, e.name);
        out += ",\"keys\":[";
        for (int i = 0; i < 4; ++i) {
            if (i) out += ',';
            if (e.keys[i]) AppendJsonString(out, e.keys[i]);
            else out += "null";
        }
        out += "],\"colour\":";
        if (e.colour) AppendJsonString(out, e.colour);
        else out += "null";
        out += '}';
        const size_t index = static_cast<size_t>(&e - Elements);
        for (int i = 0; i < 4; ++i) Numbers.push_back(PluginRead[index][i]);
        // Where it lands, in layout units, in doubles so that a far value stays finite.
        double box[4];
        Landing(e, PluginRead[index], box);
        for (double v : box) Numbers.push_back(v);
        Numbers.push_back(e.sites[0] == 0 ? sim::HostGet<float>(host::SpriteSizeFactor) : 1.0);
        for (const char* part : {".Red", ".Green", ".Blue", ".Alpha"}) {
            Numbers.push_back(e.colour ? ColourPartInUse(std::string(e.colour) + part) : -1);
        }
        AppendSeen(index, Numbers);
    }
    out += "]";
    if (!full) {
        AppendOverlaps(out, HudOverlaps());
        return (Reply = out + "}").c_str();
    }
    out += ",\"values\":{";
    first = true;
    OpenCurrentIni("Veldrane\\Radar.ini");
    for (const preview::LayoutKey& layoutKey : preview::LayoutKeys()) {
        const std::string& key = layoutKey.name;
        float number = 0.0f;
        const IniSource source = ReadIniFloat(key.c_str(), &number);
        out += first ? "" : ",";
        first = false;
        AppendJsonString(out, key);
        out += ":{\"text\":";
        AppendJsonAnsiString(out, IniText());
        static const char* const sources[] = {"file", "missing", "empty", "unreadable"};
        out += ",\"source\":\"";
        out += sources[static_cast<int>(source)];
        out += "\"}";
    }
    CloseCurrentIni();
    // A file of junk keys has a warning for each: the page lists the first
    // ones, and every later one about a key the plug-in reads (a few a key).
    constexpr size_t Listed = 200, PerKey = 5;
    std::vector<preview::LayoutWarning> warnings = preview::LayoutWarningsByKey(DataFolder);
    const std::vector<studio::Overlap> overlaps = HudOverlaps();
    // First, as a player who moved the radar there looks for them; each under its element.
    std::vector<preview::LayoutWarning> hidden;
    for (const studio::OverlapLine& line : studio::OverlapLines(overlaps)) {
        for (const Element& e : Elements) {
            if (line.radarPart == e.name) hidden.push_back({e.keys[0], line.text});
        }
    }
    warnings.insert(warnings.begin(), hidden.begin(), hidden.end());
    out += "},\"warningCount\":" + std::to_string(warnings.size()) + ",\"warnings\":[";
    std::map<std::string, size_t> perKey;
    for (size_t i = 0; i < warnings.size(); ++i) {
        if (i < Listed) {
            AppendWarning(out, warnings[i]);
        } else if (preview::FindLayoutKey(warnings[i].key) != nullptr && perKey[warnings[i].key]++ < PerKey) {
            AppendWarning(out, warnings[i]);
        }
    }
    out += ']';
    AppendOverlaps(out, overlaps);
    Reply = out + '}';
    return Reply.c_str();
}

// The game as it is (0), or beside the widescreen fix's old (1) or new (2)
// version; the layout is read again into a fresh host image under it.
EMSCRIPTEN_KEEPALIVE void EditorScreenFix(int fix) {
    editor::SetScreenFix(fix == 1 ? editor::ScreenFix::Old : fix == 2 ? editor::ScreenFix::New : editor::ScreenFix::None);
    ApplyLayout();
}

// The numbers of the last EditorState.
EMSCRIPTEN_KEEPALIVE const double* EditorNumbers() { return Numbers.data(); }

// ---- Undo's differences ---------------------------------------------------------------
// A step of undo keeps only the bytes an edit changed, never a copy of the file:
// the page marks the layout as a step begins and asks what changed when it ends.

EMSCRIPTEN_KEEPALIVE void EditorMark() { Marked = Layout; }

// Back to the layout as marked (a drag starts each frame from it); EditorApply reads it.
EMSCRIPTEN_KEEPALIVE void EditorRevert() { Layout = Marked; }

// What changed since the mark, as one span: out[0] where it begins, out[1] its
// length as marked and out[2] its length now, out[3] and out[4] the addresses of
// those bytes (valid until the next call that changes the layout or the mark).
EMSCRIPTEN_KEEPALIVE void EditorChange(int* out) {
    const size_t shorter = std::min(Marked.size(), Layout.size());
    size_t head = 0;
    while (head < shorter && Marked[head] == Layout[head]) ++head;
    size_t tail = 0;
    while (tail < shorter - head && Marked[Marked.size() - 1 - tail] == Layout[Layout.size() - 1 - tail]) ++tail;
    out[0] = static_cast<int>(head);
    out[1] = static_cast<int>(Marked.size() - head - tail);
    out[2] = static_cast<int>(Layout.size() - head - tail);
    out[3] = static_cast<int>(reinterpret_cast<uintptr_t>(Marked.data() + head));
    out[4] = static_cast<int>(reinterpret_cast<uintptr_t>(Layout.data() + head));
}

// Replaces `length` bytes at `at` by `size` bytes (undo and redo put a step's
// span back); 0 when the span is not in the layout. EditorApply reads the result.
EMSCRIPTEN_KEEPALIVE int EditorSplice(int at, int length, const char* bytes, int size) {
    if (at < 0 || length < 0 || size < 0 || static_cast<size_t>(at) + length > Layout.size()) return 0;
    Layout.replace(static_cast<size_t>(at), static_cast<size_t>(length), bytes, static_cast<size_t>(size));
    return 1;
}

// 1 when the plug-in reads `text` as a number: the page writes no other.
EMSCRIPTEN_KEEPALIVE int EditorNumberReads(const char* text) {
    float value = 0.0f;
    return ParseIniFloat(text, &value) ? 1 : 0;
}

}  // extern "C"
