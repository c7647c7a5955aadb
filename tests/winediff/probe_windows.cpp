// The probe under a real Windows runtime (Wine): the current directory is the folder.
//   probe.exe < TABLE
#include <windows.h>

#include <string>

#include "probe.h"

namespace probe {

// Answers the probe's platform questions with Win32 calls; main enters the folder if one is given,
// then hands the program's own file name to the shared RunTable.
bool EnterFolder(const char* folder) { return SetCurrentDirectoryA(folder) != 0; }

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    // On success the length excludes the terminator; for a too small buffer it is the size needed,
    // so failure and overlong paths both give an empty string.
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

std::string OwnFileName(const char*) {
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    // A truncated path returns MAX_PATH itself, so it becomes empty like a failure.
    const std::string path(buffer, length < MAX_PATH ? length : 0);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

std::basic_string<WCHAR> WideName(const std::string& utf8) {
    // UTF-16 never needs more units than UTF-8 has bytes: a two-byte "é" gets three slots and is
    // cut to one. The spare slot keeps the buffer nonempty for an empty name.
    std::basic_string<WCHAR> wide(utf8.size() + 1, 0);
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                           static_cast<int>(wide.size()));
    wide.resize(length > 0 ? length : 0);
    return wide;
}

bool MakeReadOnly(const char* path) { return SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY) != 0; }

bool MakeLink(const char*, const char*, bool) { return false; }  // the folder is written on Linux

}  // namespace probe

int main(int argc, char** argv) {
    // Without an argument the current directory stays as it is; exit code 2 means bad arguments or
    // folder, 1 a failed table.
    if (argc > 2 || (argc == 2 && !probe::EnterFolder(argv[1]))) return 2;
    return probe::RunTable(probe::OwnFileName(argv[0])) ? 0 : 1;
}
