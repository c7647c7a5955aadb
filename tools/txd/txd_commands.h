// The commands of veldrane-txd (build, list, extract), with the streams they
// print to given, so that their rules can be tried without starting a program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace txdtool {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Where a command prints: what it wrote, and what is wrong.
struct Console {
    std::FILE* out;
    std::FILE* err;
};

// `args` as a program receives them, UTF-8: the program's name, the command, its
// options and operands. Returns the exit status.
int Run(const std::vector<std::string>& args, const Console& console);

}  // namespace txdtool
