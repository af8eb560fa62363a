// bubblesort: asks for N, prints reference growth figures for it, then sorts a
// descending, a random and an ascending array of N integers with a plain bubble
// sort, showing the list after every pass with running counts of comparisons
// and exchanges.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Three arrays of this many elements take 120 MB; beyond it a run could not
// finish in any useful time, as the output grows with N squared.
constexpr std::int64_t largestSortedN = 10000000;

// Text waiting for the next line end. Every line end writes it out, so each
// line reaches the reader as soon as it is complete, even through a pipe.
std::vector<char> pending(1 << 16);
std::size_t pendingSize = 0;

void writeToStderr(std::string_view text) {
    // Nothing sensible is left to do when standard error fails too.
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

[[noreturn]] void failWrite(int error) {
    writeToStderr(std::string("bubblesort: write error: ") + std::strerror(error) + "\n");
    std::exit(1);
}

void writeToStdout(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            failWrite(errno);
        }
        if (written == 0) {
            failWrite(ENOSPC);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void flushPending() {
    writeToStdout(pending.data(), pendingSize);
    pendingSize = 0;
}

// Returns room for at least `size` more bytes at the end of the pending text.
char* reserve(std::size_t size) {
    if (pending.size() - pendingSize < size) {
        pending.resize(std::max(pending.size() * 2, pendingSize + size));
    }
    return pending.data() + pendingSize;
}

void commit(const char* end) {
    pendingSize = static_cast<std::size_t>(end - pending.data());
}

void put(std::string_view text) {
    char* out = reserve(text.size());
    std::memcpy(out, text.data(), text.size());
    commit(out + text.size());
}

void put(std::int64_t value) {
    constexpr std::size_t longestInt64 = 20;
    char* out = reserve(longestInt64);
    commit(std::to_chars(out, out + longestInt64, value).ptr);
}

// Reals print as the standard stream prints them by default.
void putReal(double value) {
    std::ostringstream text;
    text << value;
    put(text.str());
}

void endLine() {
    put("\n");
    flushPending();
}

// The list line: every element followed by ", ", the last one included.
void putList(const std::int32_t* a, std::int64_t N) {
    for (std::int64_t k = 0; k < N; ++k) {
        put(a[k]);
        put(", ");
    }
}

}  // namespace

// Sorts a[0..N-1] into ascending order with an unoptimised bubble sort and
// prints the run report. Counts are 64-bit, so they stay exact for every N.
void bubbleSort(std::string title, std::int32_t* a, std::int32_t N) {
    std::int64_t compareCount = 0;
    std::int64_t swapCount = 0;

    endLine();
    put(title);
    endLine();
    put("**********************************");
    endLine();
    put("Our original list of ");
    put(N);
    put(" numbers (unsorted):");
    endLine();
    putList(a, N);
    endLine();

    const std::int64_t lastPair = static_cast<std::int64_t>(N) - 1;
    for (std::int64_t i = 0; i < lastPair; ++i) {
        for (std::int64_t j = 0; j < lastPair; ++j) {
            ++compareCount;
            if (a[j] > a[j + 1]) {
                ++swapCount;
                const std::int32_t temp = a[j];
                a[j] = a[j + 1];
                a[j + 1] = temp;
            }
        }
        put("End of Pass #");
        put(i);
        put(": ");
        putList(a, N);
        put("compares =");
        put(compareCount);
        put(", swaps = ");
        put(swapCount);
        endLine();
    }

    put("\nOur Bubblesort of ");
    put(N);
    put(" numbers:");
    endLine();
    putList(a, N);
    endLine();
    endLine();
    put("Number of elements (N) = ");
    put(N);
    endLine();
    put("Number of compares = ");
    put(compareCount);
    endLine();
    put("Number of swaps = ");
    put(swapCount);
    endLine();
    put("What behavior in terms of N does your # of compares imply????");
    endLine();
    put("What behavior in terms of N does your # of swaps imply????");
    endLine();
}

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    int N = 16;
    put("N? ");
    flushPending();
    std::cin >> N;

    // 64-bit figures are exact for every 32-bit N, N - 1 included.
    const std::int64_t n = N;
    const double realN = static_cast<double>(N);
    put("Bubble Sort Optimizations\n");
    put("----------------------------------------");
    endLine();
    put("Reference Values for N = ");
    put(n);
    endLine();
    put("Log(N) = logarithmic =");
    putReal(std::log2(realN));
    endLine();
    put("NLog(N) = linearithmic = ");
    putReal(std::log2(realN) * realN);
    endLine();
    put("(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = ");
    put(n * (n - 1) / 2);
    endLine();
    put("N^2 = N-squared = quadratic = ");
    put(n * n);
    endLine();
    put("(N-1)^2 = (N-1) squared = quadratic =  ");
    put((n - 1) * (n - 1));
    endLine();
    endLine();

    if (n > largestSortedN) {
        writeToStderr("bubblesort: N = " + std::to_string(n) +
                      " is too large; the largest N this program sorts is " +
                      std::to_string(largestSortedN) + "\n");
        return 1;
    }

    // A negative N prints its reports with no elements.
    const std::size_t count = N > 0 ? static_cast<std::size_t>(N) : 0;
    std::vector<std::int32_t> randomCase(count);
    std::vector<std::int32_t> worstCase(count);
    std::vector<std::int32_t> bestCase(count);
    for (std::size_t k = 0; k < count; ++k) {
        randomCase[k] = std::rand() % N + 1;
    }
    for (std::size_t k = 0; k < count; ++k) {
        worstCase[k] = N - static_cast<std::int32_t>(k);
        bestCase[k] = static_cast<std::int32_t>(k) + 1;
    }

    bubbleSort("worst Case:", worstCase.data(), N);
    bubbleSort("Random Case:", randomCase.data(), N);
    bubbleSort("Best Case:", bestCase.data(), N);
    return 0;
}
