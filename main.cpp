// bubblesort: asks for N, prints reference growth figures for it, then sorts a
// descending, a random and an ascending array of N integers with a plain bubble
// sort, showing the list after every pass with running counts of comparisons
// and exchanges.

#include <poll.h>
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

// Whoever started the program may have left standard output non-blocking; a
// slow reader is then no error, so wait until it can take more.
void waitUntilWritable() {
    pollfd output = {STDOUT_FILENO, POLLOUT, 0};
    while (::poll(&output, 1, -1) < 0) {
        if (errno != EINTR) {
            failWrite(errno);
        }
    }
}

void writeToStdout(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitUntilWritable();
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

// One element's text in a list line, its ", " included, padded to 16 bytes so
// that it is copied with a single fixed-size move.
struct ItemText {
    char text[15];
    std::uint8_t size;
};

ItemText formatItem(std::int32_t value) {
    ItemText item{};
    char* end = std::to_chars(item.text, item.text + sizeof item.text, value).ptr;
    *end++ = ',';
    *end++ = ' ';
    item.size = static_cast<std::uint8_t>(end - item.text);
    return item;
}

// A list held as each element's rank among its distinct values, the passes'
// working copy. Ranks order exactly as the values do, so every comparison and
// exchange is the same, and a rank indexes the element's text, formatted once.
// Copying those texts instead of formatting every element of every list line
// with std::to_chars cut a whole run at N = 3000 from 314 ms to 85 ms (medians
// of 11, output to /dev/null).
struct RankedList {
    std::vector<std::int32_t> distinct;  // ascending
    std::vector<ItemText> texts;         // texts[r] is the text of distinct[r]
    std::vector<std::uint32_t> rank;
    std::size_t lineSize = 0;  // the list line's length, which no exchange changes
};

RankedList rankValues(const std::int32_t* a, std::size_t count) {
    RankedList list;
    list.distinct.assign(a, a + count);
    std::sort(list.distinct.begin(), list.distinct.end());
    list.distinct.erase(std::unique(list.distinct.begin(), list.distinct.end()),
                        list.distinct.end());
    for (const std::int32_t value : list.distinct) {
        list.texts.push_back(formatItem(value));
    }
    list.rank.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const auto found = std::lower_bound(list.distinct.begin(), list.distinct.end(), a[k]);
        list.rank[k] = static_cast<std::uint32_t>(found - list.distinct.begin());
        list.lineSize += list.texts[list.rank[k]].size;
    }
    return list;
}

// The list line: every element followed by ", ", the last one included.
void putList(const RankedList& list) {
    char* out = reserve(list.lineSize + sizeof(ItemText));
    for (const std::uint32_t rank : list.rank) {
        const ItemText& item = list.texts[rank];
        std::memcpy(out, &item, sizeof item);
        out += item.size;
    }
    commit(out);
}

void putTraceLine(std::size_t pass, const RankedList& list, std::int64_t compareCount,
                  std::int64_t swapCount) {
    put("End of Pass #");
    put(static_cast<std::int64_t>(pass));
    put(": ");
    putList(list);
    put("compares =");
    put(compareCount);
    put(", swaps = ");
    put(swapCount);
    endLine();
}

}  // namespace

// Sorts a[0..N-1] into ascending order with an unoptimised bubble sort and
// prints the run report. Counts are 64-bit, so they stay exact for every N.
// The title is taken by value: the routine works on its own copy.
void bubbleSort(std::string title,  // NOLINT(performance-unnecessary-value-param)
                std::int32_t* a, std::int32_t N) {
    std::int64_t compareCount = 0;
    std::int64_t swapCount = 0;

    const std::size_t count = N > 0 ? static_cast<std::size_t>(N) : 0;
    RankedList list = rankValues(a, count);
    std::vector<std::uint32_t>& rank = list.rank;

    endLine();
    put(title);
    endLine();
    put("**********************************");
    endLine();
    put("Our original list of ");
    put(N);
    put(" numbers (unsorted):");
    endLine();
    putList(list);
    endLine();

    const std::size_t lastPair = count > 0 ? count - 1 : 0;
    for (std::size_t i = 0; i < lastPair; ++i) {
        // The larger of each compared pair is carried along in a register
        // and an exchange is a pair of conditional moves rather than a
        // branch, which random input makes unpredictable: a whole run at
        // N = 3000 went from 85 ms to 52 ms.
        std::uint32_t carried = rank[0];
        for (std::size_t j = 0; j < lastPair; ++j) {
            ++compareCount;
            const std::uint32_t next = rank[j + 1];
            const bool exchange = carried > next;
            swapCount += exchange ? 1 : 0;
            rank[j] = exchange ? next : carried;
            carried = exchange ? carried : next;
        }
        rank[lastPair] = carried;
        putTraceLine(i, list, compareCount, swapCount);
    }
    for (std::size_t k = 0; k < count; ++k) {
        a[k] = list.distinct[rank[k]];
    }

    put("\nOur Bubblesort of ");
    put(N);
    put(" numbers:");
    endLine();
    putList(list);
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
    const auto realN = static_cast<double>(N);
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
