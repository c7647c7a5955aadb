// Files over a real folder that plays the host's current directory (C:\GAME),
// with Windows path rules: backslashes, names matched without regard to case.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "sim/sim.h"
#include "sim/sim_internal.h"

#if defined(_WIN32)
// The Windows preview keeps its game folder on the system's own disk: the few
// POSIX calls here through the C runtime, files always in binary mode (text
// mode would turn every LF read or written into CRLF), and no symbolic links.
#include <direct.h>
#include <io.h>
#include <stdlib.h>
#define O_NONBLOCK 0
#define S_ISLNK(mode) false
namespace {
constexpr int BinaryFile = O_BINARY;
int MakeFolder(const char* path) { return _mkdir(path); }
int lstat(const char* path, struct stat* info) { return stat(path, info); }
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0) return -1;
    return _write(fd, buffer, static_cast<unsigned>(count));
}
// With '/' between the names, as the rest of this file joins them.
char* realpath(const char* path, char*) {
    char* full = _fullpath(nullptr, path, 0);
    if (full == nullptr) return nullptr;
    struct stat info;
    if (stat(full, &info) != 0) {
        free(full);
        return nullptr;
    }
    for (char* c = full; *c != 0; ++c) {
        if (*c == '\\') *c = '/';
    }
    return full;
}
}  // namespace
#else
namespace {
constexpr int BinaryFile = 0;
int MakeFolder(const char* path) { return mkdir(path, 0755); }
}  // namespace
#endif

namespace sim {
namespace {

struct FileObject {
    HANDLE handle;
    std::string linuxPath;
    DWORD access;
    DWORD share;
    bool open;
    bool isFind;
    bool linkItself = false;  // opened with FILE_FLAG_OPEN_REPARSE_POINT: a link is not followed
    uint64_t position = 0;
    bool isFolder = false;  // opened with FILE_FLAG_BACKUP_SEMANTICS
};

std::mutex FilesMutex;
std::vector<std::string> ExistingFilesOpened;  // Linux paths, one entry an open
std::string Folder = ".";
std::string WindowsFolder = DefaultCurrentDirectory;  // UTF-8, the game folder's Windows name
// The process's current directory: the game folder or a folder below it (UTF-8).
std::string CurrentFolder = DefaultCurrentDirectory;
std::vector<FileObject> Files;
int WritesBeforeFailure = -1;
// The folder playing %LOCALAPPDATA%\VirtualStore; "" when files are not virtualised.
std::string StoreFolder;
// Reparse tags of files that are no links (a cloud file's, say), by Linux path.
std::map<std::string, DWORD> ReparseTags;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Full Windows path of `name`, with "." and ".." resolved, or "" if invalid. As
// Windows does: a name on another drive without a folder ("D:x") counts from
// that drive's root, a folder's name loses one trailing dot, the trailing dots
// and blanks of the last part go, and a trailing separator stays.
std::string FullPath(const std::string& name) {
    if (name.empty()) return "";
    std::string path;
    if (name.size() >= 2 && isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        const std::string rest = name.substr(2);
        const bool currentDrive = toupper(static_cast<unsigned char>(name[0])) == CurrentFolder[0];
        if (!rest.empty() && IsSeparator(rest[0])) path = name;
        else if (currentDrive) path = CurrentFolder + ("\\" + rest);
        else path = name.substr(0, 2) + "\\" + rest;
    } else if (IsSeparator(name[0])) {
        path = CurrentFolder.substr(0, 2) + name;
    } else {
        path = CurrentFolder + "\\" + name;
    }
    std::vector<std::string> kept;
    for (const std::string& part : SplitPath(path.substr(3))) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    for (size_t i = 0; i + 1 < kept.size(); ++i) {
        if (kept[i].size() > 1 && kept[i].back() == '.') kept[i].pop_back();
    }
    std::string result = path.substr(0, 2) + "\\";
    for (size_t i = 0; i < kept.size(); ++i) result += (i ? "\\" : "") + kept[i];
    if (IsSeparator(path.back()) && !kept.empty()) {
        result += '\\';
    } else {
        while (result.size() > 3 && (result.back() == '.' || result.back() == ' ')) result.pop_back();
    }
    return result;
}

// Finds `name` in `directory` without regard to case.
std::string FindEntry(const std::string& directory, const std::string& name) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Whether `full` lies in the Windows folder `root` (or is it).
bool Inside(const std::string& full, const std::string& root) {
    const std::string upper = Upper(full);
    const std::string upperRoot = Upper(root);
    return upper.rfind(upperRoot, 0) == 0 && (full.size() == root.size() || full[root.size()] == '\\');
}

std::string ResolveLocked(const std::string& windowsName) {
    const std::string full = FullPath(windowsName);
    if (full.empty()) return "";
    // The VirtualStore, when it is modelled, is a real folder of its own.
    const bool stored = !StoreFolder.empty() && Inside(full, VirtualStoreName);
    if (!stored && !Inside(full, WindowsFolder)) return "";
    const std::string& root = stored ? std::string(VirtualStoreName) : WindowsFolder;
    std::string linux = stored ? StoreFolder : Folder;
    if (full.size() == root.size()) return linux;
    for (const std::string& part : SplitPath(full.substr(root.size() + 1))) {
        const std::string entry = FindEntry(linux, part);
        if (entry.empty()) return "";
        linux += "/" + entry;
    }
    return linux;
}

// File virtualisation, as Windows applies it to a 32-bit program without a
// manifest run by a normal user: a file in a protected folder (Program Files,
// Windows) is written to the same path under %LOCALAPPDATA%\VirtualStore,
// copied there first when it exists; a read takes that copy when there is one.
// Folders are not redirected. Returns the name to use in place of `name`.
std::string VirtualisedLocked(const std::string& name, bool write) {
    if (StoreFolder.empty()) return name;
    const std::string full = FullPath(name);
    if (full.size() < 3 || Upper(full.substr(0, 2)) != "C:") return name;
    bool guarded = false;
    for (const char* folder : {"C:\\Program Files", "C:\\Program Files (x86)", "C:\\Windows"}) {
        guarded = guarded || (Inside(full, folder) && full.size() > std::strlen(folder));
    }
    if (!guarded) return name;
    const std::string real = ResolveLocked(full);
    struct stat info;
    if (!real.empty() && stat(real.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return name;
    const std::string stored = std::string(VirtualStoreName) + full.substr(2);
    if (!ResolveLocked(stored).empty()) return stored;
    if (!write) return name;
    // The copy's folders, then the file as it is now.
    std::string linux = StoreFolder;
    const std::vector<std::string> parts = SplitPath(full.substr(3));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string entry = FindEntry(linux, parts[i]);
        linux += "/" + (entry.empty() ? parts[i] : entry);
        if (entry.empty()) MakeFolder(linux.c_str());
    }
    if (!real.empty() && stat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        std::ifstream in(real, std::ios::binary);
        std::ofstream out(linux + "/" + parts.back(), std::ios::binary);
        out << in.rdbuf();
    }
    return stored;
}

FileObject* FindObjectLocked(HANDLE handle) {
    for (FileObject& object : Files) {
        if (object.handle == handle && object.open) return &object;
    }
    return nullptr;
}

bool ShareConflictLocked(const std::string& linuxPath, DWORD access, DWORD share) {
    for (const FileObject& other : Files) {
        if (!other.open || other.isFind || other.linuxPath != linuxPath) continue;
        if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ)) return true;
        if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE)) return true;
        if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
        if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    }
    return false;
}

// Blanks as the profile functions see them: CR and ^Z (a DOS end of file) too.
bool IsProfileBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

std::string TrimProfile(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && IsProfileBlank(s[begin])) ++begin;
    while (end > begin && IsProfileBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The part [begin, end) of s without its blanks, copied once: a large file has many lines.
void AssignTrimmed(std::string& out, const std::string& s, size_t begin, size_t end) {
    while (begin < end && IsProfileBlank(s[begin])) ++begin;
    while (end > begin && IsProfileBlank(s[end - 1])) --end;
    out.assign(s, begin, end - begin);
}

// The ANSI code page: 1252 (Western) unless a test sets 932 (Japanese, a
// double-byte page).
unsigned AnsiCodePage = 1252;

constexpr uint16_t Page1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code page 932 as far as the simulated layer knows it: ASCII and the
// half-width katakana in one byte each, the hiragana and katakana in two (their
// Shift JIS codes; 0x837F is no character). Any other character becomes '?'.
bool LeadByte932(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

uint32_t Pair932(unsigned char lead, unsigned char trail) {
    const unsigned code = lead << 8 | trail;
    if (code >= 0x829F && code <= 0x82F1) return 0x3041 + (code - 0x829F);  // hiragana
    if (code >= 0x8340 && code <= 0x837E) return 0x30A1 + (code - 0x8340);  // katakana
    if (code >= 0x8380 && code <= 0x8396) return 0x30E0 + (code - 0x8380);
    return '?';
}

void Append932(uint32_t codePoint, std::string* out) {
    unsigned code = 0;
    if (codePoint < 0x80) code = codePoint;
    else if (codePoint >= 0xFF61 && codePoint <= 0xFF9F) code = 0xA1 + (codePoint - 0xFF61);
    else if (codePoint >= 0x3041 && codePoint <= 0x3093) code = 0x829F + (codePoint - 0x3041);
    else if (codePoint >= 0x30A1 && codePoint <= 0x30DF) code = 0x8340 + (codePoint - 0x30A1);
    else if (codePoint >= 0x30E0 && codePoint <= 0x30F6) code = 0x8380 + (codePoint - 0x30E0);
    else code = '?';
    if (code > 0xFF) *out += static_cast<char>(code >> 8);
    *out += static_cast<char>(code & 0xFF);
}

// A character as the ANSI functions give it back. In code page 1252: Latin-1
// outside 0x80..0x9F, where the page has its own letters and signs. Windows
// gives a look-alike for some other letters (a macron 'a' becomes 'a'); here
// every character the page lacks becomes '?', as most do there.
void AppendAnsi(uint32_t codePoint, std::string* out) {
    if (AnsiCodePage == 932) {
        Append932(codePoint, out);
        return;
    }
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
        *out += static_cast<char>(codePoint);
        return;
    }
    for (int i = 0; i < 32; ++i) {
        if (Page1252[i] == codePoint) {
            *out += static_cast<char>(0x80 + i);
            return;
        }
    }
    *out += '?';
}

// ANSI text as Unicode characters: the inverse of AppendAnsi. In code page 1252
// every byte is a character; in 932 a lead byte and the next are one, and a
// lead byte at the end stands alone as '?'.
std::vector<uint32_t> DecodeAnsi(const std::string& ansi) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < ansi.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ansi[i]);
        if (AnsiCodePage == 932) {
            if (LeadByte932(c)) {
                points.push_back(i + 1 < ansi.size() ? Pair932(c, static_cast<unsigned char>(ansi[++i])) : '?');
            } else {
                points.push_back(c < 0x80 ? c : c >= 0xA1 && c <= 0xDF ? 0xFF61 + (c - 0xA1) : '?');
            }
        } else {
            points.push_back(c >= 0x80 && c < 0xA0 ? Page1252[c - 0x80] : c);
        }
    }
    return points;
}

void AppendUtf8(uint32_t codePoint, std::string* out) {
    if (codePoint < 0x80) {
        *out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *out += static_cast<char>(0xC0 | codePoint >> 6);
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        *out += static_cast<char>(0xE0 | codePoint >> 12);
        *out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | codePoint >> 18);
        *out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// UTF-8 as code points; a byte that starts no valid sequence stands for U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& bytes) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        uint32_t codePoint = lead & (0x7F >> (extra > 0 ? extra + 1 : 0));
        bool valid = extra >= 0 && i + extra < bytes.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        points.push_back(valid ? codePoint : 0xFFFD);
        i += valid ? extra + 1 : 1;
    }
    return points;
}

// The text of a profile file in the ANSI code page. Windows knows a UTF-16LE
// file by its byte-order mark and takes every other file as ANSI: a UTF-8 mark
// is not skipped (its three bytes belong to the first line, so a section header
// there is not found), and a UTF-16BE mark is not recognised either.
std::string ProfileText(const std::string& bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        std::string text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            AppendAnsi(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8, &text);
        }
        return text;
    }
    return bytes;
}

// The bytes of a regular file; false for anything else. A FIFO or a device is
// opened without waiting for a writer and then refused, so that it cannot
// block the caller.
bool ReadRegularFile(const std::string& linuxPath, std::string* bytes) {
    const int fd = open(linuxPath.c_str(), O_RDONLY | O_NONBLOCK | BinaryFile);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    bytes->clear();
    char chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        bytes->append(chunk, static_cast<size_t>(got));
    }
    close(fd);
    return ok;
}

// The lines of a profile file as the profile functions split and read them.
std::vector<ProfileLine> SplitProfileLines(const std::string& text) {
    std::vector<ProfileLine> lines;
    int number = 0;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        ProfileLine line;
        line.number = ++number;
        AssignTrimmed(line.text, text, lineStart, lineEnd);
        // CR, LF or both end a line.
        lineStart = lineEnd + (text.compare(lineEnd, 2, "\r\n") == 0 ? 2 : 1);
        const size_t close = !line.text.empty() && line.text[0] == '[' ? line.text.rfind(']') : std::string::npos;
        if (line.text.empty()) {
            line.kind = ProfileLine::Blank;
        } else if (close != std::string::npos) {
            line.kind = ProfileLine::Section;
            AssignTrimmed(line.name, line.text, 1, close);
        } else {
            line.kind = ProfileLine::Entry;
            const size_t equals = line.text.find('=');
            line.hasValue = equals != std::string::npos;
            AssignTrimmed(line.name, line.text, 0, line.hasValue ? equals : line.text.size());
            if (line.hasValue) AssignTrimmed(line.value, line.text, equals + 1, line.text.size());
        }
        lines.push_back(line);
    }
    return lines;
}

// A file's reading kept for KeepProfileFiles: its lines, and for each section
// and key (in upper case, "SECTION\nKEY") the line a lookup finds.
struct KeptProfile {
    std::vector<ProfileLine> lines;
    std::unordered_map<std::string, size_t> found;
};
std::mutex KeptMutex;
bool KeepingProfiles = false;
std::map<std::string, std::shared_ptr<const KeptProfile>> KeptProfiles;

std::string ProfileIndexKey(const std::string& section, const std::string& key) {
    std::string text = section + "\n" + key;
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// One pass over the file, finding what every lookup would: the part before the
// first header is the nameless section; a section's first header opens it and
// a later header of the same name is not read; the first line of a key counts.
std::shared_ptr<const KeptProfile> IndexProfile(std::vector<ProfileLine> lines) {
    auto kept = std::make_shared<KeptProfile>();
    kept->lines = std::move(lines);
    std::unordered_map<std::string, bool> opened = {{"", true}};
    std::string section;
    bool reading = true;
    for (size_t i = 0; i < kept->lines.size(); ++i) {
        const ProfileLine& line = kept->lines[i];
        if (line.kind == ProfileLine::Section) {
            section = ProfileIndexKey(line.name, "");
            section.pop_back();
            reading = opened.emplace(section, true).second;
        } else if (reading && line.kind == ProfileLine::Entry) {
            kept->found.emplace(ProfileIndexKey(section, line.name), i);
        }
    }
    return kept;
}

// The reading of the file at `linuxPath`: the kept one while keeping is on
// (made on first use), else a fresh one; null when there is no regular file.
std::shared_ptr<const KeptProfile> ProfileOf(const std::string& linuxPath) {
    std::lock_guard<std::mutex> lock(KeptMutex);
    if (KeepingProfiles) {
        const auto it = KeptProfiles.find(linuxPath);
        if (it != KeptProfiles.end()) return it->second;
    }
    std::string bytes;
    if (!ReadRegularFile(linuxPath, &bytes)) return nullptr;
    auto profile = IndexProfile(SplitProfileLines(ProfileText(bytes)));
    if (KeepingProfiles) KeptProfiles[linuxPath] = profile;
    return profile;
}

// The value of `key` in `section`, as the profile functions find it (see
// IndexProfile): a line without '=' names a key with no value; names and values
// lose their blanks; a line starting with ';' is a key like any other, which no
// lookup of a real key name can match.
bool LookUpProfileValue(const std::string& linuxPath, const std::string& section, const std::string& key,
                        std::string* value) {
    const auto profile = ProfileOf(linuxPath);
    if (profile == nullptr) return false;
    const auto it = profile->found.find(ProfileIndexKey(section, key));
    if (it == profile->found.end() || !profile->lines[it->second].hasValue) return false;
    *value = profile->lines[it->second].value;
    return true;
}

// CREATE_ALWAYS: the folder must exist; an existing file (matched without
// regard to case) is emptied unless another handle's sharing forbids it.
HANDLE CreateAlwaysLocked(const std::string& windowsName, DWORD access, DWORD share) {
    const std::string full = FullPath(windowsName);
    const size_t slash = full.rfind('\\');
    if (full.empty() || slash == std::string::npos || slash + 1 == full.size()) return INVALID_HANDLE_VALUE;
    const std::string folder = ResolveLocked(full.substr(0, slash));
    const std::string name = full.substr(slash + 1);
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return INVALID_HANDLE_VALUE;
    const std::string existing = FindEntry(folder, name);
    const std::string path = folder + "/" + (existing.empty() ? name : existing);
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return INVALID_HANDLE_VALUE;
    if (stat(path.c_str(), &info) == 0 && !(info.st_mode & S_IWUSR)) return INVALID_HANDLE_VALUE;  // read-only
    if (ShareConflictLocked(path, access, share)) return INVALID_HANDLE_VALUE;  // sharing violation
    if (!std::ofstream(path, std::ios::binary | std::ios::trunc)) return INVALID_HANDLE_VALUE;
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, access, share, true, false});
    return handle;
}

// OPEN_ALWAYS: the folder must exist; an existing file is opened as it is, a
// missing one is made empty. A link (a symbolic link here) is followed, as
// Windows follows a reparse point, unless `linkItself`: then the handle is the
// link's own, even when its target is missing. A read-only file cannot be
// opened for writing.
HANDLE OpenAlwaysLocked(const std::string& windowsName, DWORD access, DWORD share, bool linkItself) {
    const std::string full = FullPath(windowsName);
    const size_t slash = full.rfind('\\');
    if (full.empty() || slash == std::string::npos || slash + 1 == full.size()) return INVALID_HANDLE_VALUE;
    const std::string folder = ResolveLocked(full.substr(0, slash));
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return INVALID_HANDLE_VALUE;
    const std::string existing = FindEntry(folder, full.substr(slash + 1));
    const std::string path = folder + "/" + (existing.empty() ? full.substr(slash + 1) : existing);
    const bool present = (linkItself ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) == 0;
    if (present && S_ISDIR(info.st_mode)) return INVALID_HANDLE_VALUE;
    if (present && (access & GENERIC_WRITE) && !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR)) {
        return INVALID_HANDLE_VALUE;
    }
    if (ShareConflictLocked(path, access, share)) return INVALID_HANDLE_VALUE;
    if (!present) {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY | BinaryFile, 0644);  // through a dangling link: makes its target
        if (fd < 0) return INVALID_HANDLE_VALUE;
        close(fd);
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, access, share, true, false, linkItself});
    return handle;
}

// Copies a value or default as the profile functions do: cut to the buffer, and
// one pair of surrounding quotes removed. When the value without its opening
// quote just fills the buffer, the copy loses its last character rather than
// the closing quote, which did not fit.
// A value as the profile functions return it, in bytes for the ANSI function
// and in characters for the wide one: without its quotes, cut to the buffer.
template <typename Char>
DWORD CopyProfileEntry(const std::basic_string<Char>& entry, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::basic_string<Char> text = entry;
    const bool quoted = text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0];
    if (quoted) text.erase(0, 1);
    DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    if (quoted && size >= text.size() && length > 0) --length;
    std::memcpy(buffer, text.data(), length * sizeof(Char));
    buffer[length] = 0;
    return length;
}

}  // namespace

std::string AnsiToUtf8(const std::string& ansi) {
    std::string out;
    for (uint32_t codePoint : DecodeAnsi(ansi)) AppendUtf8(codePoint, &out);
    return out;
}

void SetAnsiCodePage(unsigned codePage) { AnsiCodePage = codePage == 932 ? 932 : 1252; }

std::string Utf8ToAnsi(const std::string& utf8) {
    std::string out;
    for (uint32_t codePoint : DecodeUtf8(utf8)) AppendAnsi(codePoint, &out);
    return out;
}

std::string WideToUtf8(const WCHAR* wide) {
    std::string out;
    for (const WCHAR* p = wide; p != nullptr && *p != 0; ++p) {
        uint32_t codePoint = *p;
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (*++p - 0xDC00);
        }
        AppendUtf8(codePoint, &out);
    }
    return out;
}

std::basic_string<WCHAR> Utf8ToWide(const std::string& utf8) {
    std::basic_string<WCHAR> out;
    for (uint32_t codePoint : DecodeUtf8(utf8)) {
        if (codePoint >= 0x10000) {
            out += static_cast<WCHAR>(0xD800 + ((codePoint - 0x10000) >> 10));
            out += static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<WCHAR>(codePoint);
        }
    }
    return out;
}

void SetGameFolder(const std::string& linuxPath, const std::string& windowsName) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    Folder = linuxPath;
    WindowsFolder = windowsName;
    CurrentFolder = windowsName;
}

std::string CurrentDirectory() {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return CurrentFolder;
}

std::string GameFolderName() {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return WindowsFolder;
}

bool SetCurrentDirectoryTo(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    std::string full = FullPath(windowsPath);
    while (full.size() > 3 && full.back() == '\\') full.pop_back();
    const std::string real = ResolveLocked(full);
    struct stat info;
    if (real.empty() || stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    CurrentFolder = full;
    return true;
}

std::vector<FolderEntry> ListFolder(const std::string& windowsPath) {
    std::vector<FolderEntry> entries;
    std::string real;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        real = ResolveLocked(windowsPath);
    }
    if (real.empty()) return entries;
    DIR* dir = opendir(real.c_str());
    if (dir == nullptr) return entries;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        if (stat((real + "/" + name).c_str(), &info) != 0) continue;
        entries.push_back({name, S_ISDIR(info.st_mode)});
    }
    closedir(dir);
    // NTFS keeps a folder's names in the order of their upper-case forms, and
    // FindFirstFileW gives them so.
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return Upper(a.name) < Upper(b.name); });
    return entries;
}

void SetVirtualStore(const std::string& linuxPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    StoreFolder = linuxPath;
}

void SetReparseTag(const std::string& windowsPath, DWORD tag) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    ReparseTags[ResolveLocked(windowsPath)] = tag;
}

namespace {
bool ConversionsFail = false;
}  // namespace

void FailWideCharToMultiByte(bool fail) { ConversionsFail = fail; }

void FailWriteFileAfter(int successfulCalls) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    WritesBeforeFailure = successfulCalls;
}

std::string GameFolder() {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return Folder;
}

std::string ToLinuxPath(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return ResolveLocked(windowsPath);
}

bool ReadProfileLines(const std::string& windowsPath, std::vector<ProfileLine>* lines) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        path = ResolveLocked(VirtualisedLocked(windowsPath, false));
    }
    if (path.empty()) return false;
    const auto profile = ProfileOf(path);
    if (profile == nullptr) return false;
    *lines = profile->lines;
    return true;
}

std::vector<std::string> FilesOpened() {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return ExistingFilesOpened;
}

void KeepProfileFiles(bool keep) {
    std::lock_guard<std::mutex> lock(KeptMutex);
    KeepingProfiles = keep;
    KeptProfiles.clear();
}

void ForgetProfileFiles() {
    std::lock_guard<std::mutex> lock(KeptMutex);
    KeptProfiles.clear();
}

void HoldFileWithoutSharing(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    const std::string path = ResolveLocked(windowsPath);
    Files.push_back({reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue())), path,
                     GENERIC_READ | GENERIC_WRITE, 0, true, false});
}

}  // namespace sim

using namespace sim;

extern "C" {

DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    const std::string full = Utf8ToAnsi(FullPath(AnsiToUtf8(name ? name : "")));
    // The ANSI function knows no path beyond MAX_PATH: it fails, whatever the buffer.
    if (full.empty() || full.size() >= MAX_PATH) return 0;
    if (full.size() + 1 > bufferLength || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart != nullptr) {
        // A path that ends with a separator names a folder: it has no file part.
        char* slash = std::strrchr(buffer, '\\');
        *filePart = slash && slash[1] != '\0' ? slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

// The wide function knows paths far beyond MAX_PATH.
DWORD WINAPI GetFullPathNameW(LPCWSTR name, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
    const std::basic_string<WCHAR> full = Utf8ToWide(FullPath(WideToUtf8(name)));
    if (full.empty() || full.size() >= 32767) return 0;
    if (full.size() + 1 > bufferLength || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), buffer);
    buffer[full.size()] = 0;
    if (filePart != nullptr) {
        const size_t slash = full.rfind('\\');
        *filePart = slash != std::basic_string<WCHAR>::npos && slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
    }
    return static_cast<DWORD>(full.size());
}

HANDLE WINAPI FindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    const std::string path = ResolveLocked(VirtualisedLocked(AnsiToUtf8(name ? name : ""), false));
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || data == nullptr) return INVALID_HANDLE_VALUE;
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeLow = static_cast<DWORD>(info.st_size);
    const char* slash = std::strrchr(path.c_str(), '/');
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", Utf8ToAnsi(slash ? slash + 1 : path.c_str()).c_str());
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, true, true});
    return handle;
}

BOOL WINAPI FindClose(HANDLE handle) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || !object->isFind) return FALSE;
    object->open = false;
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR ansiName, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                          DWORD flags, HANDLE) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    const bool write = (access & GENERIC_WRITE) != 0 || disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
                       disposition == OPEN_ALWAYS;
    const std::string name = VirtualisedLocked(AnsiToUtf8(ansiName ? ansiName : ""), write);
    const bool linkItself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    if (disposition == CREATE_ALWAYS) return CreateAlwaysLocked(name, access, share);
    if (disposition == OPEN_ALWAYS) return OpenAlwaysLocked(name, access, share, linkItself);
    if (disposition == CREATE_NEW) {
        // Fails on any existing name, a link to a missing file included: nothing is made through it.
        const std::string full = FullPath(name);
        const size_t slash = full.rfind('\\');
        if (full.empty() || slash == std::string::npos) return INVALID_HANDLE_VALUE;
        const std::string folder = ResolveLocked(full.substr(0, slash));
        struct stat info;
        if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return INVALID_HANDLE_VALUE;
        if (!FindEntry(folder, full.substr(slash + 1)).empty()) return INVALID_HANDLE_VALUE;
        const std::string path = folder + "/" + full.substr(slash + 1);
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | BinaryFile, 0644);
        if (fd < 0) return INVALID_HANDLE_VALUE;
        close(fd);
        const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
        Files.push_back({handle, path, access, share, true, false, linkItself});
        return handle;
    }
    const std::string path = ResolveLocked(name);
    struct stat info;
    if (disposition != OPEN_EXISTING || path.empty() ||
        (linkItself ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) != 0) {
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(info.st_mode)) {
        // A folder opens only for its handle's sake, never for its data.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || (access & (GENERIC_READ | GENERIC_WRITE))) {
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
        Files.push_back({handle, path, access, share, true, false, linkItself, 0, true});
        return handle;
    }
    if ((access & GENERIC_WRITE) && !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR)) return INVALID_HANDLE_VALUE;
    if (ShareConflictLocked(path, access, share)) return INVALID_HANDLE_VALUE;  // sharing violation
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, access, share, true, false, linkItself});
    ExistingFilesOpened.push_back(path);
    return handle;
}

// Attributes as Windows gives them: a symbolic link opened as itself is a
// reparse point; the links count is the file's hard links.
BOOL WINAPI GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    struct stat info;
    if (object == nullptr || object->isFind || information == nullptr ||
        (object->linkItself ? lstat(object->linuxPath.c_str(), &info) : stat(object->linuxPath.c_str(), &info)) != 0) {
        return FALSE;
    }
    std::memset(information, 0, sizeof *information);
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (S_ISLNK(info.st_mode) || ReparseTags.count(object->linuxPath) != 0) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (!S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    information->dwFileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    information->nFileSizeLow = S_ISLNK(info.st_mode) ? 0 : static_cast<DWORD>(info.st_size);
    information->nNumberOfLinks = static_cast<DWORD>(info.st_nlink);
    information->nFileIndexLow = static_cast<DWORD>(info.st_ino);
    information->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(info.st_ino) >> 32);
    return TRUE;
}

// FileAttributeTagInfo only: the attributes as above and the reparse tag, a
// symbolic link's for a link opened as itself, 0 for a file without one.
BOOL WINAPI GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
    BY_HANDLE_FILE_INFORMATION info;
    if (kind != FileAttributeTagInfo || information == nullptr || size < sizeof(FILE_ATTRIBUTE_TAG_INFO) ||
        !GetFileInformationByHandle(handle, &info)) {
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(FilesMutex);
    const FileObject* object = FindObjectLocked(handle);
    struct stat link;
    DWORD tag = 0;
    if (object->linkItself && lstat(object->linuxPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        tag = IO_REPARSE_TAG_SYMLINK;
    } else if (ReparseTags.count(object->linuxPath) != 0) {
        tag = ReparseTags[object->linuxPath];
    }
    auto* out = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(information);
    out->FileAttributes = info.dwFileAttributes;
    out->ReparseTag = tag;
    return TRUE;
}

// "\\?\" and the path that the file's links finally lead to: its Windows name
// when that lies in the game's folder, else the Linux path on drive Z:, as Wine
// shows it. A link opened as itself keeps its own name.
DWORD WINAPI GetFinalPathNameByHandleW(HANDLE handle, LPWSTR buffer, DWORD size, DWORD flags) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || flags != 0) return 0;
    std::string real;
    const size_t slash = object->linuxPath.rfind('/');
    char* resolved = object->linkItself && slash != std::string::npos
                         ? realpath(object->linuxPath.substr(0, slash).c_str(), nullptr)
                         : realpath(object->linuxPath.c_str(), nullptr);
    if (resolved == nullptr) return 0;
    real = resolved;
    free(resolved);
    if (object->linkItself && slash != std::string::npos) real += object->linuxPath.substr(slash);
    auto below = [&real](const std::string& linuxFolder, std::string* rest) {
        char* root = linuxFolder.empty() ? nullptr : realpath(linuxFolder.c_str(), nullptr);
        const std::string folder = root ? root : "";
        free(root);
        if (folder.empty() || real.rfind(folder, 0) != 0 || (real.size() != folder.size() && real[folder.size()] != '/')) {
            return false;
        }
        *rest = real.substr(folder.size());
        return true;
    };
    std::string windows;
    std::string rest;
    if (below(Folder, &rest)) {
        windows = WindowsFolder + rest;
    } else if (below(StoreFolder, &rest)) {
        windows = VirtualStoreName + rest;  // a redirected file is named where it is
    } else {
        windows = "Z:" + real;
    }
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    const std::basic_string<WCHAR> wide = Utf8ToWide("\\\\?\\" + windows);
    if (buffer == nullptr || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
    std::copy(wide.begin(), wide.end(), buffer);
    buffer[wide.size()] = 0;
    return static_cast<DWORD>(wide.size());
}

// Cuts the file at the handle's position. A link opened as itself has no data
// of its own here: nothing to cut, and its target is never touched.
BOOL WINAPI SetEndOfFile(HANDLE handle) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    struct stat info;
    if (object == nullptr || object->isFind || !(object->access & GENERIC_WRITE) ||
        lstat(object->linuxPath.c_str(), &info) != 0 || (object->linkItself && S_ISLNK(info.st_mode))) {
        return FALSE;
    }
    return truncate(object->linuxPath.c_str(), static_cast<off_t>(object->position)) == 0 ? TRUE : FALSE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD high) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    struct stat info;
    if (object == nullptr || object->isFind || stat(object->linuxPath.c_str(), &info) != 0) return INVALID_FILE_SIZE;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

// Reads from the handle's position on (the one WriteFile and SetFilePointer move); at or past the end it reads nothing and succeeds.
BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPVOID) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    if (read != nullptr) *read = 0;
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || !(object->access & GENERIC_READ) || (buffer == nullptr && count > 0)) {
        return FALSE;
    }
    uint64_t& position = object->position;
    std::ifstream in(object->linuxPath, std::ios::binary);
    if (!in) return FALSE;
    in.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(in.tellg());
    const uint64_t available = position < size ? size - position : 0;
    const DWORD got = static_cast<DWORD>(available < count ? available : count);
    if (got > 0) {
        in.seekg(static_cast<std::streamoff>(position));
        if (!in.read(static_cast<char*>(buffer), got)) return FALSE;
    }
    position += got;
    if (read != nullptr) *read = got;
    return TRUE;
}

// A position past the end is allowed (a read there finds nothing); before the
// start it fails and the position stays.
DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || method > 2) return INVALID_SET_FILE_POINTER;
    int64_t move = distanceHigh != nullptr
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
    int64_t base = 0;
    if (method == 1) base = static_cast<int64_t>(object->position);
    if (method == 2) {
        struct stat info;
        if (stat(object->linuxPath.c_str(), &info) != 0) return INVALID_SET_FILE_POINTER;
        base = info.st_size;
    }
    if (base + move < 0) return INVALID_SET_FILE_POINTER;
    const auto position = static_cast<uint64_t>(base + move);
    object->position = position;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position);
}

// Writes at the handle's position, which starts at 0 and moves past what was written.
BOOL WINAPI WriteFile(HANDLE handle, const void* buffer, DWORD count, LPDWORD written, LPVOID) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    if (written != nullptr) *written = 0;
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || !(object->access & GENERIC_WRITE) || (buffer == nullptr && count > 0)) {
        return FALSE;
    }
    struct stat info;
    if (object->linkItself && lstat(object->linuxPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return FALSE;
    if (WritesBeforeFailure == 0) return FALSE;  // the disk is full
    const int fd = open(object->linuxPath.c_str(), O_WRONLY | BinaryFile);
    if (fd < 0) return FALSE;
    const ssize_t done = pwrite(fd, buffer, count, static_cast<off_t>(object->position));
    close(fd);
    if (done != static_cast<ssize_t>(count)) return FALSE;
    if (WritesBeforeFailure > 0) --WritesBeforeFailure;
    object->position += count;
    if (written != nullptr) *written = count;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (CloseThreadHandle(handle) || CloseMappingHandle(handle)) return TRUE;
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind) return FALSE;
    object->open = false;
    return TRUE;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        // A bare name is looked for in the Windows directory; one with a folder
        // or a drive ("C:x.ini") is taken from the current directory.
        const std::string name = AnsiToUtf8(fileName ? fileName : "");
        const bool bare = name.find_first_of("\\/") == std::string::npos && (name.size() < 2 || name[1] != ':');
        path = bare ? std::string() : ResolveLocked(VirtualisedLocked(name, false));
    }
    // The default loses its trailing blanks first.
    std::string fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    const std::string sectionName = TrimProfile(section ? section : "");
    const std::string keyName = TrimProfile(key ? key : "");
    std::string value;
    if (section != nullptr && key != nullptr && !path.empty() &&
        LookUpProfileValue(path, sectionName, keyName, &value)) {
        return CopyProfileEntry(value, buffer, size);
    }
    return CopyProfileEntry(fallback, buffer, size);
}

}  // extern "C"

extern "C" {

// The wide function reads as the ANSI one does and gives the text in UTF-16: a
// file without a byte-order mark is decoded in the ANSI code page, and the
// buffer's size counts characters. Characters outside that page in a marked
// file come out as '?' here, where Windows keeps them: a value the plug-in takes
// back into the ANSI page is the same either way.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                                      LPCWSTR fileName) {
    if (buffer == nullptr || size == 0) return 0;
    const std::string ansiSection = Utf8ToAnsi(WideToUtf8(section));
    const std::string ansiKey = Utf8ToAnsi(WideToUtf8(key));
    const std::string ansiDefault = Utf8ToAnsi(WideToUtf8(defaultValue));
    // The path goes through as UTF-8, never through the ANSI page.
    std::string path;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        const std::string name = WideToUtf8(fileName);
        const bool bare = name.find_first_of("\\/") == std::string::npos && (name.size() < 2 || name[1] != ':');
        path = bare ? std::string() : ResolveLocked(VirtualisedLocked(name, false));
    }
    std::string fallback = ansiDefault;
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    std::string value;
    if (section == nullptr || key == nullptr || path.empty() ||
        !LookUpProfileValue(path, TrimProfile(ansiSection), TrimProfile(ansiKey), &value)) {
        value = fallback;
    }
    // Cut in characters: in a double-byte code page the buffer holds more of
    // the value than the same count of bytes would.
    std::basic_string<WCHAR> wide;
    for (uint32_t codePoint : DecodeAnsi(value)) wide += static_cast<WCHAR>(codePoint);
    return CopyProfileEntry(wide, buffer, size);
}

// CP_ACP only, the ANSI code page (1252, or 932 where a test sets it); a
// character the page lacks becomes '?'. The count and the buffer are in bytes,
// so in a double-byte page a value needs up to twice as many bytes as it has
// characters. A result longer than the buffer fails (Microsoft documents
// ERROR_INSUFFICIENT_BUFFER, "WideCharToMultiByte function", Microsoft Learn);
// the buffer is then filled with the whole characters that fit, as Wine does:
// never a lead byte without its trail byte.
int WINAPI WideCharToMultiByte(unsigned int codePage, DWORD, LPCWSTR wide, int wideLength, LPSTR out, int outSize,
                               LPCSTR, BOOL* usedDefault) {
    if (codePage != CP_ACP || wide == nullptr || wideLength == 0 || outSize < 0) return 0;
    std::basic_string<WCHAR> text;
    if (wideLength < 0) {
        text = wide;
        text += WCHAR(0);  // the terminator counts
    } else {
        text.assign(wide, static_cast<size_t>(wideLength));
    }
    std::string ansi;
    size_t fits = 0;  // bytes of the whole characters that fit the buffer
    bool lacked = false;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t codePoint = text[i];
        if (codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            ++i;
            codePoint = 0x10000;
        }
        const size_t before = ansi.size();
        AppendAnsi(codePoint, &ansi);
        lacked = lacked || (ansi[before] == '?' && codePoint != '?');
        if (ansi.size() <= static_cast<size_t>(outSize)) fits = ansi.size();
    }
    if (usedDefault != nullptr) *usedDefault = lacked ? TRUE : FALSE;
    if (outSize == 0) return static_cast<int>(ansi.size());
    if (out == nullptr) return 0;
    std::memcpy(out, ansi.data(), fits);
    return ansi.size() > static_cast<size_t>(outSize) || ConversionsFail ? 0 : static_cast<int>(ansi.size());
}

}  // extern "C"
