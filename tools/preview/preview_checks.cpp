#include "preview_checks.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>

#include "core/log.h"
#include "sim/sim.h"

#include "patch/ini_values.h"
#include "patch/radar_layout.h"
#include "session.h"
#include "textures/textures.h"
#include "png.h"
#include "txd.h"
#include "utf8_path.h"

namespace preview {
namespace {

namespace fs = std::filesystem;

// Paths are UTF-8 strings; on Windows a path made from a narrow string would be
// read in another code page.
fs::path P(const std::string& utf8) { return txd::PathFromUtf8(utf8); }
std::string S(const fs::path& path) { return txd::Utf8FromPath(path); }

// Paths and values as given, with control characters escaped; long ones cut.
std::string Quoted(const std::string& text) { return "'" + session::Printable(text, 300) + "'"; }

std::string Reason(const std::error_code& error) { return error.message(); }

// The entry of `folder` named `name` without regard to case, as Windows finds
// files; "" if none.
std::string FindEntry(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator entry(P(folder), error), end; !error && entry != end; entry.increment(error)) {
        const std::string found = S(entry->path().filename());
        if (strcasecmp(found.c_str(), name.c_str()) == 0) return S(entry->path());
    }
    return "";
}

// "Veldrane\\health.txd" -> "health.txd"
std::string FileName(const char* pluginPath) {
    const std::string path(pluginPath);
    return path.substr(path.rfind('\\') + 1);
}

bool StartsWithUtf8Mark(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0; }

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const std::vector<LayoutKey>& LayoutKeys() {
    static const std::vector<LayoutKey> keys = [] {
        std::vector<LayoutKey> all = {{"Radar.Move.X", false, LayoutAxis::None},
                                      {"Radar.Move.Y", false, LayoutAxis::None}};
        for (const LayoutRow& row : RadarLayout) {
            if (row.kind == LayoutKind::FloatKey || row.kind == LayoutKind::ByteKey) {
                all.push_back({row.key, row.kind == LayoutKind::ByteKey, row.axis});
            }
        }
        for (const char* key : {"Radar.MainBlackRing.X", "Radar.MainBlackRing.Y", "Radar.MainBlackRing.X-Scale",
                                "Radar.MainBlackRing.Y-Scale"}) {
            all.push_back({key, false, LayoutAxis::None});
        }
        return all;
    }();
    return keys;
}

// A file of junk asks for every one of its lines: a hash, not a search.
const LayoutKey* FindLayoutKey(const std::string& name) {
    static const std::unordered_map<std::string, const LayoutKey*> byName = [] {
        std::unordered_map<std::string, const LayoutKey*> index;
        for (const LayoutKey& key : LayoutKeys()) index.emplace(Upper(key.name), &key);
        return index;
    }();
    const auto found = byName.find(Upper(name));
    return found == byName.end() ? nullptr : found->second;
}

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
    const fs::file_status status = fs::status(P(path), error);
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
    const uintmax_t size = fs::file_size(P(path), error);
    if (error) return "cannot read the script " + Quoted(path) + ": " + Reason(error);
    if (size > kMaxScriptBytes) {
        return "the script " + Quoted(path) + " is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MB";
    }
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return "cannot read the script " + Quoted(path);
    // Notepad saves UTF-8 with a mark; it is no part of the first command.
    if (StartsWithUtf8Mark(text)) text.erase(0, 3);
    return "";
}

std::string CheckDataFolder(const std::string& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(P(folder), error);
    if (!fs::exists(status)) return "the data folder " + Quoted(folder) + " does not exist";
    if (!fs::is_directory(status)) return "the data folder " + Quoted(folder) + " is not a folder";
    fs::directory_iterator probe(P(folder), error);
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
        if (fs::is_directory(P(path), error)) return Quoted(path) + " is a folder, not a dictionary";
        txd::Dictionary dictionary;
        std::string why;
        if (!txd::ReadFile(path, dictionary, why)) return "the dictionary " + Quoted(path) + " is damaged: " + session::Printable(why, 200);
    }
    return "";
}

std::string PrepareOutputFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(P(folder), error);
    std::error_code ignored;
    if (!fs::is_directory(P(folder), ignored)) {
        return "cannot make the output folder " + Quoted(folder) + (error ? ": " + Reason(error) : ": a file is in the way");
    }
    const std::string probe = folder + "/.veldrane-preview-" + std::to_string(::getpid());
    std::ofstream out(probe, std::ios::binary);
    const bool writable = static_cast<bool>(out << 'x');
    out.close();
    fs::remove(P(probe), error);
    if (!writable) return "cannot write into the output folder " + Quoted(folder);
    return "";
}

namespace {

// The names a run writes: frame-001.png ... and the contact sheet.
std::string FrameName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.png", number);
    return name;
}

// A name the preview writes, and so the only kind its record may hold: a record
// edited by hand cannot make it remove anything else.
bool PreviewWrites(const std::string& name) {
    if (name == kContactSheetName) return true;
    constexpr size_t prefix = sizeof "frame-" - 1, suffix = sizeof ".png" - 1;
    if (name.size() < prefix + 3 + suffix || name.size() > prefix + 9 + suffix ||
        name.compare(0, prefix, "frame-") != 0 || name.compare(name.size() - suffix, suffix, ".png") != 0) {
        return false;
    }
    const std::string digits = name.substr(prefix, name.size() - prefix - suffix);
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// What tells a file the preview wrote from one changed since: its size and a
// hash of its bytes (64-bit FNV-1a). Not a defence against anyone: a painted-over
// frame or a picture saved under the same name differs in either.
struct Identity {
    bool known = false;  // false: named, not (yet) written
    uintmax_t size = 0;
    uint64_t hash = 0;
};

// The identity of the regular file (not a link) at `path`; unknown for anything else.
Identity IdentityOf(const fs::path& path) {
    Identity identity;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return identity;
    std::ifstream in(path, std::ios::binary);
    uint64_t hash = 0xCBF29CE484222325u;
    uintmax_t size = 0;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash = (hash ^ static_cast<unsigned char>(chunk[i])) * 0x100000001B3u;
        }
        size += static_cast<uintmax_t>(in.gcount());
    }
    if (in.bad()) return identity;
    identity = {true, size, hash};
    return identity;
}

using Record = std::map<std::string, Identity>;

// The folder's record of what the preview wrote there, if the record is a file
// of its own (not a link). A line holds a name, its size and hash; a name alone
// (a run stopped before writing it, or the record of an older preview) proves
// nothing, so the file of that name counts as the player's.
Record ReadRecord(const std::string& folder) {
    Record record;
    const fs::path path = P(folder) / kRecordName;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return record;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t blank = line.find(' ');
        const std::string name = line.substr(0, blank);
        if (!PreviewWrites(name)) continue;
        Identity& identity = record[name];
        if (blank == std::string::npos) continue;
        unsigned long long size = 0, hash = 0;
        char rest = 0;
        if (std::sscanf(line.c_str() + blank, " %llu %16llx%c", &size, &hash, &rest) == 2) {
            identity = {true, static_cast<uintmax_t>(size), static_cast<uint64_t>(hash)};
        }
    }
    return record;
}

// The file `name` of `folder` is one the preview wrote, unchanged since.
bool Unchanged(const Record& record, const std::string& folder, const std::string& name) {
    const auto entry = record.find(name);
    if (entry == record.end() || !entry->second.known) return false;
    const Identity now = IdentityOf(P(folder) / name);
    return now.known && now.size == entry->second.size && now.hash == entry->second.hash;
}

std::string WriteRecord(const std::string& folder, const std::vector<std::pair<std::string, Identity>>& entries) {
    std::string text =
        "# The files veldrane-preview wrote here, with their size and hash: the only ones it replaces or removes.\n";
    for (const auto& [name, identity] : entries) {
        text += name;
        if (identity.known) {
            char numbers[64];
            std::snprintf(numbers, sizeof numbers, " %llu %016llx", static_cast<unsigned long long>(identity.size),
                          static_cast<unsigned long long>(identity.hash));
            text += numbers;
        }
        text += "\n";
    }
    std::string error;
    if (!txd::SaveBytes(S(P(folder) / kRecordName), std::vector<uint8_t>(text.begin(), text.end()),
                        txd::Existing::kReplace, error)) {
        return "cannot write into the output folder " + Quoted(folder) + ": " + error;
    }
    return "";
}

}  // namespace

std::string ClaimOutputFolder(const std::string& folder, int frames, bool force, int& removed,
                              std::vector<std::string>& kept) {
    removed = 0;
    kept.clear();
    const Record wrote = ReadRecord(folder);
    std::vector<std::string> names;
    for (int number = 1; number <= frames; ++number) names.push_back(FrameName(number));
    names.push_back(kContactSheetName);
    // Every file in the way is named before anything changes.
    std::string first;
    int others = 0;
    bool changed = false;
    for (const std::string& name : names) {
        std::error_code error;
        const fs::file_status there = fs::symlink_status(P(folder) / name, error);
        if (!fs::exists(there)) continue;
        if (fs::is_directory(there)) return Quoted(S(P(folder) / name)) + " is a folder";
        if (force || Unchanged(wrote, folder, name)) continue;
        changed = changed || wrote.count(name) != 0;
        if (first.empty()) first = S(P(folder) / name);
        else ++others;
    }
    if (!first.empty()) {
        const bool one = others == 0;
        return Quoted(first) + (one ? " was" : " and " + std::to_string(others) + " more were") +
               " not written by veldrane-preview" +
               (!changed ? "" : one ? " or changed since it wrote it" : " or changed since it wrote them") +
               "; add --force to replace " + (one ? "it" : "them") + ", or give another output folder";
    }
    // The record first: a run stopped half way still knows its own files. A
    // frame of the run before keeps its identity until it is replaced.
    std::vector<std::pair<std::string, Identity>> entries;
    for (const std::string& name : names) {
        entries.emplace_back(name, Unchanged(wrote, folder, name) ? wrote.at(name) : Identity{});
    }
    if (std::string error = WriteRecord(folder, entries); !error.empty()) return error;
    // Frames of an earlier, longer run go, if they are as it wrote them; a
    // changed one, a link or a folder in their place is the player's.
    for (const auto& entry : wrote) {
        const std::string& name = entry.first;
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        std::error_code ignored;
        if (Unchanged(wrote, folder, name)) {
            if (fs::remove(P(folder) / name, ignored)) ++removed;
        } else if (fs::exists(fs::symlink_status(P(folder) / name, ignored))) {
            kept.push_back(name);
        }
    }
    return "";
}

std::string RecordWritten(const std::string& folder, const std::string& name) {
    Record record = ReadRecord(folder);
    record[name] = IdentityOf(P(folder) / name);
    std::vector<std::pair<std::string, Identity>> entries(record.begin(), record.end());
    // The record's order: the frames by number, then the contact sheet.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const bool sheetA = a.first == kContactSheetName, sheetB = b.first == kContactSheetName;
        if (sheetA != sheetB) return sheetB;
        return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
    });
    return WriteRecord(folder, entries);
}

namespace {

// What the plug-in's own reading made of each key, in reading order.
struct KeyReport {
    std::string key;
    KeyOutcome outcome;
    std::string text;  // the value as read, blanks and one pair of quotes gone
};
std::vector<KeyReport>* Reports = nullptr;

void Collect(const char* key, KeyOutcome outcome) {
    if (Reports != nullptr) Reports->push_back({key, outcome, IniText()});
}

// Runs the plug-in's reading of Radar.ini over the file `name` in `folder`
// through the simulated Windows layer, writing nothing and logging nothing.
std::vector<KeyReport> ReadAsThePluginDoes(const std::string& folder, const std::string& name) {
    std::vector<KeyReport> reports;
    const std::string previousFolder = sim::GameFolder(), previousName = sim::CurrentDirectory();
    const uint8_t logWas = LogEnabled;
    const char separatorWas = DecimalSeparator;
    sim::SetGameFolder(folder);
    LogEnabled = 0;
    DecimalSeparator = ',';  // as start-up sets it
    Reports = &reports;
    LayoutKeyObserver = Collect;
    ReadRadarLayout(name.c_str(), false);
    LayoutKeyObserver = nullptr;
    Reports = nullptr;
    DecimalSeparator = separatorWas;
    LogEnabled = logWas;
    sim::SetGameFolder(previousFolder, previousName);
    return reports;
}

}  // namespace

std::vector<LayoutWarning> LayoutWarningsByKey(const std::string& dataFolder) {
    std::vector<LayoutWarning> warnings;
    const std::string path = FindEntry(dataFolder, "Radar.ini");
    if (path.empty()) {
        warnings.push_back({"", "the data folder has no Radar.ini, so Veldrane uses none of its layout values"});
        return warnings;
    }
    const std::string name = S(P(path).filename());
    // The data folder plays the plug-in's Veldrane folder, whatever its own name.
    std::vector<sim::ProfileLine> lines;
    const std::string previousFolder = sim::GameFolder(), previousName = sim::CurrentDirectory();
    sim::SetGameFolder(dataFolder);
    const bool readable = sim::ReadProfileLines(sim::CurrentDirectory() + "\\" + name, &lines);
    sim::SetGameFolder(previousFolder, previousName);
    if (!readable) {
        std::error_code error;
        const bool folder = fs::is_directory(P(path), error);
        warnings.push_back({"", std::string("Radar.ini is ") + (folder ? "a folder" : "not a file Windows reads") +
                                    ", so Veldrane uses none of its layout values"});
        return warnings;
    }

    // The extras: what the reading of a key cannot tell, checked line by line
    // with the profile functions' own reading of the file.
    // Windows reads a UTF-16BE file as ANSI bytes: nothing in it is found.
    if (!lines.empty() && lines[0].text.compare(0, 2, "\xFE\xFF") == 0) {
        warnings.push_back({"", "Radar.ini is UTF-16BE (\"Unicode big endian\"), which Windows does not read, so "
                                "Veldrane uses none of its values; save it as ANSI, UTF-8 or UTF-16LE (\"Unicode\")"});
        return warnings;
    }
    std::map<std::string, int> firstLine;  // known key in upper case -> its line in [MAIN]
    std::string markHidMain;  // the warning when a UTF-8 mark hides the first section header
    std::vector<std::string> otherSections;
    bool mainSeen = false, inMain = false, warnedBefore = false;
    for (const sim::ProfileLine& line : lines) {
        const auto here = [&line] { return "Radar.ini line " + std::to_string(line.number) + ": "; };
        if (line.kind == sim::ProfileLine::Blank) continue;
        if (line.kind == sim::ProfileLine::Section) {
            const bool main = strcasecmp(line.name.c_str(), "MAIN") == 0;
            inMain = main && !mainSeen;
            if (!main) otherSections.push_back("[" + line.name + "]");
            if (!inMain && mainSeen) {
                warnings.push_back({"", here() + "Veldrane reads only the first [MAIN] section; the keys under " +
                                            Quoted(line.text) + " have no effect"});
            }
            mainSeen = mainSeen || main;
            continue;
        }
        // A UTF-8 mark is part of line 1 to Windows: harmless before a comment.
        const std::string rest = line.number == 1 && StartsWithUtf8Mark(line.text) ? line.text.substr(3) : line.text;
        if (rest.empty() || rest[0] == ';') continue;  // a comment: a key no lookup can match
        if (rest.size() < line.text.size()) {
            if (rest[0] == '[' && rest.find(']') != std::string::npos) {
                markHidMain = here() + "a UTF-8 mark (byte-order mark) stands before " + Quoted(rest) +
                              ", so Windows does not see that section header; save Radar.ini without the mark, "
                              "or put a ';' comment line first";
                continue;
            }
        }
        if (!inMain) {
            if (!mainSeen && !warnedBefore) {
                warnings.push_back({"", here() + "a line before the [MAIN] section has no effect"});
                warnedBefore = true;
            }
            continue;
        }
        if (!line.hasValue) {
            warnings.push_back({"", here() + Quoted(line.text) + " is neither KEY=VALUE nor a ';' comment; it has no effect"});
            continue;
        }
        const LayoutKey* known = FindLayoutKey(line.name);
        if (known == nullptr) {
            warnings.push_back({line.name, here() + "Veldrane reads no key " + Quoted(line.name) + "; it has no effect"});
            continue;
        }
        const std::string upper = Upper(known->name);
        if (const auto first = firstLine.find(upper); first != firstLine.end()) {
            warnings.push_back({known->name, here() + known->name + " is given again; only line " +
                                                 std::to_string(first->second) + " counts"});
            continue;
        }
        firstLine[upper] = line.number;
    }
    if (!markHidMain.empty() && !mainSeen) return {{"", markHidMain + "; Veldrane uses none of its values"}};
    if (!markHidMain.empty()) warnings.push_back({"", markHidMain});
    if (!mainSeen) {
        // One warning says it all: no key of the file is read.
        std::string found;
        for (const std::string& section : otherSections) found += (found.empty() ? "" : ", ") + section;
        return {{"", "Radar.ini has no [MAIN] section" + (found.empty() ? std::string() : " (it has " + found + ")") +
                         ", so Veldrane uses none of its values"}};
    }

    // Every key as the plug-in's own reading found it.
    std::string moveX, moveY;  // as written, for a warning about a value they moved too far
    for (const KeyReport& report : ReadAsThePluginDoes(dataFolder, name)) {
        const auto at = firstLine.find(Upper(report.key));
        const std::string here = at != firstLine.end() ? "Radar.ini line " + std::to_string(at->second) + ": " : "Radar.ini: ";
        const std::string shown = report.key + "=" + session::Printable(report.text, 40);
        const bool move = report.key == "Radar.Move.X" || report.key == "Radar.Move.Y";
        const LayoutKey* known = FindLayoutKey(report.key);
        const bool blackRing = report.key.rfind("Radar.MainBlackRing.", 0) == 0;
        const char* stays = move ? "nothing is moved" : blackRing ? "Veldrane uses its built-in value"
                                                                  : "the game's own value stays";
        if (move) (report.key == "Radar.Move.X" ? moveX : moveY) = session::Printable(report.text, 40);
        std::string text;
        switch (report.outcome) {
            case KeyOutcome::Used: break;
            case KeyOutcome::Missing: text = "Radar.ini has no " + report.key + ", so " + stays; break;
            case KeyOutcome::Empty: text = here + report.key + " is empty, so " + stays; break;
            case KeyOutcome::Unreadable:
                if (known != nullptr && known->byte) {
                    text = here + shown + " is not a whole number, so Veldrane does not use it";
                } else {
                    text = here + shown + " is not a number Veldrane reads (such as 40,6 or 40.6), so it does not use it";
                }
                if (report.text.find(';') != std::string::npos) {
                    text += "; a comment after a value is part of the value, so put it on a line of its own";
                }
                break;
            case KeyOutcome::OutOfRange: text = here + shown + " is outside 0 to 255, so Veldrane does not use it"; break;
            case KeyOutcome::MovedOutOfRange: {
                const bool xAxis = known != nullptr && known->axis == LayoutAxis::X;
                const bool ringX = report.key == "Radar.MainBlackRing.X";
                text = here + shown + " moved by " +
                       (xAxis || ringX ? "Radar.Move.X=" + moveX : "Radar.Move.Y=" + moveY) +
                       " is beyond the largest number Veldrane can draw with, so it does not use it";
                break;
            }
        }
        if (!text.empty()) warnings.push_back({report.key, text});
    }
    return warnings;
}

std::vector<std::string> LayoutWarnings(const std::string& dataFolder) {
    std::vector<std::string> texts;
    for (const LayoutWarning& warning : LayoutWarningsByKey(dataFolder)) texts.push_back(warning.text);
    return texts;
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
