#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test harness: ") + what + " failed");
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        check(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
        read = fds[0];
        write = fds[1];
    }
};

// Reads both streams to their end, or stdout until `marker` when it is given.
void collect(int outFd, int errFd, ProgramRun& run, const std::string& marker) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        check(::poll(fds, 2, -1) >= 0, "poll");
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<size_t>(got));
            }
            const bool reachedMarker =
                k == 0 && !marker.empty() && run.out.find(marker) != std::string::npos;
            if (got <= 0 || reachedMarker) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

ProgramRun spawnAndWait(const std::string& input, Stdout destination, const std::string& marker) {
    // The harness itself writes to pipes whose reader may be gone.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe in;
    Pipe out;
    Pipe err;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    switch (destination) {
    case Stdout::Pipe:
        posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
        break;
    case Stdout::DevFull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::Closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);

    // A test runner that ignores SIGPIPE would pass that on to the program.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    char path[] = BUBBLESORT_PATH;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    check(spawned == 0, "posix_spawn");

    // The input is far smaller than a pipe's buffer, so this never blocks. A
    // program that stopped before reading it leaves EPIPE, which is no fault.
    const ssize_t written = ::write(in.write, input.data(), input.size());
    check(written == static_cast<ssize_t>(input.size()) || errno == EPIPE,
          "writing standard input");
    ::close(in.write);

    ProgramRun run;
    collect(out.read, err.read, run, marker);

    int status = 0;
    check(::waitpid(pid, &status, 0) == pid, "waitpid");
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

}  // namespace

ProgramRun runProgram(const std::string& input, Stdout destination) {
    return spawnAndWait(input, destination, "");
}

ProgramRun runUntil(const std::string& input, const std::string& marker) {
    return spawnAndWait(input, Stdout::Pipe, marker);
}
