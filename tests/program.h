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
    // With RunOptions::slowReader: what the program was doing at each look
    // while its reader was slow, a system call's number or -1 when running.
    std::vector<long> seenWhileSlow;
};

enum class Stdout {
    Pipe,             // captured in ProgramRun::out
    NonBlockingPipe,  // a one-page pipe set O_NONBLOCK, read only once it has had time to fill
    Packets,          // a packet socket that keeps every write apart in ProgramRun::writes
    DevFull,          // every write fails with ENOSPC
    Closed,           // descriptor 1 is not open
};

struct RunOptions {
    Stdout destination = Stdout::Pipe;
    // When not empty, standard output's reader goes away once this text has
    // arrived, as `| grep -m1` would.
    std::string until;
    // Starts the program with SIGPIPE ignored, as some parents do; otherwise
    // it starts with SIGPIPE's default action.
    bool ignoreSigpipe = false;
    // For Stdout::Packets: the program's send buffer, which bounds one write.
    int packetSendBuffer = 0;
    // Reads standard output a byte at a time for a while once the input is
    // written, as a shell's `read` does, looking at what the program does
    // meanwhile; then reads the rest as usual.
    bool slowReader = false;
};

// Feeds `input` on standard input while collecting the output, and reaps the
// program on every path, an exception included.
ProgramRun runProgram(const std::string& input, const RunOptions& options);

ProgramRun runProgram(const std::string& input, Stdout destination = Stdout::Pipe);

// Options that close standard output's reader once `text` has arrived.
RunOptions readingUntil(const std::string& text);
