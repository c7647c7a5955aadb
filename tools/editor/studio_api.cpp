// The page's HUD states and re-skinning: which state the plug-in's workers are
// to show, and the six dictionaries the plug-in loads, opened, changed one
// texture at a time from a PNG and saved with the texture library, by the same
// rules as `veldrane-txd build`. The page's script calls the functions below.
#include <emscripten/emscripten.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor_api.h"
#include "hud_studio.h"
#include "json_text.h"
#include "names.h"
#include "png.h"
#include "textures/textures.h"
#include "txd.h"
#include "weapon_choices.h"

namespace {

std::string DataFolder;  // where the plug-in loads the dictionaries from
// A HUD picture's PNG is far smaller; a bigger file is not one.
constexpr int MaxPngBytes = 16 * 1024 * 1024;

struct OpenDictionary {
    std::vector<uint8_t> original;  // as opened: saved unchanged while nothing was edited
    txd::Dictionary dictionary;     // as the game would decode the current file
    std::vector<uint8_t> current;   // the current file, as the plug-in loads it and Save writes it
    bool edited = false;
};
OpenDictionary Dictionaries[PluginTxdCount];
std::string Reply;
std::string Note;  // what the last replacement taken changed besides the pixels
std::vector<uint8_t> Bytes;

std::string FileName(int index) {
    const std::string path = PluginTxds[index].path;
    return path.substr(path.find_last_of('\\') + 1);
}

bool Valid(int index) { return index >= 0 && index < PluginTxdCount; }

// What a texture is for, as the plug-in uses it; "" for one it never looks up.
std::string Purpose(int dictionary, const std::string& name) {
    for (int n = 0;; ++n) {
        const char* known = DictionaryTextureName(dictionary, n);
        if (known == nullptr) return "";
        if (strcasecmp(known, name.c_str()) != 0) continue;
        const std::string file = FileName(dictionary);
        if (file == "health.txd" || file == "armour.txd") {
            const std::string gauge = file == "health.txd" ? "health" : "armour";
            return n == 0 ? "ring quarter, " + gauge + ": empty"
                          : "ring quarter, " + gauge + ": " + std::to_string(n <= 10 ? n : n - 10) +
                                " twentieths filled in its " + (n <= 10 ? "first" : "second") + " quarter";
        }
        if (file == "wanted.txd") return n == 0 ? "wanted panel: no stars" : "wanted panel: " + std::to_string(n) + " stars";
        if (file == "misc.txd") {
            static const char* const misc[] = {"black ring around the radar", "black ring while the player is hurt",
                                               "phone panel (the clock is printed on it)"};
            return misc[n];
        }
        if (file == "weapon.txd") return n < 43 ? "weapon icon: " + name : "empty icon (no weapon shown)";
        return "about slide " + std::to_string(n + 1);
    }
}

// Puts a dictionary's current bytes where the plug-in loads it from, and has it load them.
bool Install(int index, const std::vector<uint8_t>& bytes, std::string& error) {
    txd::Dictionary decoded;
    if (!txd::Read(bytes.data(), bytes.size(), decoded, error)) return false;
    if (!txd::WriteBytes(DataFolder + "/" + FileName(index), bytes, error)) return false;
    Dictionaries[index].dictionary = std::move(decoded);
    Dictionaries[index].current = bytes;
    return true;
}

// The dictionary a file of this name is: a browser that finds a download's name
// taken adds " (1)" (Chrome, Edge) or "(1)" (Firefox) before the extension.
std::string DictionaryOfDownload(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name[dot - 1] != ')') return name;
    const size_t open = name.rfind('(', dot);
    if (open == std::string::npos || open + 2 >= dot) return name;
    for (size_t i = open + 1; i + 1 < dot; ++i) {
        if (name[i] < '0' || name[i] > '9') return name;
    }
    const size_t stem = open > 0 && name[open - 1] == ' ' ? open - 1 : open;
    return name.substr(0, stem) + name.substr(dot);
}

}  // namespace

// Called by EditorStart before the plug-in loads anything: the shipped dictionaries.
void StudioLoadShipped(const std::string& shippedFolder, const std::string& dataFolder) {
    DataFolder = dataFolder;
    for (int i = 0; i < PluginTxdCount; ++i) {
        std::string error;
        OpenDictionary& d = Dictionaries[i];
        if (!txd::ReadBytes(shippedFolder + "/" + FileName(i), d.original, error)) continue;
        d.edited = false;
        Install(i, d.original, error);
    }
}

extern "C" {

// Which state the HUD shows (see studio::HudState).
EMSCRIPTEN_KEEPALIVE void StudioState(int wanted, int wantedBlink, int weapon, int ammoFirst, int ammoSecond,
                                      int moneyChange, int phone, int about, int hit) {
    studio::HudState s;
    s.wanted = wanted < 0 ? 0 : wanted > 6 ? 6 : wanted;
    s.wantedBlink = wantedBlink != 0;
    s.weapon = weapon;
    s.ammoFirst = ammoFirst;
    s.ammoSecond = ammoSecond;
    s.moneyChange = moneyChange;
    s.phone = phone != 0;
    s.about = about;
    s.hit = hit != 0;
    studio::SetState(s);
}

// The weapons to take in hand, as JSON: each type with an icon, its name in the game and its icon's texture.
EMSCRIPTEN_KEEPALIVE const char* StudioWeapons() {
    std::string out = "[";
    for (const studio::WeaponChoice& w : studio::WeaponChoices()) {
        out += out.size() > 1 ? ",{\"type\":" : "{\"type\":";
        out += std::to_string(w.type) + ",\"name\":";
        AppendJsonString(out, w.name);
        out += ",\"icon\":";
        AppendJsonString(out, w.icon);
        out += '}';
    }
    Reply = out + "]";
    return Reply.c_str();
}

// The six dictionaries as JSON: file, edited, and each texture's name, size,
// format and purpose.
EMSCRIPTEN_KEEPALIVE const char* StudioDictionaries() {
    std::string out = "[";
    for (int i = 0; i < PluginTxdCount; ++i) {
        const OpenDictionary& d = Dictionaries[i];
        out += i ? ",{\"file\":" : "{\"file\":";
        AppendJsonString(out, FileName(i));
        out += ",\"edited\":";
        out += d.edited ? "true" : "false";
        // The textures the plug-in looks up that this one lacks, as the preview and the log name them.
        out += ",\"lacks\":[";
        bool firstLack = true;
        for (int n = 0; n < 64; ++n) {
            const char* known = DictionaryTextureName(i, n);
            if (known == nullptr) break;
            if ((DictionaryLacks[i] >> n & 1) == 0) continue;
            if (!firstLack) out += ',';
            firstLack = false;
            AppendJsonString(out, known);
        }
        out += ']';
        out += ",\"textures\":[";
        for (size_t t = 0; t < d.dictionary.textures.size(); ++t) {
            const txd::Texture& texture = d.dictionary.textures[t];
            out += t ? ",{\"name\":" : "{\"name\":";
            AppendJsonString(out, texture.name);
            out += ",\"width\":" + std::to_string(texture.width) + ",\"height\":" + std::to_string(texture.height);
            out += ",\"format\":";
            AppendJsonString(out, txd::FormatName(texture.format));
            out += ",\"purpose\":";
            AppendJsonString(out, Purpose(i, texture.name));
            out += '}';
        }
        out += "]}";
    }
    Reply = out + "]";
    return Reply.c_str();
}

// A texture's pixels (RGBA, rows top to bottom) as the game decodes them; null if there is none.
EMSCRIPTEN_KEEPALIVE const uint8_t* StudioTexturePixels(int dictionary, int texture) {
    if (!Valid(dictionary)) return nullptr;
    const auto& textures = Dictionaries[dictionary].dictionary.textures;
    if (texture < 0 || texture >= static_cast<int>(textures.size())) return nullptr;
    return textures[texture].rgba.data();
}

// Opens a player's dictionary in place of the one of the same file name. ""
// when taken, else the one line that says why not (nothing changes).
EMSCRIPTEN_KEEPALIVE const char* StudioOpenDictionary(const char* name, const uint8_t* bytes, int size) {
    const int index = StudioDictionaryIndex(name);
    const std::string shown = txd::Printable(name);
    if (index < 0) {
        std::string names;
        for (int i = 0; i < PluginTxdCount; ++i) names += (i ? ", " : "") + FileName(i);
        return (Reply = "'" + shown + "' is not one of the plug-in's dictionaries (" + names + ")").c_str();
    }
    std::vector<uint8_t> candidate(bytes, bytes + size);
    std::string error;
    txd::Dictionary check;
    if (!txd::Read(candidate.data(), candidate.size(), check, error)) {
        return (Reply = "'" + shown + "' cannot be used: " + error).c_str();
    }
    const std::vector<uint8_t> before = Dictionaries[index].original;
    if (!Install(index, candidate, error)) {
        Install(index, before, error);
        return (Reply = "'" + shown + "' could not be kept in the page's memory").c_str();
    }
    Dictionaries[index].original = std::move(candidate);
    Dictionaries[index].edited = false;
    studio::ReloadTextures();
    return (Reply = "").c_str();
}

// Takes a PNG file's bytes as the new picture of one texture, as `veldrane-txd
// build` would: unchanged pixels keep the texture's stored bytes, changed ones
// become DXT (DXT1 when opaque). "" when taken, else the one line that says why
// not (nothing changes).
EMSCRIPTEN_KEEPALIVE const char* StudioReplaceTexture(int dictionary, int texture, const char* fileName,
                                                      const uint8_t* bytes, int size) {
    Note.clear();
    if (!Valid(dictionary)) return (Reply = "no such dictionary").c_str();
    OpenDictionary& d = Dictionaries[dictionary];
    if (texture < 0 || texture >= static_cast<int>(d.dictionary.textures.size())) {
        return (Reply = "no such texture").c_str();
    }
    const txd::Texture& old = d.dictionary.textures[texture];
    const std::string shown = "'" + txd::Printable(fileName) + "'";
    const std::string refused = shown + " was not used for " + old.name + ": ";
    if (size > MaxPngBytes) {
        // In tenths rounded up, so that a file over the limit never reads as the limit.
        const long tenths = (static_cast<long>(size) * 10 + 1024 * 1024 - 1) / (1024 * 1024);
        return (Reply = refused + "it is " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
                        " MB, and a texture's PNG may be at most 16 MB").c_str();
    }
    std::string error;
    txd::Texture t;
    if (!txd::DecodePng(std::vector<uint8_t>(bytes, bytes + size), txd::Printable(fileName), t, error, txd::kMaxSide)) {
        return (Reply = error + "; it was not used for " + old.name).c_str();
    }
    t.name = old.name;
    const std::string sizeChange = txd::SizeChange(old, t);
    if (t.width == old.width && t.height == old.height && t.rgba == old.rgba) {
        t.format = old.format;
        t.stored = old.stored;
    } else {
        t.format = txd::CompressedFormatFor(t);
    }
    if (const std::string problem = txd::CheckTexture(t); !problem.empty()) {
        return (Reply = refused + problem).c_str();
    }
    txd::Dictionary changed = d.dictionary;
    changed.textures[texture] = std::move(t);
    std::vector<uint8_t> written;
    if (!txd::Write(changed, written, error)) return (Reply = refused + error).c_str();
    if (!Install(dictionary, written, error)) return (Reply = refused + error).c_str();
    d.edited = true;
    Note = sizeChange;
    studio::ReloadTextures();
    return (Reply = "").c_str();
}

// The dictionary to save: the bytes as opened while nothing was edited, else as the build writes it.
EMSCRIPTEN_KEEPALIVE const uint8_t* StudioSaveDictionary(int dictionary, int* size) {
    *size = 0;
    if (!Valid(dictionary)) return nullptr;
    OpenDictionary& d = Dictionaries[dictionary];
    Bytes = d.edited ? d.current : d.original;
    *size = static_cast<int>(Bytes.size());
    return Bytes.data();
}

// What the last replacement taken changed besides the pixels, in `veldrane-txd
// build`'s words (a new size); "" for nothing.
EMSCRIPTEN_KEEPALIVE const char* StudioReplaceNote() { return Note.c_str(); }

// ---- Undo ----------------------------------------------------------------------------
// A step of undo over the pictures holds a dictionary's file before and after it.

// The dictionary's current file (valid until the next call that changes it).
EMSCRIPTEN_KEEPALIVE const uint8_t* StudioDictionaryBytes(int dictionary, int* size) {
    *size = 0;
    if (!Valid(dictionary)) return nullptr;
    *size = static_cast<int>(Dictionaries[dictionary].current.size());
    return Dictionaries[dictionary].current.data();
}

// Puts back a file the dictionary held before, as opened (`original`) or
// edited; "" when taken, else why not (nothing changes).
EMSCRIPTEN_KEEPALIVE const char* StudioRestoreDictionary(int dictionary, const uint8_t* bytes, int size, int original) {
    if (!Valid(dictionary)) return (Reply = "no such dictionary").c_str();
    OpenDictionary& d = Dictionaries[dictionary];
    const std::vector<uint8_t> file(bytes, bytes + size);
    std::string error;
    if (!Install(dictionary, file, error)) return (Reply = error).c_str();
    if (original) d.original = file;
    d.edited = !original;
    studio::ReloadTextures();
    return (Reply = "").c_str();
}

// Which dictionary a file of this name opens as (-1: none of the plug-in's).
EMSCRIPTEN_KEEPALIVE int StudioDictionaryIndex(const char* name) {
    const std::string dictionary = DictionaryOfDownload(name);
    for (int i = 0; i < PluginTxdCount; ++i) {
        if (strcasecmp(FileName(i).c_str(), dictionary.c_str()) == 0) return i;
    }
    return -1;
}

// The dictionary's file name, for the download.
EMSCRIPTEN_KEEPALIVE const char* StudioDictionaryName(int dictionary) {
    return (Reply = Valid(dictionary) ? FileName(dictionary) : "").c_str();
}

}  // extern "C"
