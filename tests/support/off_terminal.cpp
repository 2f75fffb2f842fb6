// SPDX-License-Identifier: MIT
// A program run in a session of its own with no terminal, its output read through pipes.
#include "tests/support/off_terminal.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The parent makes two pipes and forks. The child rewires its standard streams and executes the
// program, while the parent collects both pipes until they reach end of file and only then reaps
// the child. Waiting first could hang, as a child blocked on a full pipe never exits.
constexpr int EXEC_FAILED = 127;

[[noreturn]] void run_child(const std::vector<std::string> &argv,
                            const std::vector<std::string> &environment,
                            const std::string &stdout_path, int out, int errors) {
    // The new session drops the controlling terminal; what remains of a terminal is the
    // standard streams, which are replaced next.
    setsid();
    for (const std::string &entry : environment) {
        // Only the first '=' splits, so "A=b=c" sets A to "b=c", and "A=" sets it to an empty
        // string.
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            unsetenv(entry.c_str());
        else
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    const int null_input = open("/dev/null", O_RDONLY);
    const int output = stdout_path.empty() ? out : open(stdout_path.c_str(), O_WRONLY);
    // _exit skips the exit handlers and stdio buffers copied from the test process by fork.
    if (null_input < 0 || output < 0)
        _exit(EXEC_FAILED);
    // dup2 clears close-on-exec on the copies, so the streams survive execv while the original
    // pipe ends close.
    dup2(null_input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // execv does no PATH search, so argv[0] has to be a path.
    execv(args[0], args.data());
    _exit(EXEC_FAILED);
}

} // namespace

OffTerminalRun run_off_terminal(const std::vector<std::string> &argv,
                                const std::vector<std::string> &environment,
                                const std::string &stdout_path) {
    OffTerminalRun run;
    int out[2];
    int errors[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    if (pipe2(errors, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0)
        run_child(argv, environment, stdout_path, out[1], errors[1]);
    // While the parent held a write end, read would never report end of file.
    close(out[1]);
    close(errors[1]);
    // Both pipes at once, so that a program filling one cannot stall on it.
    struct pollfd ends[2] = {{out[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
    std::string *into[2] = {&run.out, &run.errors};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(ends[i].fd);
                // poll skips negative descriptors and zeroes their revents, so a finished pipe is
                // left alone.
                ends[i].fd = -1;
                --open_ends;
            }
        }
    }
    for (const pollfd &end : ends)
        if (end.fd >= 0)
            close(end.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit code of 3 gives 3; death by a signal leaves the initial -1.
    if (pid > 0 && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}
