// The probe under a real Windows runtime (Wine): the current directory is the folder.
//   probe.exe < TABLE
#include <windows.h>

#include <string>

#include "probe.h"

namespace probe {

bool EnterFolder(const char* folder) { return SetCurrentDirectoryA(folder) != 0; }

std::string CurrentDirectory() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, buffer);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

std::string OwnFileName(const char*) {
    char buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    const std::string path(buffer, length < MAX_PATH ? length : 0);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MakeDirectory(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

}  // namespace probe

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && !probe::EnterFolder(argv[1]))) return 2;
    return probe::RunTable(probe::OwnFileName(argv[0])) ? 0 : 1;
}
