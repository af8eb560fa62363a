// Runs the built bubblesort executable the way a user's shell would.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    std::string out;
    std::string err;
    std::vector<std::string> writes;  // each write(2) on its own, for Stdout::Packets
    int exitStatus = -1;              // -1 when the program was killed by a signal
    int signal = 0;                   // the signal that ended it, 0 if it exited
    // With RunOptions::pauseReader, over the second that the reader paused:
    // the program's CPU time in milliseconds, and how many times it went to
    // sleep (its voluntary context switches); both -1 if the pause never began.
    long cpuWhilePaused = -1;
    long sleepsWhilePaused = -1;
};

enum class Stdout {
    Pipe,             // captured in ProgramRun::out
    NonBlockingPipe,  // a one-page pipe set O_NONBLOCK, read only once it has had time to fill
    Packets,          // a packet socket that keeps every write apart in ProgramRun::writes
    DevFull,          // every write fails with ENOSPC
    Closed,           // descriptor 1 is not open
};

struct RunOptions {
    // The executable to run; empty for the program under test.
    std::string program;
    Stdout destination = Stdout::Pipe;
    // When not empty, standard output's reader goes away once this text has
    // arrived, as `| grep -m1` would.
    std::string until;
    // Starts the program with SIGPIPE ignored, as some parents do; otherwise
    // it starts with SIGPIPE's default action.
    bool ignoreSigpipe = false;
    // For Stdout::Packets: the program's send buffer, which bounds one write.
    int packetSendBuffer = 0;
    // Once the input is written, stops reading standard output until the
    // program has filled the pipe, then pauses a second more, as a `less`
    // waiting for its user does, measuring the program's CPU time over that
    // second; then reads the rest as usual.
    bool pauseReader = false;
    // When not empty, the program's clock stands still at this second, such
    // as "1767225600" (2026-01-01 00:00:00 UTC).
    std::string fixedClock;
    // Variables added to the program's environment, as "NAME=value".
    std::vector<std::string> environment;
};

// Feeds `input` on standard input while collecting the output, and reaps the
// program on every path, an exception included.
ProgramRun runProgram(const std::string& input, const RunOptions& options);

ProgramRun runProgram(const std::string& input, Stdout destination = Stdout::Pipe);

// Options that close standard output's reader once `text` has arrived.
RunOptions readingUntil(const std::string& text);
