// bubblesort: asks for N, prints reference growth figures for it, then sorts a
// descending, a random and an ascending array of N integers with a plain bubble
// sort, showing the list after every pass with running counts of comparisons
// and exchanges.
//
// The sort, bubbleSort, comes first and main after it. What they print with is
// at the end of the file: it is made fast there, apart from the sort, and every
// line it prints shows the array as it is, whatever a changed pass does to it.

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
#include <initializer_list>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// ---- What bubbleSort and main print with, defined after main ----

// Three arrays of this many elements take 120 MB; beyond it a run could not
// finish in any useful time, as the output grows with N squared.
constexpr std::int64_t largestSortedN = 10000000;

// How many elements N stands for: a negative N has none.
std::size_t elementCount(std::int32_t N);

struct RunningCounts {
    std::int64_t compares;
    std::int64_t swaps;
};

// One piece of a fixed-text line: a text, or an integer in plain decimal.
class Piece {
public:
    // Implicit, so that a line reads as the list of its pieces.
    // cppcheck-suppress noExplicitConstructor
    Piece(const char* piece);  // NOLINT(google-explicit-constructor)
    // cppcheck-suppress noExplicitConstructor
    Piece(const std::string& piece);  // NOLINT(google-explicit-constructor)
    // cppcheck-suppress noExplicitConstructor
    Piece(std::int64_t value);  // NOLINT(google-explicit-constructor)

    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    void appendTo(std::string& line) const;

private:
    std::size_t digitsOf(std::int64_t value);

    char digits[20] = {};
    std::string_view text;
};

// Writes whole lines, each in one write, so that each reaches the reader as
// soon as it is complete, even through a pipe.
class Output {
public:
    // A line of fixed text and numbers, and its line end. A newline inside a
    // piece is a plain character: the text after it goes out with this line.
    void writeLine(std::initializer_list<Piece> pieces);
    // Text composed elsewhere, such as a list line with its line end, or the
    // prompt, which has none.
    void write(std::string_view text);
    // With a pipe's capacity, each line first waits for room in the pipe.
    void setPipeCapacity(std::size_t capacity);

private:
    void waitForRoomInPipe(std::size_t size);

    std::string line;  // the fixed-text line being composed
    std::size_t pipeCapacity = 0;
    // What the pipe held when last asked, and all written since: the reader
    // may have taken some of it, but the pipe holds no more than this.
    std::size_t queuedAtMost = 0;
};

// The program's standard output: bubbleSort and main write through it alone.
Output output;

// The list line of an array, and the trace line around it. Each shows the
// array as it is when the line is asked for.
class ListLine {
public:
    ListLine(const std::int32_t* a, std::size_t count);
    ListLine(const ListLine&) = delete;
    ListLine& operator=(const ListLine&) = delete;
    ~ListLine();

    // "v, v, ..., v, " of `a` and its line end.
    std::string_view listLine(const std::int32_t* a);
    // "End of Pass #i: v, v, ..., v, compares =c, swaps = s" of `a` and its
    // line end.
    std::string_view traceLine(const std::int32_t* a, std::size_t pass, RunningCounts counts);

private:
    // The text kept from one line to the next, defined at the end of the file.
    class Text;
    std::unique_ptr<Text> text;
};

void writeToStderr(std::string_view text);
std::size_t enlargePipe();
std::string realText(double value);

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

    output.writeLine({});
    output.writeLine({title});
    output.writeLine({"**********************************"});
    output.writeLine({"Our original list of ", N, " numbers (unsorted):"});
    ListLine list(a, count);
    output.write(list.listLine(a));

    for (std::size_t i = 0; i + 1 < count; ++i) {
        for (std::size_t j = 0; j + 1 < count; ++j) {
            ++compareCount;
            if (a[j] > a[j + 1]) {
                ++swapCount;
                std::swap(a[j], a[j + 1]);
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
    }

    output.writeLine({"\nOur Bubblesort of ", N, " numbers:"});
    output.write(list.listLine(a));
    output.writeLine({});
    output.writeLine({"Number of elements (N) = ", N});
    output.writeLine({"Number of compares = ", compareCount});
    output.writeLine({"Number of swaps = ", swapCount});
    output.writeLine({"What behavior in terms of N does your # of compares imply????"});
    output.writeLine({"What behavior in terms of N does your # of swaps imply????"});
}

int main() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    output.setPipeCapacity(enlargePipe());

    int N = 16;
    output.write("N? ");
    std::cin >> N;

    // 64-bit figures are exact for every 32-bit N, N - 1 included.
    const std::int64_t nMinus1 = std::int64_t{N} - 1;
    const auto realN = static_cast<double>(N);
    output.writeLine({"Bubble Sort Optimizations\n", "----------------------------------------"});
    output.writeLine({"Reference Values for N = ", N});
    output.writeLine({"Log(N) = logarithmic =", realText(std::log2(realN))});
    output.writeLine({"NLog(N) = linearithmic = ", realText(std::log2(realN) * realN)});
    output.writeLine({"(1+2+...+N) = N(N-1)/2 = N-squared = quadratic = ", N * nMinus1 / 2});
    output.writeLine({"N^2 = N-squared = quadratic = ", std::int64_t{N} * N});
    output.writeLine({"(N-1)^2 = (N-1) squared = quadratic =  ", nMinus1 * nMinus1});
    output.writeLine({});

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

// ---- The printing ----
//
// The members declared ahead of bubbleSort are defined `inline`, as they were
// when they stood in their classes: without the hint g++ inlines them into
// bubbleSort otherwise, and the pass's counters leave their registers for the
// stack, 4 % more instructions (bench/run versus).

namespace {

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

inline Piece::Piece(const char* piece) : text(piece) {}

inline Piece::Piece(const std::string& piece) : text(piece) {}

inline Piece::Piece(std::int64_t value) : text(digits, digitsOf(value)) {}

inline void Piece::appendTo(std::string& line) const {
    line.append(text);
}

inline std::size_t Piece::digitsOf(std::int64_t value) {
    return static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                    digits);
}

// A real as the standard stream prints it by default.
std::string realText(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

inline void Output::writeLine(std::initializer_list<Piece> pieces) {
    line.clear();
    for (const Piece& piece : pieces) {
        piece.appendTo(line);
    }
    line.push_back('\n');
    write(line);
}

inline void Output::write(std::string_view text) {
    if (text.empty()) {
        return;
    }
    waitForRoomInPipe(text.size());
    writeToStdout(text);
    queuedAtMost += text.size();
}

inline void Output::setPipeCapacity(std::size_t capacity) {
    pipeCapacity = capacity;
    queuedAtMost = capacity;
}

// A reader that takes from a full pipe wakes the writer blocked on it,
// which puts back what was taken and blocks again: with `tail`, which takes
// 8 KB at a time, millions of wake-ups at N = 46342. Waiting a moment for
// the reader to make room for a whole line keeps the pipe short of full,
// and neither side wakes the other (bench/run tail). A reader
// that takes less than a page during a pause, such as a `less` waiting for
// its user, is left to the blocking write, where the program sleeps.
inline void Output::waitForRoomInPipe([[maybe_unused]] std::size_t size) {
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
// cost (bench/run). The range starts at the smallest incoming value and holds
// at most largestTable values, so the table takes at most 16 MB; other values
// (at N in the millions, or put there by a changed pass) are formatted as they
// are written.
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

    [[nodiscard]] ItemText of(std::int32_t value) const {
        const auto offset = static_cast<std::size_t>(std::int64_t{value} - lowest);
        return offset < table.size() ? table[offset] : formatItem(value);
    }

    // Writes the items of values[0..count) from `out` on and returns the end.
    // The items before `exactFrom` are copied as whole records, one move each:
    // the items after them must cover the bytes past their text. The rest are
    // copied at their own size, so that nothing past them is touched.
    char* write(char* out, const std::int32_t* values, std::size_t count,
                std::size_t exactFrom) const {
        // Locals, as the compiler must assume that the text written may
        // overwrite the members.
        const ItemText* const items = table.data();
        const std::size_t tableSize = table.size();
        const std::int64_t first = lowest;
        const std::size_t wholeRecords = std::min(exactFrom, count);
        for (std::size_t k = 0; k < wholeRecords; ++k) {
            const auto offset = static_cast<std::size_t>(std::int64_t{values[k]} - first);
            if (offset < tableSize) {
                std::memcpy(out, &items[offset], sizeof(ItemText));
                out += items[offset].size;
            } else {
                const ItemText item = formatItem(values[k]);
                std::memcpy(out, &item, sizeof item);
                out += item.size;
            }
        }
        for (std::size_t k = wholeRecords; k < count; ++k) {
            const ItemText item = of(values[k]);
            std::memcpy(out, item.text, item.size);
            out += item.size;
        }
        return out;
    }

private:
    std::int64_t lowest = 0;
    std::vector<ItemText> table;
};

// The list line of an array, kept from one line to the next with room before
// it for "End of Pass #i: " and after it for the counts, so that a trace line
// is composed where the list stands.
//
// Each line shows the array as it is. The values last shown are kept, and
// only the places from the first block that changed to the last place that
// changed are written anew: the text around them stays where it is. That is
// about half the items of a plain run, and none for a list that a pass left
// alone (bench/run). Nothing here relies on which places a pass changes.
class ListLine::Text {
public:
    Text(const std::int32_t* a, std::size_t count)
        : texts(a, count), shown(a, a + count), blockStarts(blockCount(count)) {
        std::size_t listSize = 0;
        for (std::size_t k = 0; k < count; ++k) {
            listSize += texts.of(a[k]).size;
        }
        line.resize(prefixRoom + listSize + slack);
        listEnd = writeItems(0, count, prefixRoom);
    }

    // "v, v, ..., v, " of `a` and its line end.
    std::string_view listLine(const std::int32_t* a) {
        show(a);
        line[listEnd] = '\n';
        return {&line[prefixRoom], listEnd + 1 - prefixRoom};
    }

    // "End of Pass #i: v, v, ..., v, compares =c, swaps = s" of `a` and its
    // line end.
    std::string_view traceLine(const std::int32_t* a, std::size_t pass, RunningCounts counts) {
        show(a);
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
    // Places come in blocks, whose values are compared with one memcmp and
    // whose first item's place in the text is kept: a start for every place
    // would take 8 bytes each, twice the values themselves.
    static constexpr std::size_t blockSize = 64;
    // Room past the list for a block written as whole records, and for the
    // counts.
    static constexpr std::size_t slack = blockSize * sizeof(ItemText) + suffixRoom;

    static std::size_t blockCount(std::size_t count) {
        return (count + blockSize - 1) / blockSize;
    }

    static char* append(char* out, std::string_view text) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }

    // Brings the text up to date with `a`.
    void show(const std::int32_t* a) {
        const std::size_t count = shown.size();
        std::size_t first = 0;
        while (first < count && sameValues(a, first, std::min(first + blockSize, count))) {
            first = std::min(first + blockSize, count);
        }
        if (first == count) {
            return;
        }
        std::size_t end = count;  // one past the last place that changed
        for (const std::size_t stride : {16 * blockSize, blockSize}) {
            while (end - first > stride && sameValues(a, end - stride, end)) {
                end -= stride;
            }
        }
        while (end > first && a[end - 1] == shown[end - 1]) {
            --end;
        }
        const std::size_t oldEnd = end == count ? listEnd : textStart(end);
        std::copy(a + first, a + end, shown.begin() + static_cast<std::ptrdiff_t>(first));
        const std::size_t newEnd = writeItems(first, end, blockStarts[first / blockSize]);
        if (end == count) {
            listEnd = newEnd;
        } else if (newEnd != oldEnd) {
            // Only a pass that changed the values themselves, not just their
            // order, changes the length: the rest is written again behind it.
            listEnd = writeItems(end, count, newEnd);
        }
    }

    bool sameValues(const std::int32_t* a, std::size_t begin, std::size_t end) const {
        return std::memcmp(a + begin, &shown[begin], (end - begin) * sizeof(std::int32_t)) == 0;
    }

    // Where the text of place k starts, from the start of its block.
    [[nodiscard]] std::size_t textStart(std::size_t k) const {
        std::size_t start = blockStarts[k / blockSize];
        for (std::size_t place = k - k % blockSize; place < k; ++place) {
            start += texts.of(shown[place]).size;
        }
        return start;
    }

    // Writes the items of shown[from..to) from the text's place `at` on, and
    // returns where the text after them starts. All but the last five are
    // copied as whole records, as every item takes at least 3 bytes.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): two places and a text offset
    std::size_t writeItems(std::size_t from, std::size_t to, std::size_t at) {
        constexpr std::size_t exactlyCopied = 5;
        const std::size_t wholeRecordsEnd = to > from + exactlyCopied ? to - exactlyCopied : from;
        std::size_t k = from;
        while (k < to) {
            if (k % blockSize == 0) {
                blockStarts[k / blockSize] = at;
            }
            const std::size_t blockEnd = std::min(k - k % blockSize + blockSize, to);
            if (line.size() < at + slack) {
                line.resize(line.size() + line.size() / 2 + slack);  // a pass changed values
            }
            const std::size_t exactFrom = wholeRecordsEnd > k ? wholeRecordsEnd - k : 0;
            char* const out = texts.write(&line[at], &shown[k], blockEnd - k, exactFrom);
            at = static_cast<std::size_t>(out - line.data());
            k = blockEnd;
        }
        return at;
    }

    ItemTexts texts;
    std::vector<std::int32_t> shown;       // the values the text shows
    std::vector<std::size_t> blockStarts;  // where each block's text starts
    std::vector<char> line;
    std::size_t listEnd = 0;
};

inline ListLine::ListLine(const std::int32_t* a, std::size_t count)
    : text(std::make_unique<Text>(a, count)) {}

ListLine::~ListLine() = default;

inline std::string_view ListLine::listLine(const std::int32_t* a) {
    return text->listLine(a);
}

inline std::string_view ListLine::traceLine(const std::int32_t* a, std::size_t pass,
                                            RunningCounts counts) {
    return text->traceLine(a, pass, counts);
}

}  // namespace
