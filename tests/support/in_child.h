// Runs a case in a forked child, so that a start which ends the process, a
// fault, or state the simulated host keeps cannot end or touch the test itself.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test {

// `body`'s result as the child's exit status (0 to 255), or -1 when the child
// ended on a signal (a crash) or could not be made.
inline int RunInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    if (child < 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test
