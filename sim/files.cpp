// Files over a real folder that plays the host's current directory (C:\GAME),
// with Windows path rules: backslashes, names matched without regard to case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace sim {
namespace {

struct FileObject {
    HANDLE handle;
    std::string linuxPath;
    DWORD access;
    DWORD share;
    bool open;
    bool isFind;
};

std::mutex FilesMutex;
std::string Folder = ".";
std::vector<FileObject> Files;
std::map<HANDLE, uint64_t> FilePositions;  // where ReadFile reads next; 0 until moved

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
        const bool currentDrive = toupper(static_cast<unsigned char>(name[0])) == CurrentDirectory[0];
        if (!rest.empty() && IsSeparator(rest[0])) path = name;
        else if (currentDrive) path = CurrentDirectory + ("\\" + rest);
        else path = name.substr(0, 2) + "\\" + rest;
    } else if (IsSeparator(name[0])) {
        path = std::string(CurrentDirectory).substr(0, 2) + name;
    } else {
        path = std::string(CurrentDirectory) + "\\" + name;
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

std::string ResolveLocked(const std::string& windowsName) {
    const std::string full = FullPath(windowsName);
    const std::string root = Upper(CurrentDirectory);
    if (full.empty() || Upper(full).rfind(root, 0) != 0) return "";
    if (full.size() > root.size() && full[root.size()] != '\\') return "";
    std::string linux = Folder;
    if (full.size() == root.size()) return linux;
    for (const std::string& part : SplitPath(full.substr(root.size() + 1))) {
        const std::string entry = FindEntry(linux, part);
        if (entry.empty()) return "";
        linux += "/" + entry;
    }
    return linux;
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

// A character as the ANSI functions give it back, in code page 1252 (Western):
// Latin-1 outside 0x80..0x9F, where the page has its own letters and signs.
// Windows gives a look-alike for some other letters (a macron 'a' becomes 'a');
// here every character the page lacks becomes '?', as most do there.
void AppendAnsi(uint32_t codePoint, std::string* out) {
    static constexpr uint16_t Page1252[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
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

// The text of a profile file in the ANSI code page. A UTF-8 or UTF-16LE file is
// known by its byte-order mark; any other file is taken as ANSI already.
std::string ProfileText(const std::string& bytes) {
    std::string text;
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        for (size_t i = 3; i < bytes.size();) {
            const unsigned char lead = static_cast<unsigned char>(bytes[i]);
            // Bytes that follow the lead byte; -1 for a byte that cannot lead.
            const int extra = lead < 0x80           ? 0
                              : (lead >> 5) == 0x6  ? 1
                              : (lead >> 4) == 0xE  ? 2
                              : (lead >> 3) == 0x1E ? 3
                                                    : -1;
            uint32_t codePoint = lead & (0x7F >> (extra > 0 ? extra + 1 : 0));
            bool valid = extra >= 0 && i + extra < bytes.size();
            for (int k = 1; valid && k <= extra; ++k) {
                const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
                valid = (next & 0xC0) == 0x80;
                codePoint = (codePoint << 6) | (next & 0x3F);
            }
            AppendAnsi(valid ? codePoint : 0xFFFD, &text);
            i += valid ? extra + 1 : 1;
        }
        return text;
    }
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            AppendAnsi(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8, &text);
        }
        return text;
    }
    return bytes;
}

// The value of `key` in `section`, as the profile functions find it: CR, LF or
// both end a line; only the first section of that name is read and the first
// key of that name in it counts (a line without '=' names a key with no value);
// names and values lose their blanks; a line starting with ';' is a key like any
// other, which no lookup of a real key name can match.
bool LookUpProfileValue(const std::string& linuxPath, const std::string& section, const std::string& key,
                        std::string* value) {
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    const std::string text = ProfileText(content.str());
    // The part before the first section header is a section without a name.
    bool inSection = section.empty();
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string line = TrimProfile(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty()) continue;
        const size_t close = line[0] == '[' ? line.rfind(']') : std::string::npos;
        if (close != std::string::npos) {
            if (inSection) return false;
            const std::string name = TrimProfile(line.substr(1, close - 1));
            inSection = strcasecmp(name.c_str(), section.c_str()) == 0;
            continue;
        }
        if (!inSection) continue;
        const size_t equals = line.find('=');
        if (strcasecmp(TrimProfile(line.substr(0, equals)).c_str(), key.c_str()) != 0) continue;
        if (equals == std::string::npos) return false;
        *value = TrimProfile(line.substr(equals + 1));
        return true;
    }
    return false;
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
    if (ShareConflictLocked(path, access, share)) return INVALID_HANDLE_VALUE;  // sharing violation
    if (!std::ofstream(path, std::ios::binary | std::ios::trunc)) return INVALID_HANDLE_VALUE;
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, access, share, true, false});
    return handle;
}

// Copies a value or default as the profile functions do: cut to the buffer, and
// one pair of surrounding quotes removed. When the value without its opening
// quote just fills the buffer, the copy loses its last character rather than
// the closing quote, which did not fit.
DWORD CopyProfileEntry(const std::string& entry, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::string text = entry;
    const bool quoted = text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0];
    if (quoted) text.erase(0, 1);
    DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
    if (quoted && size >= text.size() && length > 0) --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

}  // namespace

void SetGameFolder(const std::string& linuxPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    Folder = linuxPath;
}

std::string GameFolder() {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return Folder;
}

std::string ToLinuxPath(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    return ResolveLocked(windowsPath);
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
    const std::string full = FullPath(name ? name : "");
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

HANDLE WINAPI FindFirstFileA(LPCSTR name, LPWIN32_FIND_DATAA data) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    const std::string path = ResolveLocked(name ? name : "");
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0 || data == nullptr) return INVALID_HANDLE_VALUE;
    std::memset(data, 0, sizeof *data);
    data->dwFileAttributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->nFileSizeLow = static_cast<DWORD>(info.st_size);
    const char* slash = std::strrchr(path.c_str(), '/');
    std::snprintf(data->cFileName, sizeof data->cFileName, "%s", slash ? slash + 1 : path.c_str());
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

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD,
                          HANDLE) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    if (disposition == CREATE_ALWAYS) return CreateAlwaysLocked(name ? name : "", access, share);
    const std::string path = ResolveLocked(name ? name : "");
    struct stat info;
    if (disposition != OPEN_EXISTING || path.empty() || stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        return INVALID_HANDLE_VALUE;
    }
    if (ShareConflictLocked(path, access, share)) return INVALID_HANDLE_VALUE;  // sharing violation
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(NewHandleValue()));
    Files.push_back({handle, path, access, share, true, false});
    return handle;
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

// Reads from the handle's position on; at or past the end it reads nothing and succeeds.
BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPVOID) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    if (read != nullptr) *read = 0;
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || !(object->access & GENERIC_READ) || (buffer == nullptr && count > 0)) {
        return FALSE;
    }
    uint64_t& position = FilePositions[handle];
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
    if (method == 1) base = static_cast<int64_t>(FilePositions[handle]);
    if (method == 2) {
        struct stat info;
        if (stat(object->linuxPath.c_str(), &info) != 0) return INVALID_SET_FILE_POINTER;
        base = info.st_size;
    }
    if (base + move < 0) return INVALID_SET_FILE_POINTER;
    const auto position = static_cast<uint64_t>(base + move);
    FilePositions[handle] = position;
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    return static_cast<DWORD>(position);
}

// Writes at the end of the file: the plug-in only ever writes a file it created, in order.
BOOL WINAPI WriteFile(HANDLE handle, const void* buffer, DWORD count, LPDWORD written, LPVOID) {
    std::lock_guard<std::mutex> lock(FilesMutex);
    if (written != nullptr) *written = 0;
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind || !(object->access & GENERIC_WRITE) || (buffer == nullptr && count > 0)) {
        return FALSE;
    }
    std::ofstream out(object->linuxPath, std::ios::binary | std::ios::app);
    if (!out.write(static_cast<const char*>(buffer), count)) return FALSE;
    if (written != nullptr) *written = count;
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    if (CloseThreadHandle(handle)) return TRUE;
    std::lock_guard<std::mutex> lock(FilesMutex);
    FileObject* object = FindObjectLocked(handle);
    if (object == nullptr || object->isFind) return FALSE;
    object->open = false;
    FilePositions.erase(handle);
    return TRUE;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        // A bare name is looked for in the Windows directory; one with a folder
        // or a drive ("C:x.ini") is taken from the current directory.
        const std::string name = fileName ? fileName : "";
        const bool bare = name.find_first_of("\\/") == std::string::npos && (name.size() < 2 || name[1] != ':');
        path = bare ? std::string() : ResolveLocked(name);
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
