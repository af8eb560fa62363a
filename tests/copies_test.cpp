// A learner's copies of the program, each main.cpp with its pass changed
// (tests/copies/): whatever the changed pass does, every list line must show
// the array as it is, beside the counts as they are. Each copy's output is
// checked line by line, byte for byte, against a model of its pass written
// here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model.h"
#include "program.h"

namespace {

enum class Order {
    Forward,              // a[j] with a[j + 1], j going up
    Backward,             // a[j - 1] with a[j], j going down
    EvenThenOdd,          // the even j, then the odd j
    ForwardThenBackward,  // up, then down again
    Comb,                 // a[j] with a[j + gap], the gap shrinking by 1.3 a pass down to 1
};

// How the copy exchanges a pair it found out of order.
enum class Exchange {
    Swap,
    LosesTheLarger,   // a[j] = a[j + 1]; a[j + 1] = a[j];
    LosesTheSmaller,  // a[j + 1] = a[j]; a[j] = a[j + 1]; (its text grows where digits cross)
};

enum class Exit {
    None,               // N-1 passes
    AfterQuietPass,     // leaves after the trace line of a pass without exchange
    BeforeQuietTrace,   // leaves before that pass's trace line
    OnLastCompare,      // leaves when the pass's last compare did not exchange
    UntilQuiet,         // do ... while: a first pass at any N, then passes until one is quiet
    WhileExchanging,    // while: passes from N = 2 on, until one is quiet
    CombQuietAtGapOne,  // while: passes from N = 2 on, until a pass of gap 1 is quiet
};

struct Copy {
    const char* name;
    Order order = Order::Forward;
    // The settled tail, or for a pass from the back the settled front, left out.
    bool stopsAtSettled = false;
    std::size_t firstPlace = 0;  // where a forward pass starts
    Exit exit = Exit::None;
    bool exchangesEqual = false;
    bool descending = false;  // a[j] < a[j + 1]: sorts into descending order
    int countsPerCompare = 1;
    bool countsSwaps = true;
    Exchange exchange = Exchange::Swap;
    bool countsOnlyExchanges = false;
    int tracesPerPass = 1;
    // Writes "pass i done, swaps so far s" to std::cout after each pass.
    bool writesDebugLine = false;
};

void PrintTo(const Copy& copy, std::ostream* out) {
    *out << copy.name;
}

// The copy's pass, done on the model's own array.
class ModelPass {
public:
    ModelPass(const Copy& changes, Values values)
        : copy(changes), a(std::move(values)), gap(a.size()) {}

    // Pass i; returns whether it exchanged anything.
    bool run(std::size_t i) {
        bool exchanged = false;
        const std::size_t n = a.size();
        const std::size_t end = copy.stopsAtSettled ? n - i : n;
        // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a place, a step and a gap
        const auto forward = [&](std::size_t first, std::size_t stride, std::size_t distance) {
            for (std::size_t j = first; j + distance < end; j += stride) {
                exchanged = step(j, j + distance) || exchanged;
            }
        };
        const auto backward = [&] {
            const std::size_t low = copy.stopsAtSettled ? i : 0;
            for (std::size_t j = n - 1; j > low && j < n; --j) {
                exchanged = step(j - 1, j) || exchanged;
            }
        };
        switch (copy.order) {
        case Order::Forward:
            forward(copy.firstPlace, 1, 1);
            break;
        case Order::Backward:
            backward();
            break;
        case Order::EvenThenOdd:
            forward(0, 2, 1);
            forward(1, 2, 1);
            break;
        case Order::ForwardThenBackward:
            forward(0, 1, 1);
            backward();
            break;
        case Order::Comb:
            gap = std::max<std::size_t>(gap * 10 / 13, 1);
            forward(0, 1, gap);
            break;
        }
        return exchanged;
    }

    [[nodiscard]] const Values& values() const {
        return a;
    }
    [[nodiscard]] std::int64_t compareCount() const {
        return compares;
    }
    [[nodiscard]] std::int64_t swapCount() const {
        return swaps;
    }
    [[nodiscard]] bool lastCompareExchanged() const {
        return lastExchanged;
    }
    [[nodiscard]] std::size_t combGap() const {
        return gap;
    }

private:
    bool step(std::size_t left, std::size_t right) {
        const std::int64_t leftValue = a[left];
        const std::int64_t rightValue = a[right];
        const bool exchange = copy.descending       ? leftValue < rightValue
                              : copy.exchangesEqual ? leftValue >= rightValue
                                                    : leftValue > rightValue;
        if (!copy.countsOnlyExchanges || exchange) {
            compares += copy.countsPerCompare;
        }
        if (exchange) {
            swaps += copy.countsSwaps ? 1 : 0;
            a[left] = copy.exchange == Exchange::LosesTheSmaller ? leftValue : rightValue;
            a[right] = copy.exchange == Exchange::LosesTheLarger ? rightValue : leftValue;
        }
        lastExchanged = exchange;
        return exchange;
    }

    const Copy& copy;
    Values a;
    std::size_t gap;
    std::int64_t compares = 0;
    std::int64_t swaps = 0;
    bool lastExchanged = false;
};

// What reaches the pipe: the program's own lines each in one write, and the
// copy's std::cout lines through the C library's buffer, which goes out
// 4096 bytes at a time when full and the rest at exit.
class ModelOutput {
public:
    void program(const std::string& text) {
        out += text;
    }
    void debug(const std::string& text) {
        buffered += text;
        while (buffered.size() > bufferSize) {
            out += buffered.substr(0, bufferSize);
            buffered.erase(0, bufferSize);
        }
    }
    [[nodiscard]] std::string atExit() const {
        return out + buffered;
    }

private:
    static constexpr std::size_t bufferSize = 4096;
    std::string out;
    std::string buffered;
};

bool anotherPass(const Copy& copy, const ModelPass& pass, std::size_t i, bool exchanged) {
    const std::size_t n = pass.values().size();
    switch (copy.exit) {
    case Exit::UntilQuiet:
        return i == 0 || exchanged;
    case Exit::WhileExchanging:
        return i == 0 ? n > 1 : exchanged;
    case Exit::CombQuietAtGapOne:
        return i == 0 ? n > 1 : pass.combGap() > 1 || exchanged;
    case Exit::AfterQuietPass:
        return i + 1 < n && (i == 0 || exchanged);
    case Exit::OnLastCompare:
        return i + 1 < n && (i == 0 || pass.lastCompareExchanged());
    case Exit::None:
    case Exit::BeforeQuietTrace:
        return i + 1 < n;
    }
    return false;
}

// The copy's report on `incoming`, as it prints it.
void modelReportOf(const Copy& copy, const std::string& title, std::int64_t N,
                   const Values& incoming, ModelOutput& output) {
    output.program(reportOpening(title, N, incoming));
    ModelPass pass(copy, incoming);
    bool exchanged = false;
    for (std::size_t i = 0; anotherPass(copy, pass, i, exchanged); ++i) {
        exchanged = pass.run(i);
        if (copy.exit == Exit::BeforeQuietTrace && !exchanged) {
            break;
        }
        if (copy.writesDebugLine) {
            output.debug("pass " + std::to_string(i) + " done, swaps so far " +
                         std::to_string(pass.swapCount()) + "\n");
        }
        for (int trace = 0; trace < copy.tracesPerPass; ++trace) {
            output.program(traceLine(i, pass.values(), pass.compareCount(), pass.swapCount()));
        }
    }
    output.program(reportClosing(N, pass.values(), pass.compareCount(), pass.swapCount()));
}

// The incoming list of the report titled `title`, as printed.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a run's output and a title in it
Values incomingOf(const std::string& out, const std::string& title) {
    const std::string heading = "\n" + title + "\n";
    const std::size_t report = out.find(heading);
    const std::string opening = "(unsorted):\n";
    const std::size_t list = out.find(opening, report) + opening.size();
    return valuesOf(out.substr(list, out.find('\n', list) - list));
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class Copies : public testing::TestWithParam<Copy> {};

TEST_P(Copies, PrintTheArrayAndTheCountsAsTheyAre) {
    const Copy& copy = GetParam();
    for (const int N : {0, 1, 2, 5, 300, 1000}) {
        RunOptions options;
        options.program = std::string(BUBBLESORT_COPIES) + "/" + copy.name;
        const ProgramRun run = runProgram(std::to_string(N) + "\n", options);
        ASSERT_EQ(run.exitStatus, 0) << "N = " << N << ": " << run.err;
        // The reference figures before the reports are main.cpp's own, tested with it.
        const std::size_t reportsStart = run.out.find("\nworst Case:\n");
        ASSERT_NE(reportsStart, std::string::npos) << "N = " << N;

        Values descending(static_cast<std::size_t>(N));
        Values ascending(static_cast<std::size_t>(N));
        for (int k = 0; k < N; ++k) {
            descending[static_cast<std::size_t>(k)] = N - k;
            ascending[static_cast<std::size_t>(k)] = k + 1;
        }
        ModelOutput model;
        model.program(run.out.substr(0, reportsStart));
        modelReportOf(copy, "worst Case:", N, descending, model);
        modelReportOf(copy, "Random Case:", N, incomingOf(run.out, "Random Case:"), model);
        modelReportOf(copy, "Best Case:", N, ascending, model);

        const std::vector<std::string> printed = linesOf(run.out);
        const std::vector<std::string> expected = linesOf(model.atExit());
        for (std::size_t line = 0; line < std::min(printed.size(), expected.size()); ++line) {
            ASSERT_EQ(printed[line], expected[line]) << "N = " << N << ", line " << line + 1;
        }
        ASSERT_EQ(printed.size(), expected.size()) << "N = " << N << ": lines printed";
        ASSERT_EQ(run.out, model.atExit()) << "N = " << N << ": line ends";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Learner, Copies,
    testing::Values(
        // The sorts the page knows, by their keys: plain, shrinking, early-exit, both, equal,
        // until-quiet and the passes from the back.
        Copy{.name = "plain"}, Copy{.name = "tail", .stopsAtSettled = true},
        Copy{.name = "early", .exit = Exit::AfterQuietPass},
        Copy{.name = "both", .stopsAtSettled = true, .exit = Exit::AfterQuietPass},
        Copy{.name = "equal", .exchangesEqual = true},
        Copy{.name = "until-quiet", .exit = Exit::UntilQuiet},
        Copy{.name = "from-back", .order = Order::Backward},
        Copy{.name = "from-back-shrinking", .order = Order::Backward, .stopsAtSettled = true},
        Copy{
            .name = "from-back-early-exit", .order = Order::Backward, .exit = Exit::AfterQuietPass},
        Copy{.name = "from-back-both",
             .order = Order::Backward,
             .stopsAtSettled = true,
             .exit = Exit::AfterQuietPass},
        Copy{.name = "from-back-until-quiet",
             .order = Order::Backward,
             .exit = Exit::WhileExchanging},
        // Other sorts, and changes that break the sort or the printing.
        Copy{.name = "comb", .order = Order::Comb, .exit = Exit::CombQuietAtGapOne},
        Copy{.name = "even-odd", .order = Order::EvenThenOdd},
        Copy{.name = "cocktail", .order = Order::ForwardThenBackward},
        Copy{.name = "no-swap-count", .countsSwaps = false},
        Copy{.name = "loses", .exchange = Exchange::LosesTheLarger},
        Copy{.name = "loses-smaller", .exchange = Exchange::LosesTheSmaller},
        Copy{.name = "unsorted", .exit = Exit::OnLastCompare},
        Copy{.name = "quiet-unprinted", .exit = Exit::BeforeQuietTrace},
        Copy{.name = "compare-on-exchange", .countsOnlyExchanges = true},
        Copy{.name = "trace-twice", .tracesPerPass = 2},
        Copy{.name = "compare-twice", .countsPerCompare = 2},
        Copy{.name = "descending", .descending = true},
        Copy{.name = "debug-cout", .writesDebugLine = true},
        Copy{.name = "late-start", .stopsAtSettled = true, .firstPlace = 1}),
    [](const testing::TestParamInfo<Copy>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
