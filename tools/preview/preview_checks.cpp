#include "preview_checks.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "patch/ini_values.h"
#include "patch/radar_layout.h"
#include "session.h"
#include "textures/textures.h"
#include "txd.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Paths and values as given, with control characters escaped; long ones cut.
std::string Quoted(const std::string& text) { return "'" + session::Printable(text, 300) + "'"; }

std::string Reason(const std::error_code& error) { return error.message(); }

// The entry of `folder` named `name` without regard to case, as Windows finds
// files; "" if none.
std::string FindEntry(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string found = entry->path().filename().string();
        if (strcasecmp(found.c_str(), name.c_str()) == 0) return entry->path().string();
    }
    return "";
}

// "Veldrane\\health.txd" -> "health.txd"
std::string FileName(const char* pluginPath) {
    const std::string path(pluginPath);
    return path.substr(path.rfind('\\') + 1);
}

std::string Trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return s.substr(begin, s.find_last_not_of(" \t") + 1 - begin);
}

struct LayoutKey {
    std::string name;
    bool byte;  // a colour byte, else a float
};

// The keys the plug-in reads from Radar.ini: the two that move the whole radar,
// its layout table, then the black ring it reads after the table.
std::vector<LayoutKey> LayoutKeys() {
    std::vector<LayoutKey> keys = {{"Radar.Move.X", false}, {"Radar.Move.Y", false}};
    for (const LayoutRow& row : RadarLayout) {
        if (row.kind == LayoutKind::FloatKey || row.kind == LayoutKind::ByteKey) {
            keys.push_back({row.key, row.kind == LayoutKind::ByteKey});
        }
    }
    for (const char* key : {"Radar.MainBlackRing.X", "Radar.MainBlackRing.Y", "Radar.MainBlackRing.X-Scale",
                            "Radar.MainBlackRing.Y-Scale"}) {
        keys.push_back({key, false});
    }
    return keys;
}

}  // namespace

std::string ParseSize(const std::string& text, int& width, int& height) {
    const std::string wrong = "bad size " + Quoted(text) + ": give WIDTHxHEIGHT from " + std::to_string(kMinSide) +
                              "x" + std::to_string(kMinSide) + " to " + std::to_string(kMaxWidth) + "x" +
                              std::to_string(kMaxHeight) + ", e.g. 1280x720";
    const size_t x = text.find('x');
    if (x == std::string::npos) return wrong;
    auto number = [](const std::string& digits, int& value) {
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return true;
    };
    int w = 0, h = 0;
    if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h) || w < kMinSide || h < kMinSide ||
        w > kMaxWidth || h > kMaxHeight) {
        return wrong;
    }
    width = w, height = h;
    return "";
}

std::string CheckReadableFile(const std::string& path, const char* what) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return std::string(what) + " " + Quoted(path) + " does not exist";
    if (fs::is_directory(status)) return std::string(what) + " " + Quoted(path) + " is a folder, not a file";
    if (!fs::is_regular_file(status)) return std::string(what) + " " + Quoted(path) + " is not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read the " + std::string(what) + " " + Quoted(path);
    return "";
}

std::string CheckFont(const std::string& path) {
    if (std::string error = CheckReadableFile(path, "font"); !error.empty()) return error;
    std::ifstream in(path, std::ios::binary);
    unsigned char tag[4] = {};
    in.read(reinterpret_cast<char*>(tag), 4);
    const std::string t(reinterpret_cast<const char*>(tag), 4);
    const bool font = (tag[0] == 0 && tag[1] == 1 && tag[2] == 0 && tag[3] == 0) || t == "OTTO" || t == "true" ||
                      t == "ttcf";
    if (!in || !font) return "the font " + Quoted(path) + " is not a TrueType or OpenType font";
    return "";
}

std::string ReadScript(const std::string& path, std::string& text) {
    if (std::string error = CheckReadableFile(path, "script"); !error.empty()) return error;
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return "cannot read the script " + Quoted(path) + ": " + Reason(error);
    if (size > kMaxScriptBytes) {
        return "the script " + Quoted(path) + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MB";
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "cannot read the script " + Quoted(path);
    return "";
}

std::string CheckDataFolder(const std::string& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return "the data folder " + Quoted(folder) + " does not exist";
    if (!fs::is_directory(status)) return "the data folder " + Quoted(folder) + " is not a folder";
    fs::directory_iterator probe(folder, error);
    if (error) return "cannot read the data folder " + Quoted(folder) + ": " + Reason(error);

    std::vector<std::pair<std::string, bool>> dictionaries;  // file, must be there
    for (const TxdLoad& load : PluginTxds) dictionaries.emplace_back(FileName(load.path), true);
    dictionaries.emplace_back(FileName(HudTxdPath), false);
    for (const auto& [name, required] : dictionaries) {
        const std::string path = FindEntry(folder, name);
        if (path.empty()) {
            if (!required) continue;
            return "the data folder " + Quoted(folder) + " has no " + name;
        }
        if (fs::is_directory(path, error)) return Quoted(path) + " is a folder, not a dictionary";
        txd::Dictionary dictionary;
        std::string why;
        if (!txd::ReadFile(path, dictionary, why)) return "the dictionary " + Quoted(path) + " is damaged: " + session::Printable(why, 200);
    }
    return "";
}

std::string PrepareOutputFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    std::error_code ignored;
    if (!fs::is_directory(folder, ignored)) {
        return "cannot make the output folder " + Quoted(folder) + (error ? ": " + Reason(error) : ": a file is in the way");
    }
    const std::string probe = folder + "/.veldrane-preview-" + std::to_string(::getpid());
    std::ofstream out(probe, std::ios::binary);
    const bool writable = static_cast<bool>(out << 'x');
    out.close();
    fs::remove(probe, error);
    if (!writable) return "cannot write into the output folder " + Quoted(folder);
    return "";
}

int RemoveOlderFrames(const std::string& folder, int frames) {
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr size_t prefix = sizeof "frame-" - 1, suffix = sizeof ".png" - 1;
        if (name.size() < prefix + 3 + suffix || name.size() > prefix + 9 + suffix ||
            name.compare(0, prefix, "frame-") != 0 || name.compare(name.size() - suffix, suffix, ".png") != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stol(digits) <= frames) continue;
        // A link goes, never what it points at.
        std::error_code ignored;
        const fs::file_status status = it->symlink_status(ignored);
        if (!fs::is_regular_file(status) && !fs::is_symlink(status)) continue;
        removed += fs::remove(it->path(), ignored) ? 1 : 0;
    }
    return removed;
}

std::vector<std::string> LayoutWarnings(const std::string& dataFolder) {
    std::vector<std::string> warnings;
    const std::string path = FindEntry(dataFolder, "Radar.ini");
    if (path.empty()) {
        warnings.push_back("the data folder has no Radar.ini, so Veldrane uses none of its layout values");
        return warnings;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // As start-up sets it: the layout is written with a decimal comma.
    DecimalSeparator = ',';
    const std::vector<LayoutKey> keys = LayoutKeys();
    std::map<std::string, int> seen;  // key in upper case -> its line
    // As the profile functions read it: a UTF-8 mark skipped, LF, CRLF or CR
    // alone ending a line, the first [MAIN] section, the first line of each key
    // in it, ';' lines are comments.
    bool mainSeen = false, inMain = false, warnedBefore = false;
    int number = 0;
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of("\r\n", at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        ++number;
        const std::string trimmed = Trim(line);
        const std::string here = "Radar.ini line " + std::to_string(number) + ": ";
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            const std::string name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            const bool main = strcasecmp(name.c_str(), "MAIN") == 0;
            inMain = main && !mainSeen;
            mainSeen = mainSeen || main;
            if (!inMain) {
                warnings.push_back(here + "Veldrane reads only the first [MAIN] section; the keys under " +
                                   Quoted(trimmed) + " have no effect");
            }
            continue;
        }
        if (!inMain) {
            if (!mainSeen && !warnedBefore) warnings.push_back(here + "a line before the [MAIN] section has no effect");
            warnedBefore = warnedBefore || !mainSeen;
            continue;
        }
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            warnings.push_back(here + Quoted(trimmed) + " is neither KEY=VALUE nor a ';' comment; it has no effect");
            continue;
        }
        const std::string key = Trim(trimmed.substr(0, equals));
        std::string value = Trim(trimmed.substr(equals + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
            value = value.substr(1, value.size() - 2);
        }
        const auto known = std::find_if(keys.begin(), keys.end(), [&](const LayoutKey& k) {
            return strcasecmp(k.name.c_str(), key.c_str()) == 0;
        });
        if (known == keys.end()) {
            warnings.push_back(here + "Veldrane reads no key " + Quoted(key) + "; it has no effect");
            continue;
        }
        std::string upper = known->name;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        if (const auto first = seen.find(upper); first != seen.end()) {
            warnings.push_back(here + known->name + " is given again; only line " + std::to_string(first->second) +
                               " counts");
            continue;
        }
        seen[upper] = number;
        const std::string shown = known->name + "=" + session::Printable(value, 40);
        if (known->byte) {
            int32_t byte = 0;
            if (!ParseIniInteger(value.c_str(), &byte)) {
                warnings.push_back(here + shown + " is not a whole number, so Veldrane does not use it");
            } else if (byte < 0 || byte > 255) {
                warnings.push_back(here + shown + " is outside 0 to 255, so Veldrane does not use it");
            }
        } else {
            float number = 0;
            if (!ParseIniFloat(value.c_str(), &number)) {
                warnings.push_back(here + shown + " is not a number Veldrane reads (such as 40,6 or 40.6), so it does not use it");
            }
        }
    }
    if (!mainSeen) warnings.push_back("Radar.ini has no [MAIN] section, so Veldrane uses none of its values");
    return warnings;
}

std::vector<std::string> TextureWarnings(const std::map<std::string, uint32_t>& handles) {
    std::vector<std::string> warnings;
    for (const auto& [name, handle] : handles) {
        if (handle != 0) continue;
        const size_t slash = name.find('/');
        warnings.push_back(name.substr(0, slash) + ".txd has no texture " + Quoted(name.substr(slash + 1)) +
                           ", which Veldrane looks up; nothing is drawn in its place");
    }
    return warnings;
}

}  // namespace preview
