// Files over a real folder that plays the host's current directory (C:\GAME),
// with Windows path rules: backslashes, names matched without regard to case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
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

// Full Windows path of `name`, with "." and ".." resolved, or "" if invalid.
std::string FullPath(const std::string& name) {
    if (name.empty()) return "";
    std::string path = name;
    const bool absolute = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (!absolute) {
        // A name without a folder is taken from the current directory.
        if (path[0] == '\\' || path[0] == '/') path = std::string("C:") + path;
        else path = std::string(CurrentDirectory) + "\\" + path;
    }
    std::vector<std::string> parts = SplitPath(path.substr(3));
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string result = Upper(path.substr(0, 1)) + ":\\";
    for (size_t i = 0; i < kept.size(); ++i) result += (i ? "\\" : "") + kept[i];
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

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

// The value of `key` in `section`, as the profile functions find it: the first
// section of that name, the first key of that name in it; ';' lines are comments.
bool LookUpProfileValue(const std::string& linuxPath, const char* section, const char* key, std::string* value) {
    std::ifstream in(linuxPath, std::ios::binary);
    if (!in) return false;
    std::stringstream content;
    content << in.rdbuf();
    std::string line;
    bool inSection = false;
    bool sectionSeen = false;
    while (std::getline(content, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            const std::string name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (sectionSeen && inSection) return false;  // only the first section of that name counts
            inSection = strcasecmp(name.c_str(), section) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        const size_t equals = trimmed.find('=');
        if (equals == std::string::npos) continue;
        if (strcasecmp(Trim(trimmed.substr(0, equals)).c_str(), Trim(key).c_str()) != 0) continue;
        std::string found = Trim(trimmed.substr(equals + 1));
        if (found.size() >= 2 && (found[0] == '"' || found[0] == '\'') && found.back() == found[0]) {
            found = found.substr(1, found.size() - 2);
        }
        *value = found;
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

DWORD CopyTruncated(const std::string& text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    const DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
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
    if (full.empty()) return 0;
    if (full.size() + 1 > bufferLength || buffer == nullptr) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart != nullptr) {
        char* slash = std::strrchr(buffer, '\\');
        *filePart = slash ? slash + 1 : buffer;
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
    return TRUE;
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                                      LPCSTR fileName) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(FilesMutex);
        // A name without a folder is looked for in the Windows directory.
        const std::string name = fileName ? fileName : "";
        const bool hasFolder = name.find('\\') != std::string::npos || name.find('/') != std::string::npos;
        path = hasFolder ? ResolveLocked(name) : std::string();
    }
    std::string value;
    if (section != nullptr && key != nullptr && !path.empty() && LookUpProfileValue(path, section, key, &value)) {
        return CopyTruncated(value, buffer, size);
    }
    std::string fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.pop_back();
    return CopyTruncated(fallback, buffer, size);
}

}  // extern "C"
