// Runs the built bubblesort executable the way a user's shell would.
#pragma once

#include <string>

struct ProgramRun {
    std::string out;
    std::string err;
    int exitStatus = -1;  // -1 when the program was killed by a signal
    int signal = 0;       // the signal that ended it, 0 if it exited
};

enum class Stdout {
    Pipe,     // captured in ProgramRun::out
    DevFull,  // every write fails with ENOSPC
    Closed,   // descriptor 1 is not open
};

// Feeds `input` on standard input and closes it.
ProgramRun runProgram(const std::string& input, Stdout destination = Stdout::Pipe);

// Reads standard output only until `marker` has appeared, then closes the
// reader, as `| grep -m1` would.
ProgramRun runUntil(const std::string& input, const std::string& marker);
