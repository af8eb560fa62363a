// Preloaded into the program by the tests: the clock it reads, which seeds
// its random case, stands still at the second that BUBBLESORT_CLOCK gives.
// faketime's library would do the same, but it makes shared memory named after
// each process, and a process killed by a test leaves its name behind for the
// next one with the same id, which then fails.

#include <dlfcn.h>

#include <cstdlib>
#include <ctime>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the header's are reserved
extern "C" std::time_t time(std::time_t* result) {
    const char* const clock = std::getenv("BUBBLESORT_CLOCK");
    if (clock == nullptr) {
        using Time = std::time_t (*)(std::time_t*);
        // dlsym hands back an object pointer; POSIX guarantees it converts to the function's.
        static const auto next = reinterpret_cast<Time>(::dlsym(RTLD_NEXT, "time"));  // NOLINT
        return next(result);
    }
    const auto seconds = static_cast<std::time_t>(std::strtoll(clock, nullptr, 10));
    if (result != nullptr) {
        *result = seconds;
    }
    return seconds;
}
