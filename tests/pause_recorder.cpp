// Preloaded into the program by a test: writes every pause the program asks
// nanosleep for, in nanoseconds, one a line, to the file that
// BUBBLESORT_PAUSES names, then sleeps as asked. A nap written a thousand
// times too long keeps a reader waiting, which no timing test could tell from a
// loaded machine; the pauses asked for tell it at once.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using Nanosleep = int (*)(const timespec*, timespec*);

void record(const timespec* request) {
    const char* const path = std::getenv("BUBBLESORT_PAUSES");
    if (path == nullptr || request == nullptr) {
        return;
    }
    const int file = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0) {
        return;
    }
    char text[32];
    const std::int64_t nanoseconds = std::int64_t{request->tv_sec} * 1000000000 + request->tv_nsec;
    char* end = std::to_chars(text, text + sizeof text - 1, nanoseconds).ptr;
    *end++ = '\n';
    // A lost record shows as a missing pause, which the test reports.
    [[maybe_unused]] const ssize_t written =
        ::write(file, text, static_cast<std::size_t>(end - text));
    ::close(file);
}

}  // namespace

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name): the header's are reserved
extern "C" int nanosleep(const timespec* request, timespec* remaining) {
    // dlsym hands back an object pointer; POSIX guarantees it converts to the function's.
    static const auto next =
        reinterpret_cast<Nanosleep>(::dlsym(RTLD_NEXT, "nanosleep"));  // NOLINT
    record(request);
    return next(request, remaining);
}
