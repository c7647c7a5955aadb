// How long the shipped DLL's attach takes: the host check, the radar layout
// (67 INI reads and patches), the HUD path, five hooks and eight threads.
// Each run attaches a fresh copy in a child process; prints the median.
//
//   qemu-i386 build/sim/bench/veldrane-bench-attach ASI DATA_FOLDER [RUNS]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/shipped_dll.h"
#include "support/plugin_env.h"

namespace {

// Seconds on the monotonic clock, whose origin is arbitrary: only the difference of two calls
// means anything.
double Seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ASI DATA_FOLDER [RUNS]\n", argv[0]);
        return 2;
    }
    // Text that atoi reads as 0, or a negative count, still gives one run, so times is never empty
    // below.
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            test::GameFolder game;
            for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
                std::filesystem::copy(entry.path(), game.path() + "/Veldrane/" + entry.path().filename().string());
            }
            sim::ShippedDll dll;
            std::string error;
            if (!dll.Load(argv[1], error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                _exit(1);
            }
            // The clock starts after the folder copy and the load, so only Attach is timed.
            const double start = Seconds();
            const bool attached = dll.Attach();
            const double spent = Seconds() - start;
            if (!attached) _exit(1);
            (void)!write(pipeEnds[1], &spent, sizeof spent);
            // _exit ends the child here, without running destructors or going on with the parent's
            // loop.
            _exit(0);
        }
        // With the parent's write end closed, a child that exits without writing gives read an end
        // of file, not an endless wait.
        close(pipeEnds[1]);
        double spent = 0;
        const bool got = read(pipeEnds[0], &spent, sizeof spent) == sizeof spent;
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // One failed run ends the benchmark, so the figures never cover fewer runs than asked for.
        if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
        times.push_back(spent);
    }
    // Sorted, the middle element is the median: index 7 of 15 runs. An even count takes the upper
    // middle, index 2 of 4.
    std::sort(times.begin(), times.end());
    std::printf("attach of the shipped DLL, %d runs under qemu-i386: median %.2f ms, fastest %.2f ms, slowest %.2f ms\n",
                runs, times[times.size() / 2] * 1e3, times.front() * 1e3, times.back() * 1e3);
    return 0;
}
