// The probe over the simulated Windows layer: the folder plays C:\GAME.
//   probe --write FOLDER < TABLE   writes the table's files into FOLDER
//   probe FOLDER < TABLE           runs the table's calls
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "probe.h"
#include "sim/sim.h"
#include "sim/sim_internal.h"

namespace probe {

bool EnterFolder(const char* folder) {
    sim::SetGameFolder(folder);
    return true;
}

std::string CurrentDirectory() { return sim::CurrentDirectory(); }

std::string OwnFileName(const char* argv0) {
    const char* slash = strrchr(argv0, '/');
    return slash ? slash + 1 : argv0;
}

bool MakeDirectory(const char* path) { return mkdir(path, 0755) == 0; }

std::basic_string<WCHAR> WideName(const std::string& utf8) { return sim::Utf8ToWide(utf8); }

bool MakeReadOnly(const char* path) { return chmod(path, 0444) == 0; }

bool MakeLink(const char* path, const char* target, bool symbolic) {
    return (symbolic ? symlink(target, path) : link(target, path)) == 0;
}

}  // namespace probe

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "--write") == 0) return probe::WriteTableFiles(argv[2]) ? 0 : 1;
    if (argc != 2 || !probe::EnterFolder(argv[1])) return 2;
    return probe::RunTable(probe::OwnFileName(argv[0])) ? 0 : 1;
}
