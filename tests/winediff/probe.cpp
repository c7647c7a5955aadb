// Runs a table of the Windows calls the plug-in makes and prints one line per
// call with what came back. Built twice from this source: against the simulated
// Windows layer and with mingw for Wine; the two outputs must be the same.
//
// Table: one command a line, fields split by '|', blanks around fields dropped;
// '#' starts a comment line. Escapes in fields: \r \n \t \s (a space) \\ \xNN;
// any other backslash stands for itself, as in paths.
// Names may hold {self} (the probe's own file), {drive} (the current drive
// letter), {cwd} (the current directory) and {fill:N} (a name whose full path is
// N characters long); printed paths show {cwd} and {drive} again.
//   file | NAME | CONTENT [| REPEAT]       written before the run (append: adds)
//   file16 | NAME | CONTENT                 UTF-16LE with its byte-order mark
//   file16be | NAME | CONTENT               UTF-16BE with its byte-order mark
//   dir | NAME
//   profile | FILE | SECTION | KEY | DEFAULT | SIZE   FILE through GetFullPathNameA
//     A last field "windows [N]: RESULT" marks a call where Windows differs from
//     Wine: the simulated layer must print RESULT (what Windows gives, after
//     source N of the table), and Wine's line is only shown (run_diff.sh).
//   profile-bare | FILE | SECTION | KEY | DEFAULT | SIZE   FILE as given
//   fullpath | NAME [| SIZE]
//   find | NAME
//   open | NAME | ACCESS | SHARE            opens, sizes and closes (r, w, rw, 0)
//   hold | TAG | NAME | ACCESS | SHARE      opens and keeps the handle
//   release | TAG
//   profilew | FILE | SECTION | KEY | DEFAULT | SIZE   as the plug-in reads: FILE (UTF-8) through
//                 GetFullPathNameW and GetPrivateProfileStringW, the value through
//                 WideCharToMultiByte(CP_ACP); then the ANSI function over the ANSI spelling of
//                 the same full path, which must give the same value or say why not
//   logopen | NAME [| WATCH]   the log's opening: CREATE_NEW, else OPEN_EXISTING without
//                 following a link; refused by its reparse tag (a symbolic link or a
//                 junction), read-only or other names, else emptied; then what
//                 FindFirstFileA says of WATCH
//   mapping | NAME            CreateFileMappingA of 600 bytes of the paging file: new or
//                 already there (GetLastError), and what it holds; the handle is kept
//   openmapping | NAME        OpenFileMappingA for reading, and what it holds
//   closemapping | NAME       closes the handles mapping kept for NAME
//   processid                 GetCurrentProcessId
//   folder | NAME  a folder's handle (FILE_FLAG_BACKUP_SEMANTICS) and its final path
//   modulew        GetModuleFileNameW of the process against GetModuleFileNameA
//   debugstring | TEXT        OutputDebugStringA
//   symlink | NAME | TARGET, hardlink | NAME | TARGET, readonly | NAME   written before the run
//   read | NAME | OFFSET | COUNT            opens, moves to OFFSET, reads COUNT bytes, closes
//   seek | NAME | OFFSET                    SetFilePointer from the start, then from the end
//   localtime                               GetLocalTime: whether its fields make a real date
//   memory | PROTECTION     three pages of VirtualAlloc (read-write); VirtualProtect of the middle
//                 one to PROTECTION (noaccess, readonly, readwrite, execute_read, and +guard); then
//                 VirtualQuery of each page: state, protection, region size, offsets, type
//   ansi | TEXT              WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS) of TEXT (UTF-8), as the
//                 plug-in spells a path for the ANSI functions: the bytes in hex and whether
//                 a character had no ANSI form (the default character was used)
//   event | auto|manual     CreateEventA unset; WaitForSingleObject(0); SetEvent; two more waits
#include "probe.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/platform.h"

namespace probe {
namespace {

std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 's') out += ' ';
        else if (c == '\\') out += '\\';
        else if (c == 'x' && i + 2 < field.size() && isxdigit(static_cast<unsigned char>(field[i + 1])) &&
                 isxdigit(static_cast<unsigned char>(field[i + 2]))) {
            out += static_cast<char>(strtol(field.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += '\\';  // a path's backslash
            out += c;
        }
    }
    return out;
}

std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t' || s[end - 1] == '\r')) --end;
    return s.substr(begin, end - begin);
}

// Bytes as printable text, so that both outputs compare line by line.
std::string Escape(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// A long value is shown by its ends, its length and a hash of the whole.
std::string Quoted(const std::string& bytes) {
    if (bytes.size() <= 48) return '"' + Escape(bytes) + '"';
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : bytes) hash = (hash ^ c) * 16777619u;
    char summary[64];
    snprintf(summary, sizeof summary, "\" (%u bytes, FNV-1a %08X)", static_cast<unsigned>(bytes.size()),
             static_cast<unsigned>(hash));
    return '"' + Escape(bytes.substr(0, 16)) + "\"..\"" + Escape(bytes.substr(bytes.size() - 16)) + summary;
}

struct Row {
    int line;
    std::string text;  // as written, for the output
    std::vector<std::string> fields;
};

bool ParseTable(std::vector<Row>* rows) {
    std::string line;
    int number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        Row row{number, trimmed, {}};
        size_t start = 0;
        for (;;) {
            const size_t bar = trimmed.find('|', start);
            row.fields.push_back(Unescape(Trim(trimmed.substr(start, bar - start))));
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        rows->push_back(row);
    }
    return !rows->empty();
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

class Runner {
public:
    explicit Runner(const std::string& self) : self_(self), cwd_(CurrentDirectory()) {}

    bool Run(const Row& row) {
        const std::vector<std::string>& f = row.fields;
        const std::string& command = f[0];
        std::string result;
        const bool windowsColumn = f.size() > 1 && f.back().rfind("windows [", 0) == 0;
        if ((command == "profile" || command == "profile-bare") && (f.size() == 6 || (windowsColumn && f.size() == 7))) {
            result = Profile(command == "profile", Name(f[1]), f[2], f[3], f[4], atoi(f[5].c_str()));
        } else if (command == "fullpath" && (f.size() == 2 || f.size() == 3)) {
            result = FullPath(Name(f[1]), f.size() == 3 ? atoi(f[2].c_str()) : MAX_PATH,
                              f[1].find("{fill:") != std::string::npos);
        } else if (command == "find" && f.size() == 2) {
            result = Find(Name(f[1]));
        } else if (command == "open" && f.size() == 4) {
            result = Open(Name(f[1]), f[2], f[3]);
        } else if (command == "hold" && f.size() == 5) {
            result = Hold(f[1], Name(f[2]), f[3], f[4]);
        } else if (command == "release" && f.size() == 2) {
            result = Release(f[1]);
        } else if (command == "profilew" && (f.size() == 6 || (windowsColumn && f.size() == 7))) {
            result = ProfileWide(f[1], f[2], f[3], f[4], atoi(f[5].c_str()));
        } else if (command == "logopen" && (f.size() == 2 || f.size() == 3 || (windowsColumn && f.size() == 4))) {
            result = LogOpen(Name(f[1]), f.size() >= 3 ? Name(f[2]) : std::string());
        } else if (command == "mapping" && f.size() == 2) {
            result = Mapping(f[1]);
        } else if (command == "openmapping" && f.size() == 2) {
            result = OpenMapping(f[1]);
        } else if (command == "closemapping" && f.size() == 2) {
            result = CloseMappings(f[1]);
        } else if (command == "ansi" && f.size() == 2) {
            result = AnsiSpelling(f[1]);
        } else if (command == "processid" && f.size() == 1) {
            result = ProcessId();
        } else if (command == "folder" && f.size() == 2) {
            result = FolderFinalPath(Name(f[1]));
        } else if (command == "modulew" && f.size() == 1) {
            result = ModuleWide();
        } else if (command == "debugstring" && f.size() == 2) {
            OutputDebugStringA(f[1].c_str());
            result = "done";
        } else if (command == "read" && f.size() == 4) {
            result = Read(Name(f[1]), atol(f[2].c_str()), static_cast<DWORD>(atol(f[3].c_str())));
        } else if (command == "seek" && f.size() == 3) {
            result = Seek(Name(f[1]), atol(f[2].c_str()));
        } else if (command == "localtime" && f.size() == 1) {
            result = LocalTime();
        } else if (command == "memory" && f.size() == 2) {
            result = Memory(f[1]);
        } else if (command == "event" && f.size() == 2 && (f[1] == "auto" || f[1] == "manual")) {
            result = Event(f[1] == "manual");
        } else if (command == "file" || command == "append" || command == "file16" || command == "file16be" ||
                   command == "dir" ||
                   command == "symlink" || command == "hardlink" || command == "readonly") {
            return true;  // the folder was written before the run
        } else {
            fprintf(stderr, "table line %d: cannot read \"%s\"\n", row.line, row.text.c_str());
            return false;
        }
        printf("%s => %s\n", row.text.c_str(), result.c_str());
        return true;
    }

    void CloseHeld() {
        for (auto& held : held_) CloseHandle(held.second);
        held_.clear();
    }

private:
    std::string Name(const std::string& field) const {
        std::string name = ReplaceAll(field, "{self}", self_);
        name = ReplaceAll(name, "{cwd}", cwd_);
        name = ReplaceAll(name, "{drive}", cwd_.substr(0, 1));
        const size_t fill = name.find("{fill:");
        if (fill != std::string::npos) {
            const size_t close = name.find('}', fill);
            const int total = atoi(name.c_str() + fill + 6);
            const int length = total - static_cast<int>(cwd_.size()) - 1;
            name.replace(fill, close - fill + 1, std::string(length > 0 ? length : 1, 'a'));
        }
        return name;
    }

    // A path as the other platform would print it: the current directory and
    // drive stand for themselves.
    std::string Shown(const std::string& path) const {
        if (path.size() >= cwd_.size() && EqualNoCase(path.substr(0, cwd_.size()), cwd_) &&
            (path.size() == cwd_.size() || path[cwd_.size()] == '\\')) {
            return "{cwd}" + Escape(path.substr(cwd_.size()));
        }
        if (path.size() >= 2 && path[1] == ':' && toupper(static_cast<unsigned char>(path[0])) == cwd_[0]) {
            return (path[0] == cwd_[0] ? "{drive}" : "{drive in lower case}") + Escape(path.substr(1));
        }
        return Escape(path);
    }

    static DWORD Access(const std::string& s) {
        return (s.find('r') != std::string::npos ? GENERIC_READ : 0) |
               (s.find('w') != std::string::npos ? GENERIC_WRITE : 0);
    }
    static DWORD Share(const std::string& s) {
        return (s.find('r') != std::string::npos ? FILE_SHARE_READ : 0) |
               (s.find('w') != std::string::npos ? FILE_SHARE_WRITE : 0);
    }

    std::string Profile(bool throughFullPath, const std::string& file, const std::string& section,
                        const std::string& key, const std::string& fallback, int size) {
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s", file.c_str());
        if (throughFullPath && GetFullPathNameA(file.c_str(), MAX_PATH, path, nullptr) == 0) return "no full path";
        // Filled beyond the given size too, to see a write past it.
        std::string buffer(size + 16, '#');
        const DWORD count =
            GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), &buffer[0], size, path);
        std::string out = std::to_string(count) + " ";
        const size_t nul = buffer.find('\0');
        if (size == 0) out += "(no buffer)";
        else if (nul == std::string::npos || nul >= static_cast<size_t>(size)) out += "no NUL within the size";
        else out += Quoted(buffer.substr(0, nul));
        if (buffer.find_first_not_of('#', size) != std::string::npos) out += " WROTE PAST THE SIZE";
        return out;
    }

    static std::string Ansi(const WCHAR* wide, int length) {
        if (length == 0) return std::string();
        std::string ansi(length * 2 + 8, '\0');
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, &ansi[0], static_cast<int>(ansi.size()), nullptr,
                                              nullptr);
        ansi.resize(bytes > 0 ? bytes : 0);
        return ansi;
    }

    static std::string AnsiSpelling(const std::string& text) {
        const std::basic_string<WCHAR> wide = WideName(text);
        char ansi[64];
        BOOL lacked = FALSE;
        const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                              ansi, sizeof ansi, nullptr, &lacked);
        std::string out = std::to_string(bytes) + " bytes";
        for (int i = 0; i < bytes; ++i) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02X", static_cast<unsigned char>(ansi[i]));
            out += hex;
        }
        return out + (lacked ? ", a character without an ANSI form" : ", every character in the code page");
    }

    std::string ProfileWide(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& fallback, int size) {
        WCHAR path[MAX_PATH + 1];
        const DWORD pathLength = GetFullPathNameW(WideName(file).c_str(), MAX_PATH, path, nullptr);
        if (pathLength == 0 || pathLength >= MAX_PATH) return "no full path";
        std::basic_string<WCHAR> wide(size + 16, '#');
        const DWORD wideCount = GetPrivateProfileStringW(WideName(section).c_str(), WideName(key).c_str(),
                                                         WideName(fallback).c_str(), &wide[0], size, path);
        // The value back in the ANSI code page, as GetPrivateProfileStringA gives it.
        std::string value(size + 16, '\0');
        int count = 0;
        if (size > 0 && wideCount != 0) {
            count = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wideCount), &value[0], size - 1,
                                        nullptr, nullptr);
            if (count <= 0) count = size - 1;
        }
        value.resize(count);
        std::string out = std::to_string(wideCount) + " " + Quoted(value);
        if (wide.find_first_not_of('#', size) != std::string::npos) out += " WROTE PAST THE SIZE";
        // The ANSI function over the ANSI spelling of the same path.
        const std::string ansiPath = Ansi(path, static_cast<int>(pathLength));
        std::string ansi(size + 16, '#');
        GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(), &ansi[0], size, ansiPath.c_str());
        const size_t nul = ansi.find('\0');
        const std::string ansiValue = nul == std::string::npos ? ansi : ansi.substr(0, nul);
        out += ansiValue == value ? "; the ANSI path gives the same" : "; the ANSI path " + Shown(ansiPath) +
                                                                            " gives " + Quoted(ansiValue);
        return out;
    }

    // The final path, shown from the current directory when it lies below it.
    std::string FinalPath(HANDLE handle) const {
        WCHAR path[MAX_PATH + 16];
        const DWORD length = GetFinalPathNameByHandleW(handle, path, MAX_PATH + 16, 0);
        if (length == 0 || length >= MAX_PATH + 16) return "no final path";
        std::string shown = Ansi(path, static_cast<int>(length));
        if (shown.rfind("\\\\?\\", 0) == 0) shown = shown.substr(4);
        shown = Shown(shown);
        return shown.rfind("{cwd}", 0) == 0 ? shown : "outside the current directory";
    }

    // The log's opening as the plug-in takes it, and its verdict: made new, or
    // else opened as itself; refused when it is a symbolic link or a junction
    // (by its reparse tag), read-only or a file of other names. Wine shows a
    // symbolic link as its target, so there the verdict differs from Windows.
    std::string LogOpen(const std::string& name, const std::string& watch) {
        constexpr DWORD Flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
        std::string out;
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, Flags, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            out = "written";
        } else {
            file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, Flags, nullptr);
        }
        if (file == INVALID_HANDLE_VALUE) {
            out = "not written";
        } else if (out.empty()) {
            FILE_ATTRIBUTE_TAG_INFO tag;
            BY_HANDLE_FILE_INFORMATION info;
            // Windows refuses a read-only file at the open, Wine run as root by its attribute: both "not written".
            if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
                !GetFileInformationByHandle(file, &info)) {
                out = "not written (no information)";
            } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
                out = "not written: a symbolic link";
            } else if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                       tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT) {
                out = "not written: a junction";
            } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 || info.nNumberOfLinks != 1) {
                out = "not written";
            } else {
                out = SetEndOfFile(file) ? "written" : "not written (SetEndOfFile failed)";
            }
            if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && tag.ReparseTag != 0) out += ", a tag without the attribute";
        }
        if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) out += ", CloseHandle failed";
        if (!watch.empty()) out += "; " + watch + ": " + Find(watch);
        return out;
    }

    // A named mapping of the paging file as each copy of the plug-in makes its
    // own: whether it is new, and what its memory holds (a new one is given
    // its name). The handles are kept until closemapping.
    std::string Mapping(const std::string& name) {
        SetLastError(1234);
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 600, name.c_str());
        const DWORD error = GetLastError();
        if (mapping == nullptr) return "failed, error " + std::to_string(error);
        held_["mapping " + name + " " + std::to_string(held_.size())] = mapping;
        std::string out = error == 0 ? "new" : error == ERROR_ALREADY_EXISTS ? "already exists" : "error " + std::to_string(error);
        auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 600));
        if (view == nullptr) return out + ", no view";
        if (error == 0) snprintf(view, 600, "made as %s", name.c_str());
        return out + ", holds \"" + Escape(std::string(view, strnlen(view, 600))) + "\"";
    }

    std::string OpenMapping(const std::string& name) {
        SetLastError(1234);
        HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
        if (mapping == nullptr) return "not opened, error " + std::to_string(GetLastError());
        const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 600));
        std::string out = view == nullptr ? "opened, no view" : "opened, holds \"" + Escape(std::string(view, strnlen(view, 600))) + "\"";
        return out + (CloseHandle(mapping) ? ", closed" : ", CloseHandle failed");
    }

    std::string CloseMappings(const std::string& name) {
        int closed = 0;
        for (auto held = held_.begin(); held != held_.end();) {
            if (held->first.rfind("mapping " + name + " ", 0) == 0) {
                closed += CloseHandle(held->second) ? 1 : 0;
                held = held_.erase(held);
            } else {
                ++held;
            }
        }
        return std::to_string(closed) + " closed";
    }

    static std::string ProcessId() {
        const DWORD first = GetCurrentProcessId();
        return std::string(first != 0 ? "not 0" : "0") + (GetCurrentProcessId() == first ? ", the same again" : ", another");
    }

    // A folder's final path, through a handle opened for that alone.
    std::string FolderFinalPath(const std::string& name) const {
        HANDLE folder = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) return "cannot open";
        const std::string out = "final path " + FinalPath(folder);
        return out + (CloseHandle(folder) ? ", closed" : ", CloseHandle failed");
    }

    static std::string ModuleWide() {
        WCHAR wide[MAX_PATH + 1];
        char ansi[MAX_PATH + 1];
        const DWORD wideLength = GetModuleFileNameW(nullptr, wide, MAX_PATH);
        const DWORD ansiLength = GetModuleFileNameA(nullptr, ansi, MAX_PATH);
        if (wideLength == 0 || wideLength >= MAX_PATH) return "no name";
        return Ansi(wide, static_cast<int>(wideLength)) == std::string(ansi, ansiLength) ? "a name; the ANSI one agrees"
                                                                                           : "a name; the ANSI one differs";
    }

    // A filled name's path has a fixed length; its text depends on the directory.
    std::string FullPath(const std::string& name, int size, bool filled) {
        std::string buffer(size + 16, '#');
        char* part = nullptr;
        const DWORD length = GetFullPathNameA(name.c_str(), size, &buffer[0], &part);
        if (filled) {
            return std::to_string(length) + (length > 0 && length < static_cast<DWORD>(size) && buffer[length] == '\0'
                                                 ? " with its NUL"
                                                 : "");
        }
        const bool returned = length > 0 && length < static_cast<DWORD>(size);
        std::string shown = returned ? Shown(buffer.c_str()) : std::string();
        // Lengths of paths below the current directory count from its end.
        const bool relative =
            !name.empty() && name.find(':') == std::string::npos && name[0] != '\\' && name[0] != '/';
        const bool below = returned ? shown.rfind("{cwd}", 0) == 0 : relative;
        std::string out =
            below && length > 0 ? "{cwd}+" + std::to_string(length - cwd_.size()) : std::to_string(length);
        if (!returned) return out;
        if (shown.size() > 64) shown = shown.substr(0, 24) + "\"..\"" + shown.substr(shown.size() - 16);
        out += " \"" + shown + "\"";
        if (part == nullptr) out += " no file part";
        else if (shown == "{cwd}" && part == &buffer[0] + cwd_.rfind('\\') + 1) out += " file part: its last folder";
        else out += " file part \"" + Escape(part) + "\"";
        return out;
    }

    std::string Find(const std::string& name) {
        WIN32_FIND_DATAA found;
        memset(&found, 0, sizeof found);
        HANDLE search = FindFirstFileA(name.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return "not found";
        const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string out = directory ? "directory" : "file";
        out += EqualNoCase(found.cFileName, self_) ? " {self}" : " \"" + Escape(found.cFileName) + "\"";
        if (!directory) out += " size " + SizeText(name, found.nFileSizeLow);
        out += FindClose(search) ? ", closed" : ", FindClose failed";
        return out;
    }

    // The probe's own size differs between the two builds; it is shown as a name.
    std::string SizeText(const std::string& name, DWORD size) const {
        return EqualNoCase(name, self_) ? (size > 0 && size != INVALID_FILE_SIZE ? "{its size}" : "0")
                                        : std::to_string(size);
    }

    std::string Open(const std::string& name, const std::string& access, const std::string& share) {
        HANDLE file = CreateFileA(name.c_str(), Access(access), Share(share), nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "cannot open";
        DWORD high = 0;
        const DWORD size = GetFileSize(file, &high);
        std::string out = "opened, size " + SizeText(name, size) + (high ? " high " + std::to_string(high) : "");
        out += CloseHandle(file) ? ", closed" : ", CloseHandle failed";
        return out;
    }

    std::string Read(const std::string& name, long offset, DWORD count) {
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "cannot open";
        const DWORD moved = SetFilePointer(file, offset, nullptr, FILE_BEGIN);
        std::string out = "moved to " + (moved == INVALID_SET_FILE_POINTER ? std::string("nowhere") : std::to_string(moved));
        std::string bytes(count, '\0');
        DWORD read = 12345;
        const BOOL ok = ReadFile(file, count ? &bytes[0] : nullptr, count, &read, nullptr);
        out += ok ? ", read " + std::to_string(read) + " \"" + Escape(bytes.substr(0, ok ? read : 0)) + "\""
                  : ", ReadFile failed";
        // A second read goes on from where the first ended.
        char next = 0;
        read = 12345;
        out += ReadFile(file, &next, 1, &read, nullptr) ? ", then " + std::to_string(read) : ", then failed";
        out += CloseHandle(file) ? ", closed" : ", CloseHandle failed";
        return out;
    }

    std::string Seek(const std::string& name, long offset) {
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "cannot open";
        auto shown = [](DWORD at) { return at == INVALID_SET_FILE_POINTER ? std::string("fails") : std::to_string(at); };
        std::string out = "from the start " + shown(SetFilePointer(file, offset, nullptr, FILE_BEGIN));
        out += ", from the end " + shown(SetFilePointer(file, offset, nullptr, 2));
        out += CloseHandle(file) ? ", closed" : ", CloseHandle failed";
        return out;
    }

    static std::string Hex(DWORD value) {
        char text[16];
        snprintf(text, sizeof text, "0x%lX", static_cast<unsigned long>(value));
        return text;
    }

    static std::string Memory(const std::string& name) {
        DWORD protection = 0;
        const std::string base = name.substr(0, name.find('+'));
        if (base == "noaccess") protection = PAGE_NOACCESS;
        else if (base == "readonly") protection = PAGE_READONLY;
        else if (base == "readwrite") protection = PAGE_READWRITE;
        else if (base == "execute_read") protection = PAGE_EXECUTE_READ;
        else return "unknown protection";
        if (name.find("+guard") != std::string::npos) protection |= PAGE_GUARD;
        const DWORD page = 4096;
        auto* start = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (start == nullptr) return "VirtualAlloc failed";
        DWORD old = 0;
        std::string out = VirtualProtect(start + page, page, protection, &old) ? "protected, was " + Hex(old) : "refused";
        for (int i = 0; i < 3; ++i) {
            MEMORY_BASIC_INFORMATION info;
            memset(&info, 0xCC, sizeof info);
            const SIZE_T size = VirtualQuery(start + i * page, &info, sizeof info);
            out += "; page " + std::to_string(i) + ": ";
            if (size != sizeof info) {
                out += "query gives " + std::to_string(size);
                continue;
            }
            const auto offset = [&](const void* p) {
                return std::to_string(static_cast<uint8_t*>(const_cast<void*>(p)) - start);
            };
            out += std::string(info.State == MEM_COMMIT ? "committed" : "state " + Hex(info.State)) + " " +
                   Hex(info.Protect) + ", " + std::to_string(info.RegionSize) + " bytes from +" +
                   offset(info.BaseAddress) + ", allocated at +" + offset(info.AllocationBase) + " as " +
                   Hex(info.AllocationProtect) + (info.Type == MEM_PRIVATE ? ", private" : ", type " + Hex(info.Type));
        }
        return out;
    }

    static std::string Event(bool manual) {
        HANDLE event = CreateEventA(nullptr, manual ? TRUE : FALSE, FALSE, nullptr);
        if (event == nullptr) return "not created";
        const auto wait = [&] {
            const DWORD result = WaitForSingleObject(event, 0);
            return result == WAIT_OBJECT_0 ? std::string("signalled") : result == WAIT_TIMEOUT ? std::string("timeout") : Hex(result);
        };
        std::string out = wait();
        out += SetEvent(event) ? ", set" : ", not set";
        out += ", " + wait();
        out += ", " + wait();
        return out;
    }

    static std::string LocalTime() {
        SYSTEMTIME now;
        memset(&now, 0xFF, sizeof now);
        GetLocalTime(&now);
        static const int lengths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool date = now.wYear >= 2000 && now.wYear < 2200 && now.wMonth >= 1 && now.wMonth <= 12 &&
                          now.wDay >= 1 && now.wDay <= lengths[now.wMonth - 1];
        // Zeller's rule, 0 Sunday, for the weekday that date falls on.
        int y = now.wYear, m = now.wMonth;
        if (m < 3) { m += 12; --y; }
        const int weekday = (now.wDay + 13 * (m + 1) / 5 + y + y / 4 - y / 100 + y / 400 + 6) % 7;
        const bool time = now.wHour < 24 && now.wMinute < 60 && now.wSecond < 60 && now.wMilliseconds < 1000;
        return std::string(date ? "a date" : "not a date") + (date && now.wDayOfWeek == weekday ? ", its weekday" : ", another weekday") +
               (time ? ", a time of day" : ", not a time of day");
    }

    std::string Hold(const std::string& tag, const std::string& name, const std::string& access,
                     const std::string& share) {
        HANDLE file = CreateFileA(name.c_str(), Access(access), Share(share), nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "cannot open";
        held_[tag] = file;
        return "held";
    }

    std::string Release(const std::string& tag) {
        auto held = held_.find(tag);
        if (held == held_.end()) return "nothing held";
        const bool closed = CloseHandle(held->second);
        held_.erase(held);
        return closed ? "closed" : "CloseHandle failed";
    }

    std::string self_;
    std::string cwd_;
    std::map<std::string, HANDLE> held_;
};

std::vector<Row> Rows;
bool RowsRead = false;

bool ReadRows() {
    if (RowsRead) return true;
    RowsRead = true;
    return ParseTable(&Rows);
}

}  // namespace

bool RunTable(const std::string& self) {
    if (!ReadRows()) return false;
    Runner runner(self);
    bool ok = true;
    for (const Row& row : Rows) ok = runner.Run(row) && ok;
    runner.CloseHeld();
    fflush(stdout);
    return ok;
}

bool WriteTableFiles(const char* folder) {
    if (!ReadRows()) return false;
    bool ok = true;
    for (const Row& row : Rows) {
        const std::vector<std::string>& f = row.fields;
        const std::string& command = f[0];
        if (command != "file" && command != "append" && command != "file16" && command != "file16be" &&
            command != "dir" &&
            command != "symlink" && command != "hardlink" && command != "readonly") {
            continue;
        }
        const std::string path = std::string(folder) + "/" + (f.size() > 1 ? f[1] : "");
        if (command == "dir") {
            ok = MakeDirectory(path.c_str()) && ok;
            continue;
        }
        if (command == "readonly") {
            ok = MakeReadOnly(path.c_str()) && ok;
            continue;
        }
        if (command == "symlink" || command == "hardlink") {
            // A hard link's target is a path from the folder; a symbolic one's is kept as written.
            const std::string target = command == "hardlink" ? std::string(folder) + "/" + f[2] : f[2];
            ok = f.size() == 3 && MakeLink(path.c_str(), target.c_str(), command == "symlink") && ok;
            continue;
        }
        FILE* out = fopen(path.c_str(), command == "append" ? "ab" : "wb");
        if (out == nullptr || f.size() < 3) {
            fprintf(stderr, "table line %d: cannot write %s\n", row.line, path.c_str());
            if (out) fclose(out);
            ok = false;
            continue;
        }
        if (command == "file16" || command == "file16be") {
            const bool big = command == "file16be";
            fputs(big ? "\xFE\xFF" : "\xFF\xFE", out);
            for (char c : f[2]) {
                fputc(big ? 0 : c, out);
                fputc(big ? c : 0, out);
            }
        } else {
            const int repeat = f.size() > 3 ? atoi(f[3].c_str()) : 1;
            for (int i = 0; i < repeat; ++i) fwrite(f[2].data(), 1, f[2].size(), out);
        }
        ok = fclose(out) == 0 && ok;
    }
    return ok;
}

}  // namespace probe
