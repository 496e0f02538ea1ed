// Runs a check in a forked child, for conditions that must not touch the test process (a
// file-size limit). The child's result comes back through a pipe, not its exit status, which a
// tool watching the process (valgrind) may replace.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// fn returns 0 when every check in the child held, else a bit mask of what failed; -1 when the
// child could not run or report.
inline int RunInChild(const std::function<int()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        int nResult = fn();
        ssize_t n = write(fds[1], &nResult, sizeof nResult);
        _exit(n == static_cast<ssize_t>(sizeof nResult) ? 0 : 1);
    }
    close(fds[1]);
    int nResult = -1;
    if (read(fds[0], &nResult, sizeof nResult) != static_cast<ssize_t>(sizeof nResult))
        nResult = -1;
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    return nResult;
}
