/*
 * Forks the program with its three standard streams on pipes, then feeds its input and drains both
 * outputs in one poll loop, so that a child filling one output is not stuck while the parent waits
 * on the other. The loop ends when both outputs reach end of file, and only then is the child
 * reaped and its status translated.
 */
#include "tests/firmware/support/ToolRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace halvex::test {

ToolResult RunTool(const ToolRun& run) {
    int in[2], out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the program, while the dup2 copies
    // survive. Otherwise the child would hold the write end of its own input and never see it end.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const auto& [name, value] : run.environment) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        for (const auto& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent. 127 is the
        // shell's status for a command that could not be run.
        _exit(127);
    }
    // While the parent held the write ends of the outputs, its reads would never reach end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child that exits without reading its input then causes a write error here instead of
    // killing the test. The setting is process-wide and stays.
    signal(SIGPIPE, SIG_IGN);

    ToolResult result;
    std::size_t written = 0;
    int inFd = in[1];
    if (run.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        if (poll(fds, inFd >= 0 ? 3 : 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with no data left may report only POLLHUP; the read that follows
            // returns 0 and marks the stream as ended.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            else (i == 0 ? outOpen : errOpen) = false;
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inFd, run.input.data() + written, run.input.size() - written);
            // A write may take only part of the input, so the next one resumes from this offset.
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == run.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 is reported as 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace halvex::test
