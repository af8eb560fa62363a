#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test harness: ") + what + " failed");
    }
}

// A descriptor that is closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() {
        reset();
    }
    [[nodiscard]] int get() const {
        return fd_;
    }
    [[nodiscard]] bool isOpen() const {
        return fd_ >= 0;
    }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

// The two ends of a pipe or of a connected socket pair.
struct Channel {
    Fd read;
    Fd write;
};

Channel makePipe() {
    int fds[2];
    check(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
    return {Fd(fds[0]), Fd(fds[1])};
}

// A packet socket delivers each write as one message, so the reader sees
// exactly where the program's writes began and ended.
Channel makePackets(int sendBuffer) {
    int fds[2];
    check(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
    Channel channel{Fd(fds[0]), Fd(fds[1])};
    if (sendBuffer > 0) {
        check(::setsockopt(channel.write.get(), SOL_SOCKET, SO_SNDBUF, &sendBuffer,
                           sizeof sendBuffer) == 0,
              "setsockopt SO_SNDBUF");
    }
    return channel;
}

void addFlags(int fd, int flags) {
    const int current = ::fcntl(fd, F_GETFL);
    check(current >= 0 && ::fcntl(fd, F_SETFL, current | flags) == 0, "fcntl F_SETFL");
}

// The running program; if the test leaves early, it is killed and reaped.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    [[nodiscard]] pid_t pid() const {
        return pid_;
    }

    // Looks without reaping, so that wait() still gets the status.
    [[nodiscard]] bool hasExited() const {
        siginfo_t info{};
        check(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0,
              "waitid");
        return info.si_pid != 0;
    }

    void wait(ProgramRun& run) {
        int status = 0;
        check(::waitpid(pid_, &status, 0) == pid_, "waitpid");
        pid_ = -1;
        if (WIFEXITED(status)) {
            run.exitStatus = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            run.signal = WTERMSIG(status);
        }
    }

private:
    pid_t pid_;
};

// The harness's environment with `added` ("NAME=value") in place of any
// variable of the same name.
std::vector<char*> environmentWith(std::vector<std::string>& added) {
    const auto nameOf = [](std::string_view variable) {
        return variable.substr(0, variable.find('='));
    };
    std::size_t inherited = 0;
    while (environ[inherited] != nullptr) {
        ++inherited;
    }
    std::vector<char*> environment;
    std::copy_if(environ, environ + inherited, std::back_inserter(environment),
                 [&](const char* variable) {
                     return std::none_of(added.begin(), added.end(), [&](const std::string& mine) {
                         return nameOf(mine) == nameOf(variable);
                     });
                 });
    std::transform(added.begin(), added.end(), std::back_inserter(environment),
                   [](std::string& variable) { return variable.data(); });
    environment.push_back(nullptr);
    return environment;
}

pid_t spawn(const Fd& in, const Fd& out, const Fd& err, const RunOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.get(), STDIN_FILENO);
    switch (options.destination) {
    case Stdout::Pipe:
    case Stdout::NonBlockingPipe:
    case Stdout::Packets:
        posix_spawn_file_actions_adddup2(&actions, out.get(), STDOUT_FILENO);
        break;
    case Stdout::DevFull:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    case Stdout::Closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    }
    posix_spawn_file_actions_adddup2(&actions, err.get(), STDERR_FILENO);

    // The harness ignores SIGPIPE, and an ignored signal stays ignored across
    // exec; unless a test asks for that, the program gets the default back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!options.ignoreSigpipe) {
        sigaddset(&defaults, SIGPIPE);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words = {options.program.empty() ? BUBBLESORT_PATH : options.program};
    std::vector<char*> argv(words.size() + 1, nullptr);
    std::transform(words.begin(), words.end(), argv.begin(),
                   [](std::string& word) { return word.data(); });
    std::vector<std::string> added = options.environment;
    if (!options.fixedClock.empty()) {
        added.insert(added.end(), {std::string("LD_PRELOAD=") + BUBBLESORT_FIXED_CLOCK,
                                   "BUBBLESORT_CLOCK=" + options.fixedClock});
    }
    if (std::any_of(added.begin(), added.end(), [](const std::string& variable) {
            return variable.starts_with("LD_PRELOAD=");
        })) {
        // A sanitized program takes a preloaded library though it comes ahead of the sanitizer's.
        const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
        added.push_back("ASAN_OPTIONS=" +
                        (sanitizerOptions != nullptr ? std::string(sanitizerOptions) + ":" : "") +
                        "verify_asan_link_order=0");
    }
    std::vector<char*> environment = environmentWith(added);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    check(spawned == 0, "posix_spawn");
    return pid;
}

// What Linux has counted of a process so far: its CPU time in milliseconds
// and the times it went to sleep.
struct Usage {
    long cpu = -1;
    long sleeps = -1;
};

Usage usageOf(pid_t pid) {
    Usage usage;
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    std::ifstream schedstat(folder + "schedstat");
    long long nanoseconds = 0;
    if (schedstat >> nanoseconds) {
        usage.cpu = static_cast<long>(nanoseconds / 1000000);
    }
    std::ifstream status(folder + "status");
    std::string line;
    const std::string label = "voluntary_ctxt_switches:";
    while (std::getline(status, line)) {
        if (line.compare(0, label.size(), label) == 0) {
            usage.sleeps = std::strtol(line.c_str() + label.size(), nullptr, 10);
        }
    }
    return usage;
}

// Bytes queued in a pipe.
int queuedIn(const Fd& readEnd) {
    int queued = 0;
    check(::ioctl(readEnd.get(), FIONREAD, &queued) == 0, "ioctl FIONREAD");
    return queued;
}

// Writes what the pipe takes now; a program that has stopped reading leaves
// EPIPE, which is no fault. Returns whether all of the input is written.
bool feed(const Fd& in, const std::string& input, std::size_t& fed) {
    const ssize_t written = ::write(in.get(), input.data() + fed, input.size() - fed);
    if (written >= 0) {
        fed += static_cast<std::size_t>(written);
    } else if (errno == EPIPE) {
        return true;
    } else {
        check(errno == EAGAIN || errno == EINTR, "writing standard input");
    }
    return fed == input.size();
}

// Appends what is there to `sink`; returns false at the end of the stream.
bool drain(const Fd& from, std::string& sink) {
    char buffer[65536];
    const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
        return true;
    }
    if (got > 0) {
        sink.append(buffer, static_cast<std::size_t>(got));
    }
    return got > 0;
}

// Takes one message, that is one of the program's writes.
bool drainPacket(const Fd& from, ProgramRun& run) {
    static std::vector<char> buffer(1 << 22);
    const ssize_t got = ::recv(from.get(), buffer.data(), buffer.size(), MSG_TRUNC);
    if (got < 0 && errno == EINTR) {
        return true;
    }
    check(got < 0 || static_cast<std::size_t>(got) <= buffer.size(), "receiving a whole write");
    if (got > 0) {
        run.writes.emplace_back(buffer.data(), static_cast<std::size_t>(got));
        run.out += run.writes.back();
    }
    return got > 0;
}

// One poll loop feeds standard input and drains both outputs, so that neither
// side can block the other however much each of them holds.
class Session {
public:
    Session(std::string programInput, RunOptions runOptions)
        : input(std::move(programInput)), options(std::move(runOptions)) {
        // The harness itself writes to pipes whose reader may be gone.
        std::signal(SIGPIPE, SIG_IGN);
        if (options.destination == Stdout::NonBlockingPipe) {
            // The smallest pipe fills after a page, and the flag is shared
            // with the program's descriptor, as when a parent set it.
            check(::fcntl(out.write.get(), F_SETPIPE_SZ, 4096) >= 0, "fcntl F_SETPIPE_SZ");
            addFlags(out.write.get(), O_NONBLOCK);
            // Left unread for a while, so that the program finds it full; a
            // correct program waits and loses nothing.
            holdTicks = 20;
        }
        addFlags(in.write.get(), O_NONBLOCK);
    }

    ProgramRun run() {
        Child child(spawn(in.read, out.write, err.write, options));
        in.read.reset();
        out.write.reset();
        err.write.reset();
        if (input.empty()) {
            in.write.reset();
        }
        while (in.write.isOpen() || out.read.isOpen() || err.read.isOpen()) {
            step(child);
        }
        child.wait(result);
        return result;
    }

private:
    void step(const Child& child) {
        const bool holding = holdTicks > 0 || pause == Pause::Filling || pause == Pause::Paused;
        pollfd fds[3] = {{in.write.get(), POLLOUT, 0},
                         {holding ? -1 : out.read.get(), POLLIN, 0},
                         {err.read.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 3, holding ? 10 : -1);
        check(ready >= 0 || errno == EINTR, "poll");
        if (holding && !in.write.isOpen()) {
            holdTicks = child.hasExited() ? 0 : holdTicks - 1;
            stepPause(child);
        }
        if (ready <= 0) {
            return;
        }
        if (fds[0].revents != 0 && feed(in.write, input, fed)) {
            in.write.reset();
        }
        if (fds[1].revents != 0 && !readStdout()) {
            out.read.reset();
        }
        if (fds[2].revents != 0 && !drain(err.read, result.err)) {
            err.read.reset();
        }
    }

    // The reader waits for the pipe to fill, then pauses; a pipe that does not
    // fill, or a program that ends first, leaves cpuWhilePaused at -1.
    void stepPause(const Child& child) {
        if (pause != Pause::Filling && pause != Pause::Paused) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (child.hasExited() || now > fillingDeadline) {
            pause = Pause::Done;
        } else if (pause == Pause::Filling && !pipeStillFilling()) {
            pause = Pause::Paused;
            pauseEnd = now + std::chrono::seconds(1);
            beforePause = usageOf(child.pid());
        } else if (pause == Pause::Paused && now >= pauseEnd) {
            pause = Pause::Done;
            const Usage afterPause = usageOf(child.pid());
            result.cpuWhilePaused = afterPause.cpu - beforePause.cpu;
            result.sleepsWhilePaused = afterPause.sleeps - beforePause.sleeps;
        }
    }

    // The pipe has filled once what it holds stays the same for a while.
    bool pipeStillFilling() {
        constexpr int unchangedTicks = 5;
        const int queued = queuedIn(out.read);
        ticksUnchanged = queued == queuedBefore ? ticksUnchanged + 1 : 0;
        queuedBefore = queued;
        return queued == 0 || ticksUnchanged < unchangedTicks;
    }

    // Returns false once the reader is done: at the end of the output, or
    // when the text that ends the reading has arrived.
    bool readStdout() {
        const std::size_t before = result.out.size();
        const bool more = options.destination == Stdout::Packets ? drainPacket(out.read, result)
                                                                 : drain(out.read, result.out);
        const std::string& until = options.until;
        const std::size_t from = before >= until.size() ? before - until.size() : 0;
        return more && (until.empty() || result.out.find(until, from) == std::string::npos);
    }

    std::string input;
    RunOptions options;
    Channel in = makePipe();
    Channel out =
        options.destination == Stdout::Packets ? makePackets(options.packetSendBuffer) : makePipe();
    Channel err = makePipe();
    int holdTicks = 0;
    enum class Pause { None, Filling, Paused, Done };
    Pause pause = options.pauseReader ? Pause::Filling : Pause::None;
    std::chrono::steady_clock::time_point fillingDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::chrono::steady_clock::time_point pauseEnd;
    Usage beforePause;
    int queuedBefore = 0;
    int ticksUnchanged = 0;
    std::size_t fed = 0;
    ProgramRun result;
};

}  // namespace

ProgramRun runProgram(const std::string& input, const RunOptions& options) {
    return Session(input, options).run();
}

ProgramRun runProgram(const std::string& input, Stdout destination) {
    RunOptions options;
    options.destination = destination;
    return runProgram(input, options);
}

RunOptions readingUntil(const std::string& text) {
    RunOptions options;
    options.until = text;
    return options;
}
