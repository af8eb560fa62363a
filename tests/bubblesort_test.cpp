// End-to-end tests: the program's contract is what it writes, so these drive
// the built executable through pipes and compare its output with literal text
// or with an independent model of the plain bubble sort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "program.h"

namespace {

const std::string hyphens(40, '-');

struct Reports {
    std::string head;  // prompt, banner, reference block and its empty line
    std::string worst;
    std::string random;
    std::string best;
};

Reports splitReports(const std::string& out) {
    const std::size_t worst = out.find("\nworst Case:\n");
    const std::size_t random = out.find("\nRandom Case:\n");
    const std::size_t best = out.find("\nBest Case:\n");
    if (worst == std::string::npos || random == std::string::npos || best == std::string::npos) {
        ADD_FAILURE() << "the three reports are not all there:\n" << out.substr(0, 2000);
        return {};
    }
    return {out.substr(0, worst), out.substr(worst, random - worst),
            out.substr(random, best - random), out.substr(best)};
}

// The incoming list of a report: its fifth line, "v, v, ..., v, ".
Values incomingList(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    for (int k = 0; k < 5; ++k) {
        std::getline(lines, line);
    }
    return valuesOf(line);
}

std::string head(const std::string& N, const std::string& log, const std::string& nLog,
                 const std::string& halfProduct, const std::string& square,
                 const std::string& squareOfNMinus1) {
    return "N? Bubble Sort Optimizations\n" + hyphens + "\nReference Values for N = " + N +
           "\nLog(N) = logarithmic =" + log + "\nNLog(N) = linearithmic = " + nLog +
           "\n(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = " + halfProduct +
           "\nN^2 = N-squared = quadratic = " + square +
           "\n(N-1)^2 = (N-1) squared = quadratic =  " + squareOfNMinus1 + "\n\n";
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(Program, FourPrintsTheWorkedExample) {
    const ProgramRun run = runProgram("4\n");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Reports reports = splitReports(run.out);
    EXPECT_EQ(reports.head, head("4", "2", "8", "6", "16", "9"));
    EXPECT_EQ(reports.worst,
              "\n"
              "worst Case:\n"
              "**********************************\n"
              "Our original list of 4 numbers (unsorted):\n"
              "4, 3, 2, 1, \n"
              "End of Pass #0: 3, 2, 1, 4, compares =3, swaps = 3\n"
              "End of Pass #1: 2, 1, 3, 4, compares =6, swaps = 5\n"
              "End of Pass #2: 1, 2, 3, 4, compares =9, swaps = 6\n"
              "\n"
              "Our Bubblesort of 4 numbers:\n"
              "1, 2, 3, 4, \n"
              "\n"
              "Number of elements (N) = 4\n"
              "Number of compares = 9\n"
              "Number of swaps = 6\n"
              "What behavior in terms of N does your # of compares imply????\n"
              "What behavior in terms of N does your # of swaps imply????\n");
    EXPECT_EQ(reports.best,
              "\n"
              "Best Case:\n"
              "**********************************\n"
              "Our original list of 4 numbers (unsorted):\n"
              "1, 2, 3, 4, \n"
              "End of Pass #0: 1, 2, 3, 4, compares =3, swaps = 0\n"
              "End of Pass #1: 1, 2, 3, 4, compares =6, swaps = 0\n"
              "End of Pass #2: 1, 2, 3, 4, compares =9, swaps = 0\n"
              "\n"
              "Our Bubblesort of 4 numbers:\n"
              "1, 2, 3, 4, \n"
              "\n"
              "Number of elements (N) = 4\n"
              "Number of compares = 9\n"
              "Number of swaps = 0\n"
              "What behavior in terms of N does your # of compares imply????\n"
              "What behavior in terms of N does your # of swaps imply????\n");
}

TEST(Program, EmptyNPrintsEmptyReports) {
    const ProgramRun run = runProgram("0");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(splitReports(run.out).random,
              "\n"
              "Random Case:\n"
              "**********************************\n"
              "Our original list of 0 numbers (unsorted):\n"
              "\n"
              "\n"
              "Our Bubblesort of 0 numbers:\n"
              "\n"
              "\n"
              "Number of elements (N) = 0\n"
              "Number of compares = 0\n"
              "Number of swaps = 0\n"
              "What behavior in terms of N does your # of compares imply????\n"
              "What behavior in terms of N does your # of swaps imply????\n");
}

struct ModelCase {
    std::string input;
    std::int64_t N;
};

// Names the cases in test listings by their input, white space made visible
// and a long input cut short.
std::string visible(const std::string& input) {
    constexpr std::size_t longestShown = 40;
    std::string shown;
    for (const char c : input.substr(0, longestShown)) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            shown += c;
        }
    }
    return "'" + shown + (input.size() > longestShown ? "...'" : "'");
}

void PrintTo(const ModelCase& c, std::ostream* out) {
    *out << visible(c.input);
}

// Every report, the random one included, is what a plain bubble sort prints
// for the report's own incoming list.
void expectReportsMatchModel(const std::string& out, std::int64_t N) {
    const Reports reports = splitReports(out);

    Values descending;
    Values ascending;
    for (std::int64_t k = 0; k < N; ++k) {
        descending.push_back(N - k);
        ascending.push_back(k + 1);
    }
    EXPECT_EQ(reports.worst, modelReport("worst Case:", N, descending));
    EXPECT_EQ(reports.best, modelReport("Best Case:", N, ascending));

    const Values random = incomingList(reports.random);
    ASSERT_EQ(static_cast<std::int64_t>(random.size()), std::max<std::int64_t>(N, 0));
    for (const std::int64_t value : random) {
        EXPECT_GE(value, 1);
        EXPECT_LE(value, N);
    }
    EXPECT_EQ(reports.random, modelReport("Random Case:", N, random));
    EXPECT_NE(reports.random.find("\nNumber of swaps = " + std::to_string(countInversions(random)) +
                                  "\n"),
              std::string::npos);
}

class MatchesModel : public testing::TestWithParam<ModelCase> {};

TEST_P(MatchesModel, AllThreeReports) {
    const auto& [input, N] = GetParam();
    const ProgramRun run = runProgram(input);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectReportsMatchModel(run.out, N);
}

INSTANTIATE_TEST_SUITE_P(Program, MatchesModel,
                         testing::Values(ModelCase{"-2147483648", -2147483648LL},
                                         ModelCase{"-5", -5}, ModelCase{"0", 0}, ModelCase{"1", 1},
                                         ModelCase{"2", 2}, ModelCase{"3", 3}, ModelCase{"7", 7},
                                         ModelCase{"", 16}, ModelCase{"300", 300}));

struct HeadCase {
    std::string input;
    std::string head;
};

void PrintTo(const HeadCase& c, std::ostream* out) {
    *out << visible(c.input);
}

class ReferenceBlock : public testing::TestWithParam<HeadCase> {};

TEST_P(ReferenceBlock, IsExact) {
    const ProgramRun run = runProgram(GetParam().input, readingUntil("\n\n"));
    EXPECT_TRUE(startsWith(run.out, GetParam().head)) << run.out.substr(0, 600);
}

INSTANTIATE_TEST_SUITE_P(
    Program, ReferenceBlock,
    testing::Values(
        HeadCase{"0", head("0", "-inf", "-nan", "0", "0", "1")},
        HeadCase{"1", head("1", "0", "0", "0", "1", "0")},
        HeadCase{"", head("16", "4", "64", "120", "256", "225")},
        HeadCase{"-5", head("-5", "-nan", "-nan", "15", "25", "36")},
        HeadCase{"-2147483648", head("-2147483648", "-nan", "-nan", "2305843010287435776",
                                     "4611686018427387904", "4611686022722355201")},
        // The first N whose (N-1)^2 leaves the 32-bit range.
        HeadCase{"46342",
                 head("46342", "15.5", "718303", "1073767311", "2147580964", "2147488281")},
        HeadCase{"10000001", head("10000001", "23.2535", "2.32535e+08", "50000005000000",
                                  "100000020000001", "100000000000000")},
        HeadCase{"2147483647", head("2147483647", "31", "6.6572e+10", "2305843005992468481",
                                    "4611686014132420609", "4611686009837453316")}));

class ReadsN : public testing::TestWithParam<ModelCase> {};

// N is read as `std::cin >> N` reads an int.
TEST_P(ReadsN, AsFormattedIntInput) {
    const auto& [input, N] = GetParam();
    const ProgramRun run = runProgram(input, readingUntil("\n\n"));
    EXPECT_NE(run.out.find("\nReference Values for N = " + std::to_string(N) + "\n"),
              std::string::npos)
        << run.out.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(Program, ReadsN,
                         testing::Values(ModelCase{"", 16}, ModelCase{" \n\t \n", 16},
                                         ModelCase{"abc", 0}, ModelCase{"-", 0},
                                         ModelCase{"+ 5", 0}, ModelCase{"\n\n  12\n", 12},
                                         ModelCase{"+8", 8}, ModelCase{"5abc", 5},
                                         ModelCase{"7 3", 7},
                                         // More than a pipe holds, never read by the program, which
                                         // meanwhile writes more than a pipe holds.
                                         ModelCase{"300 " + std::string(1 << 20, '8'), 300},
                                         ModelCase{"99999999999", 2147483647},
                                         ModelCase{"-99999999999", -2147483648LL}));

class TooLarge : public testing::TestWithParam<ModelCase> {};

TEST_P(TooLarge, StopsAfterTheReferenceBlock) {
    const auto& [input, N] = GetParam();
    const ProgramRun run = runProgram(input);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "bubblesort: N = " + std::to_string(N) +
                           " is too large; the largest N this program sorts is 10000000\n");
    const std::string lastFigure =
        "(N-1)^2 = (N-1) squared = quadratic =  " + std::to_string((N - 1) * (N - 1)) + "\n\n";
    EXPECT_TRUE(run.out.ends_with(lastFigure)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Program, TooLarge,
                         testing::Values(ModelCase{"10000001", 10000001},
                                         ModelCase{"99999999999", 2147483647}));

TEST(Program, SortsTheLargestN) {
    const std::string marker = "Our original list of 10000000 numbers (unsorted):\n10000000, ";
    const ProgramRun run = runProgram("10000000", readingUntil(marker));
    EXPECT_NE(run.out.find(marker), std::string::npos) << run.err;
}

struct WriteErrorCase {
    Stdout destination;
    std::string reason;
};

void PrintTo(const WriteErrorCase& c, std::ostream* out) {
    *out << c.reason;
}

class WriteError : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteError, IsReportedAndFails) {
    const ProgramRun run = runProgram("5", GetParam().destination);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "bubblesort: write error: " + GetParam().reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(Program, WriteError,
                         testing::Values(WriteErrorCase{Stdout::DevFull, "No space left on device"},
                                         WriteErrorCase{Stdout::Closed, "Bad file descriptor"}));

TEST(Program, ReaderThatGoesAwayEndsTheRunWithSigpipe) {
    const ProgramRun run = runProgram("3000", readingUntil("End of Pass #0: "));
    EXPECT_EQ(run.signal, SIGPIPE);
    EXPECT_EQ(run.err, "");
}

TEST(Program, ReaderThatGoesAwayWithSigpipeIgnoredIsAWriteError) {
    RunOptions options = readingUntil("End of Pass #0: ");
    options.ignoreSigpipe = true;
    const ProgramRun run = runProgram("3000", options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "bubblesort: write error: Broken pipe\n");
}

// What the program's writes are when every line is written by itself as soon
// as it is complete: the prompt alone, and the two literals that carry their
// own newline joined to the line they precede.
std::vector<std::string> writesLineByLine(const std::string& out) {
    const std::string prompt = "N? ";
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (startsWith(out, prompt)) {
        lines.push_back(prompt);
        start = prompt.size();
    }
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::size_t next = end == std::string::npos ? out.size() : end + 1;
        lines.push_back(out.substr(start, next - start));
        start = next;
    }
    std::vector<std::string> writes;
    for (const std::string& line : lines) {
        const bool joined =
            !writes.empty() && (writes.back() == "Bubble Sort Optimizations\n" ||
                                (writes.back() == "\n" && startsWith(line, "Our Bubblesort of ")));
        if (joined) {
            writes.back() += line;
        } else {
            writes.push_back(line);
        }
    }
    return writes;
}

TEST(Program, WritesEveryLineByItselfAsSoonAsItIsComplete) {
    const ProgramRun run = runProgram("300", Stdout::Packets);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_GT(run.writes.size(), 3U * 300U);
    EXPECT_EQ(run.writes, writesLineByLine(run.out));
}

// A packet socket refuses a write longer than its send buffer and takes the
// shorter ones after it, so a line that fails can be told from the rest.
TEST(Program, WriteThatFailsPartWayStopsTheRun) {
    RunOptions options;
    options.destination = Stdout::Packets;
    options.packetSendBuffer = 4096;
    const ProgramRun run = runProgram("3000", options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "bubblesort: write error: Message too long\n");
    // Everything up to the first list line, which is too long, and nothing after it.
    ASSERT_FALSE(run.writes.empty());
    EXPECT_EQ(run.writes.back(), "Our original list of 3000 numbers (unsorted):\n");
    EXPECT_TRUE(
        startsWith(run.out, head("3000", "11.5507", "34652.2", "4498500", "9000000", "8994001") +
                                "\nworst Case:\n" + asterisks + "\n"))
        << run.out;
}

// Lines of N = 1000 are longer than the room a pipe has left now and then, so
// a non-blocking write takes part of a line.
TEST(Program, NonBlockingOutputLosesNothing) {
    const ProgramRun run = runProgram("1000", Stdout::NonBlockingPipe);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    expectReportsMatchModel(run.out, 1000);
}

class PausedReader : public testing::TestWithParam<Stdout> {};

// A reader that pauses, as a `less` waiting for its user, must find the
// program asleep, in its write or waiting for room, rather than trying again
// and again or napping and looking; and then get everything.
TEST_P(PausedReader, FindsTheProgramAsleep) {
    RunOptions options;
    options.destination = GetParam();
    options.pauseReader = true;
    const ProgramRun run = runProgram("1000", options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_GE(run.cpuWhilePaused, 0) << "the pipe did not fill";
    // Trying all through the second takes most of it even on a loaded
    // machine, and looking again after every nap wakes the program thousands
    // of times; asleep, it takes next to nothing and wakes at most once.
    EXPECT_LT(run.cpuWhilePaused, 100);
    EXPECT_LT(run.sleepsWhilePaused, 50);
    expectReportsMatchModel(run.out, 1000);
}

INSTANTIATE_TEST_SUITE_P(Program, PausedReader,
                         testing::Values(Stdout::Pipe, Stdout::NonBlockingPipe),
                         [](const testing::TestParamInfo<Stdout>& test) {
                             return test.param == Stdout::Pipe ? "Pipe" : "NonBlockingPipe";
                         });

// A file for the pause recorder to write, removed when the test is done.
class PausesFile {
public:
    PausesFile() {
        const int file = ::mkstemp(path_);
        EXPECT_GE(file, 0);
        ::close(file);
    }
    PausesFile(const PausesFile&) = delete;
    PausesFile& operator=(const PausesFile&) = delete;
    ~PausesFile() {
        ::unlink(path_);
    }

    [[nodiscard]] std::vector<std::string> environment() const {
        return {std::string("LD_PRELOAD=") + BUBBLESORT_PAUSE_RECORDER,
                std::string("BUBBLESORT_PAUSES=") + path_};
    }
    [[nodiscard]] std::string text() const {
        std::ifstream recorded(path_);
        return {std::istreambuf_iterator<char>(recorded), std::istreambuf_iterator<char>()};
    }

private:
    char path_[32] = "/tmp/bubblesort-pauses.XXXXXX";
};

// Starts /bin/sh -c `script` with the pause recorder preloaded.
pid_t startShell(const std::string& script, const PausesFile& pauses) {
    std::vector<std::string> variables = pauses.environment();
    for (char** variable = environ; *variable != nullptr; ++variable) {
        variables.emplace_back(*variable);  // after the recorder's, which come first
    }
    std::vector<char*> environment(variables.size() + 1, nullptr);
    std::transform(variables.begin(), variables.end(), environment.begin(),
                   [](std::string& variable) { return variable.data(); });
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string text = script;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environment.data()), 0);
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The recorder itself, on naps of known length: one line each, in nanoseconds, none lost.
TEST(PauseRecorder, RecordsEveryNapInNanoseconds) {
    const PausesFile pauses;
    ASSERT_EQ(waitFor(startShell("sleep 0.05; sleep 0.002", pauses)), 0);
    EXPECT_EQ(pauses.text(), "50000000\n2000000\n")
        << "expected a 50 ms nap and a 2 ms one, in nanoseconds, one a line";
}

// The system call the process is in, as /proc shows it; -1 when it is running or gone.
long systemCallOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    if (!(file >> number)) {
        return -1;
    }
    return number;
}

// A recorder that only records, and lets the program go on at once, would hide a nap of any
// length: the process must be found asleep in the call it made.
TEST(PauseRecorder, SleepsAsAsked) {
    const PausesFile pauses;
    const pid_t pid = startShell("exec sleep 60", pauses);
    bool asleep = false;
    while (!asleep && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        const long call = systemCallOf(pid);
        asleep = !pauses.text().empty() && (call == SYS_nanosleep || call == SYS_clock_nanosleep);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (asleep) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(asleep) << "sleep 60 under the recorder ended without sleeping; it recorded "
                        << pauses.text();
}

// While it waits for a reader to make room, the program naps and looks again:
// each nap must be short, or the reader would wait on it once it has read.
TEST(Program, NapsWhileWaitingForRoomAreShort) {
    const PausesFile recorded;
    RunOptions options;
    options.pauseReader = true;
    options.environment = recorded.environment();
    const ProgramRun run = runProgram("1000", options);
    std::istringstream lines(recorded.text());
    std::vector<long long> pauses;
    long long nanoseconds = 0;
    while (lines >> nanoseconds) {
        pauses.push_back(nanoseconds);
    }
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    ASSERT_FALSE(pauses.empty()) << "the program never napped while its reader paused";
    for (const long long pause : pauses) {
        EXPECT_LT(pause, 1000000) << "a nap of " << pause << " ns, expected less than 1 ms";
    }
}

TEST(Program, RandomCaseComesFromTheGenerator) {
    constexpr std::size_t N = 300;
    const ProgramRun run = runProgram(std::to_string(N));
    const Values random = incomingList(splitReports(run.out).random);
    ASSERT_EQ(random.size(), N);
    EXPECT_FALSE(std::is_sorted(random.begin(), random.end()));
    EXPECT_FALSE(std::is_sorted(random.rbegin(), random.rend()));
    // N independent draws from 1..N repeat some values and miss about a third.
    const std::set<std::int64_t> distinct(random.begin(), random.end());
    EXPECT_GT(distinct.size(), N / 2);
    EXPECT_LT(distinct.size(), N);
}

// The generator is seeded with the clock: the same second gives the same
// random case, another second another one.
TEST(Program, RandomCaseFollowsTheClock) {
    const auto randomCaseAt = [](const std::string& clock) {
        RunOptions options;
        options.fixedClock = clock;
        const ProgramRun run = runProgram("300", options);
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return incomingList(splitReports(run.out).random);
    };
    const Values first = randomCaseAt("1767225600");
    ASSERT_EQ(first.size(), 300U);
    EXPECT_EQ(randomCaseAt("1767225600"), first);
    EXPECT_NE(randomCaseAt("1767225601"), first);
}

// Reads the terminal until `text` shows (with no text, until the program has
// closed it) or until nothing has come for a few seconds.
std::string readTerminalUntil(int terminal, const std::string& text) {
    std::string seen;
    while (text.empty() || seen.find(text) == std::string::npos) {
        pollfd ready = {terminal, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

TEST(Program, PromptShowsOnATerminalBeforeAnyInput) {
    int terminal = -1;
    int side = -1;
    ASSERT_EQ(::openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_adddup2(&actions, side, fd);
    }
    posix_spawn_file_actions_addclose(&actions, terminal);
    char path[] = BUBBLESORT_PATH;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(side);

    EXPECT_EQ(readTerminalUntil(terminal, "N? "), "N? ");
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the program should wait for N";

    ASSERT_EQ(::write(terminal, "2\n", 2), 2);
    const std::string rest = readTerminalUntil(terminal, "");
    EXPECT_NE(rest.find("Reference Values for N = 2\r\n"), std::string::npos) << rest;
    EXPECT_NE(rest.find("\r\nBest Case:\r\n"), std::string::npos) << rest;
    ::close(terminal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
