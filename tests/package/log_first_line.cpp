// Starts the shipped DLL in the simulated host, as the game does, and prints the
// first line it wrote into Veldrane.log: what a player's log says the version is.
//
//   log_first_line ASI DATA_FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/shipped_dll.h"
#include "support/plugin_env.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: log_first_line ASI DATA_FOLDER\n");
        return 2;
    }
    test::GameFolder game;
    std::error_code error;
    std::filesystem::copy(argv[2], game.path() + "/Veldrane", std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "cannot copy %s: %s\n", argv[2], error.message().c_str());
        return 1;
    }
    sim::ShippedDll dll;
    std::string failure;
    if (!dll.Load(argv[1], failure) || !dll.Attach()) {
        std::fprintf(stderr, "the DLL did not start: %s\n", failure.c_str());
        return 1;
    }
    sim::RunFor(100);
    std::ifstream log(game.path() + "/Veldrane/Veldrane.log", std::ios::binary);
    std::string line;
    if (!std::getline(log, line)) {
        std::fprintf(stderr, "the DLL wrote no log\n");
        return 1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("%s\n", line.c_str());
    dll.Detach();
    return 0;
}
