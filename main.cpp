// bubblesort: asks for N, prints reference growth figures for it, then sorts a
// descending, a random and an ascending array of N integers with a plain bubble
// sort, showing the list after every pass with running counts of comparisons
// and exchanges.

#include <unistd.h>

// What only a Linux pipe needs is left out of the WebAssembly build, whose
// headers declare these calls all the same.
#ifndef __EMSCRIPTEN__
#define BUBBLESORT_LINUX_PIPES 1
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Three arrays of this many elements take 120 MB; beyond it a run could not
// finish in any useful time, as the output grows with N squared.
constexpr std::int64_t largestSortedN = 10000000;

// How many elements N stands for: a negative N has none.
std::size_t elementCount(std::int32_t N) {
    return N > 0 ? static_cast<std::size_t>(N) : 0;
}

// ---- Checked writes ----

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
// slow reader is then no error, so sleep until it can take more.
void waitUntilWritable() {
#ifdef BUBBLESORT_LINUX_PIPES
    pollfd descriptor = {STDOUT_FILENO, POLLOUT, 0};
    while (::poll(&descriptor, 1, -1) < 0) {
        if (errno != EINTR) {
            failWrite(errno);
        }
    }
#else
    failWrite(EAGAIN);
#endif
}

// Writes all of `text`: a write may take only part of it, as a non-blocking
// pipe does when it has less room than the text.
void writeToStdout(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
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
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A pipe holds 64 KB by default and a line at N = 46342 is 320 KB, so every
// line would wake the reader several times. A pipe of 1 MB, the most an
// ordinary user may ask for, saves most of those wake-ups (bench/run tail).
// Returns the pipe's capacity, or 0 when standard output is no pipe or the
// system refuses.
std::size_t enlargePipe() {
#if defined(BUBBLESORT_LINUX_PIPES) && defined(F_SETPIPE_SZ)
    constexpr int largestPipe = 1 << 20;
    const int capacity = ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, largestPipe);
    return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
#else
    return 0;
#endif
}

// ---- Standard output, line by line ----

// Collects the text of the line being built. Every line end writes it out, so
// each line reaches the reader as soon as it is complete, even through a pipe;
// text that carries its own newline waits for the next line end.
class Output {
public:
    void put(std::string_view text) {
        pending.append(text);
    }

    void put(std::int64_t value) {
        char digits[20];
        char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        pending.append(digits, end);
    }

    // Reals print as the standard stream prints them by default.
    void putReal(double value) {
        std::ostringstream text;
        text << value;
        pending.append(text.str());
    }

    void endLine() {
        pending.push_back('\n');
        flush();
    }

    // Writes what is pending without a line end, as for the prompt.
    void flush() {
        write(pending);
        pending.clear();
    }

    // Writes a line built elsewhere, its line end included, in one write.
    void writeLine(std::string_view line) {
        if (pending.empty()) {
            write(line);
        } else {
            put(line);
            flush();
        }
    }

    // With a pipe's capacity, each line first waits for room in the pipe.
    void setPipeCapacity(std::size_t capacity) {
        pipeCapacity = capacity;
        queuedAtMost = capacity;
    }

private:
    void write(std::string_view text) {
        if (text.empty()) {
            return;
        }
        waitForRoomInPipe(text.size());
        writeToStdout(text);
        queuedAtMost += text.size();
    }

    // A reader that takes from a full pipe wakes the writer blocked on it,
    // which puts back what was taken and blocks again: with `tail`, which takes
    // 8 KB at a time, millions of wake-ups at N = 46342. Waiting a moment for
    // the reader to make room for a whole line keeps the pipe short of full,
    // and neither side wakes the other (bench/run versus ... tail). A reader
    // that takes less than a page during a pause, such as a `less` waiting for
    // its user, is left to the blocking write, where the program sleeps.
    void waitForRoomInPipe([[maybe_unused]] std::size_t size) {
#if defined(BUBBLESORT_LINUX_PIPES) && defined(FIONREAD)
        // A write puts its first (size modulo a page) bytes into the partly
        // filled page when they fit there, and the rest into new pages. With
        // lines of about one length, the bytes queued take about
        // queued * linePages / size pages.
        constexpr std::size_t pageSize = 4096;
        const std::size_t pipePages = pipeCapacity / pageSize;
        const std::size_t linePages = (size + pageSize - 1) / pageSize;
        if (linePages + 1 > pipePages) {
            return;
        }
        const auto hasRoom = [&](std::size_t queued) {
            const std::size_t queuedPages = (queued * linePages + size - 1) / size;
            return queuedPages + linePages + 1 <= pipePages;
        };
        // Asking the pipe for every line costs more than it saves (bench/run).
        if (hasRoom(queuedAtMost)) {
            return;
        }
        constexpr timespec pause = {0, 50000};
        int queued = 0;
        int queuedBefore = INT_MAX;  // the first look needs no progress
        while (::ioctl(STDOUT_FILENO, FIONREAD, &queued) == 0 &&
               !hasRoom(static_cast<std::size_t>(queued)) &&
               queuedBefore - queued >= static_cast<int>(pageSize)) {
            queuedBefore = queued;
            ::nanosleep(&pause, nullptr);
        }
        queuedAtMost = static_cast<std::size_t>(queued);
#endif
    }

    std::string pending;
    std::size_t pipeCapacity = 0;
    // What the pipe held when last asked, and all written since: the reader
    // may have taken some of it, but the pipe holds no more than this.
    std::size_t queuedAtMost = 0;
};

// The program's standard output: bubbleSort and main write through it alone.
Output output;

// ---- List lines ----

// One element's text in a list line, its ", " included, in a 16-byte record
// that is copied with one fixed-size move.
struct ItemText {
    char text[15];  // "-2147483648, " fits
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

// The texts of the values in a range, each formatted once, so that a list
// line is made of copies rather than of std::to_chars calls, much the larger
// cost (bench/run). The range starts at the smallest value and holds at most
// largestTable values, so the table takes at most 16 MB; values beyond it,
// only at N in the millions, are formatted as they are written.
class ItemTexts {
public:
    static constexpr std::size_t largestTable = std::size_t{1} << 20;

    ItemTexts(const std::int32_t* a, std::size_t count) {
        if (count == 0) {
            return;
        }
        const auto [smallest, largest] = std::minmax_element(a, a + count);
        lowest = *smallest;
        const auto range = static_cast<std::size_t>(std::int64_t{*largest} - lowest + 1);
        table.resize(std::min(range, largestTable));
        for (std::size_t offset = 0; offset < table.size(); ++offset) {
            table[offset] =
                formatItem(static_cast<std::int32_t>(lowest + static_cast<std::int64_t>(offset)));
        }
    }

    // A reference, so that a list line is copied straight from the table; the
    // text of a value beyond the table is formatted into `scratch`.
    [[nodiscard]] const ItemText& of(std::int32_t value) const {
        const auto offset = static_cast<std::size_t>(std::int64_t{value} - lowest);
        if (offset < table.size()) {
            return table[offset];
        }
        scratch = formatItem(value);
        return scratch;
    }

    // Writes the items of values[0..count) from `out` on. Every item takes at
    // least 3 bytes ("v, "), so the five after an item hold more than the rest
    // of its 16-byte record: all items but the last five are copied as whole
    // records, one move each, and the next items cover the bytes past them;
    // the last five are copied at their own size, so nothing past the items
    // is touched.
    void write(char* out, const std::int32_t* values, std::size_t count) const {
        constexpr std::size_t exactlyCopied = 5;
        const std::size_t wholeRecords = count > exactlyCopied ? count - exactlyCopied : 0;
        for (std::size_t k = 0; k < wholeRecords; ++k) {
            const ItemText& item = of(values[k]);
            std::memcpy(out, &item, sizeof item);
            out += item.size;
        }
        for (std::size_t k = wholeRecords; k < count; ++k) {
            const ItemText& item = of(values[k]);
            std::memcpy(out, item.text, item.size);
            out += item.size;
        }
    }

private:
    std::int64_t lowest = 0;
    std::vector<ItemText> table;
    mutable ItemText scratch{};
};

struct RunningCounts {
    std::int64_t compares;
    std::int64_t swaps;
};

// The list line of an array, kept from one trace line to the next with room
// before it for "End of Pass #i: " and after it for the counts, so that a
// trace line is composed where the list stands.
//
// After pass i the last i + 1 places hold their final values and never change
// again. Their text stays in place, as the line's length never changes, and
// only the front is written anew: half the items of a run (bench/run). A pass
// without an exchange leaves the whole list as it was.
class ListLine {
public:
    ListLine(const std::int32_t* a, std::size_t count) : texts(a, count), frontCount(count) {
        std::size_t listSize = 0;
        for (std::size_t k = 0; k < count; ++k) {
            listSize += texts.of(a[k]).size;
        }
        line.resize(prefixRoom + listSize + suffixRoom);
        listEnd = prefixRoom + listSize;
        texts.write(&line[prefixRoom], a, count);
    }

    // Brings the text up to date after a pass, given the run's swaps so far.
    // The pass settled the last place of the front, which leaves the front.
    void showPass(const std::int32_t* a, std::int64_t swapCount) {
        if (swapCount > swapsShown) {
            texts.write(&line[prefixRoom], a, frontCount);
            swapsShown = swapCount;
        }
        --frontCount;
    }

    // "v, v, ..., v, " and its line end.
    std::string_view listLine() {
        line[listEnd] = '\n';
        return {&line[prefixRoom], listEnd + 1 - prefixRoom};
    }

    // "End of Pass #i: v, v, ..., v, compares =c, swaps = s" and its line end.
    std::string_view traceLine(std::size_t pass, RunningCounts counts) {
        constexpr std::string_view passLabel = "End of Pass #";
        static_assert(passLabel.size() + maxDigits + 2 <= prefixRoom);
        char number[maxDigits];
        const char* const numberEnd = std::to_chars(number, number + maxDigits, pass).ptr;
        const std::string_view passNumber(number, static_cast<std::size_t>(numberEnd - number));
        char* const begin = &line[prefixRoom - passLabel.size() - passNumber.size() - 2];
        char* out = append(begin, passLabel);
        out = append(out, passNumber);
        append(out, ": ");

        static_assert(10 + maxDigits + 10 + maxDigits + 1 <= suffixRoom);
        out = &line[listEnd];
        out = append(out, "compares =");
        out = std::to_chars(out, out + maxDigits, counts.compares).ptr;
        out = append(out, ", swaps = ");
        out = std::to_chars(out, out + maxDigits, counts.swaps).ptr;
        *out++ = '\n';
        return {begin, static_cast<std::size_t>(out - begin)};
    }

private:
    static constexpr std::size_t maxDigits = 20;
    static constexpr std::size_t prefixRoom = 40;  // the pass number and its label
    static constexpr std::size_t suffixRoom = 64;  // the counts and their labels

    static char* append(char* out, std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    ItemTexts texts;
    std::vector<char> line;
    std::size_t listEnd = 0;
    std::size_t frontCount;  // the places not yet settled
    std::int64_t swapsShown = 0;
};

}  // namespace

// Sorts a[0..N-1] into ascending order with an unoptimised bubble sort and
// prints the run report. Counts are 64-bit, so they stay exact for every N.
// `title` is taken by value, as the routine's interface has it; it is only
// printed.
void bubbleSort(std::string title,  // NOLINT(performance-unnecessary-value-param)
                std::int32_t* a, std::int32_t N) {
    std::int64_t compareCount = 0;
    std::int64_t swapCount = 0;
    const std::size_t count = elementCount(N);

    output.endLine();
    output.put(title);
    output.endLine();
    output.put("**********************************");
    output.endLine();
    output.put("Our original list of ");
    output.put(N);
    output.put(" numbers (unsorted):");
    output.endLine();
    ListLine list(a, count);
    output.writeLine(list.listLine());

    for (std::size_t i = 0; i + 1 < count; ++i) {
        for (std::size_t j = 0; j + 1 < count; ++j) {
            ++compareCount;
            if (a[j] > a[j + 1]) {
                ++swapCount;
                std::swap(a[j], a[j + 1]);
            }
        }
        list.showPass(a, swapCount);
        output.writeLine(list.traceLine(i, {.compares = compareCount, .swaps = swapCount}));
    }

    output.put("\nOur Bubblesort of ");
    output.put(N);
    output.put(" numbers:");
    output.endLine();
    output.writeLine(list.listLine());
    output.endLine();
    output.put("Number of elements (N) = ");
    output.put(N);
    output.endLine();
    output.put("Number of compares = ");
    output.put(compareCount);
    output.endLine();
    output.put("Number of swaps = ");
    output.put(swapCount);
    output.endLine();
    output.put("What behavior in terms of N does your # of compares imply????");
    output.endLine();
    output.put("What behavior in terms of N does your # of swaps imply????");
    output.endLine();
}

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    output.setPipeCapacity(enlargePipe());

    int N = 16;
    output.put("N? ");
    output.flush();
    std::cin >> N;

    // 64-bit figures are exact for every 32-bit N, N - 1 included.
    const std::int64_t nMinus1 = std::int64_t{N} - 1;
    const auto realN = static_cast<double>(N);
    output.put("Bubble Sort Optimizations\n");
    output.put("----------------------------------------");
    output.endLine();
    output.put("Reference Values for N = ");
    output.put(N);
    output.endLine();
    output.put("Log(N) = logarithmic =");
    output.putReal(std::log2(realN));
    output.endLine();
    output.put("NLog(N) = linearithmic = ");
    output.putReal(std::log2(realN) * realN);
    output.endLine();
    output.put("(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = ");
    output.put(N * nMinus1 / 2);
    output.endLine();
    output.put("N^2 = N-squared = quadratic = ");
    output.put(std::int64_t{N} * N);
    output.endLine();
    output.put("(N-1)^2 = (N-1) squared = quadratic =  ");
    output.put(nMinus1 * nMinus1);
    output.endLine();
    output.endLine();

    if (N > largestSortedN) {
        writeToStderr("bubblesort: N = " + std::to_string(N) +
                      " is too large; the largest N this program sorts is " +
                      std::to_string(largestSortedN) + "\n");
        return 1;
    }

    const std::size_t count = elementCount(N);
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
