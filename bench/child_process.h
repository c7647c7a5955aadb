// Runs one benchmark state in a child process of its own, with a fresh game folder, and
// brings its result back through a pipe: the plug-in's state, like the game's, lasts for
// the whole process, so every state needs a process of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <type_traits>

#include "support/plugin_env.h"

namespace bench {

// Result must be trivially copyable and have an `ok` member, set to 0 here when the child
// did not deliver a whole result (it crashed, or could not be started).
template <typename Result, typename Measure>
Result RunInChild(const Measure& measure) {
    static_assert(std::is_trivially_copyable_v<Result>, "the result crosses a pipe as bytes");
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(channel[0]);
        test::GameFolder game;
        const Result result = measure(game);
        (void)!write(channel[1], &result, sizeof result);
        std::error_code ignored;
        std::filesystem::remove_all(game.path(), ignored);
        // The plug-in's threads never end: leave without waiting for them.
        _exit(0);
    }
    close(channel[1]);
    Result result;
    size_t got = 0;
    while (got < sizeof result) {
        const ssize_t n = read(channel[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof result) result.ok = 0;
    return result;
}

}  // namespace bench
