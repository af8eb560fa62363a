// A learner's copies of the program, each main.cpp with its pass changed
// (tests/copies/): whatever the changed pass does, every list line must show
// the array as it is, beside the counts as they are. Each copy is checked
// against a model of its pass written here.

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

enum class Order { Forward, Backward, EvenThenOdd, ForwardThenBackward };

// How the copy exchanges a pair it found out of order.
enum class Exchange {
    Swap,
    LosesTheLarger,   // a[j] = a[j + 1]; a[j + 1] = a[j];
    LosesTheSmaller,  // a[j + 1] = a[j]; a[j] = a[j + 1]; (its text grows where digits cross)
};

enum class Exit {
    None,              // N-1 passes
    AfterQuietPass,    // leaves after the trace line of a pass without exchange
    BeforeQuietTrace,  // leaves before that pass's trace line
    OnLastCompare,     // leaves when the pass's last compare did not exchange
    UntilQuiet,        // do ... while: passes until one makes no exchange
};

struct Copy {
    const char* name;
    Order order = Order::Forward;
    bool stopsAtSettledTail = false;
    Exit exit = Exit::None;
    bool exchangesEqual = false;
    bool countsSwaps = true;
    Exchange exchange = Exchange::Swap;
    bool countsOnlyExchanges = false;
};

void PrintTo(const Copy& copy, std::ostream* out) {
    *out << copy.name;
}

struct Shown {
    Values list;
    std::int64_t compares = 0;
    std::int64_t swaps = 0;

    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << listLine(shown.list) << "compares " << shown.compares << ", swaps " << shown.swaps;
}

struct Report {
    Values incoming;
    std::vector<Shown> passes;
    Shown sorted;  // the sorted list and the summary's counts
};

// The copy's pass, done on the model's own array.
class ModelPass {
public:
    ModelPass(const Copy& changes, Values values) : copy(changes), a(std::move(values)) {}

    // Pass i; returns whether it exchanged anything.
    bool run(std::size_t i) {
        bool exchanged = false;
        const std::size_t n = a.size();
        const std::size_t end = copy.stopsAtSettledTail ? n - i : n;
        const auto forward = [&](std::size_t first, std::size_t stride) {
            for (std::size_t j = first; j + 1 < end; j += stride) {
                exchanged = step(j, j + 1) || exchanged;
            }
        };
        const auto backward = [&] {
            for (std::size_t j = n - 1; j > 0 && j < n; --j) {
                exchanged = step(j - 1, j) || exchanged;
            }
        };
        switch (copy.order) {
        case Order::Forward:
            forward(0, 1);
            break;
        case Order::Backward:
            backward();
            break;
        case Order::EvenThenOdd:
            forward(0, 2);
            forward(1, 2);
            break;
        case Order::ForwardThenBackward:
            forward(0, 1);
            backward();
            break;
        }
        return exchanged;
    }

    [[nodiscard]] Shown shown() const {
        return {a, compares, swaps};
    }

    [[nodiscard]] bool lastCompareExchanged() const {
        return lastExchanged;
    }

private:
    bool step(std::size_t left, std::size_t right) {
        const std::int64_t leftValue = a[left];
        const std::int64_t rightValue = a[right];
        const bool exchange =
            copy.exchangesEqual ? leftValue >= rightValue : leftValue > rightValue;
        if (!copy.countsOnlyExchanges || exchange) {
            ++compares;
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
    std::int64_t compares = 0;
    std::int64_t swaps = 0;
    bool lastExchanged = false;
};

// What the copy makes of `values`: the array and counts after each pass that
// prints a trace line, and at the end.
Report modelOf(const Copy& copy, const Values& values) {
    Report report{.incoming = values, .passes = {}, .sorted = {}};
    ModelPass pass(copy, values);
    for (std::size_t i = 0; copy.exit == Exit::UntilQuiet || i + 1 < values.size(); ++i) {
        const bool exchanged = pass.run(i);
        if (copy.exit == Exit::BeforeQuietTrace && !exchanged) {
            break;
        }
        report.passes.push_back(pass.shown());
        const bool leavesWhenQuiet =
            copy.exit == Exit::AfterQuietPass || copy.exit == Exit::UntilQuiet;
        if ((leavesWhenQuiet && !exchanged) ||
            (copy.exit == Exit::OnLastCompare && !pass.lastCompareExchanged())) {
            break;
        }
    }
    report.sorted = pass.shown();
    return report;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::int64_t numberAfter(const std::string& line, const std::string& label) {
    return std::stoll(line.substr(line.find(label) + label.size()));
}

// The three reports as the copy printed them.
std::vector<Report> reportsIn(const std::string& out) {
    std::vector<Report> reports;
    std::istringstream lines(out);
    std::string line;
    bool sortedListNext = false;
    while (std::getline(lines, line)) {
        if (startsWith(line, "Our original list of ")) {
            reports.emplace_back();
            std::getline(lines, line);
            reports.back().incoming = valuesOf(line);
        } else if (startsWith(line, "End of Pass #")) {
            const std::size_t list = line.find(": ") + 2;
            const std::size_t counts = line.find("compares =");
            reports.back().passes.push_back({valuesOf(line.substr(list, counts - list)),
                                             numberAfter(line, "compares ="),
                                             numberAfter(line, ", swaps = ")});
        } else if (startsWith(line, "Our Bubblesort of ")) {
            sortedListNext = true;
        } else if (sortedListNext) {
            reports.back().sorted.list = valuesOf(line);
            sortedListNext = false;
        } else if (startsWith(line, "Number of compares = ")) {
            reports.back().sorted.compares = numberAfter(line, "= ");
        } else if (startsWith(line, "Number of swaps = ")) {
            reports.back().sorted.swaps = numberAfter(line, "= ");
        }
    }
    return reports;
}

class Copies : public testing::TestWithParam<Copy> {};

TEST_P(Copies, PrintTheArrayAndTheCountsAsTheyAre) {
    const Copy& copy = GetParam();
    for (const int N : {0, 1, 2, 5, 300, 1000}) {
        RunOptions options;
        options.program = std::string(BUBBLESORT_COPIES) + "/" + copy.name;
        const ProgramRun run = runProgram(std::to_string(N) + "\n", options);
        ASSERT_EQ(run.exitStatus, 0) << "N = " << N << ": " << run.err;
        const std::vector<Report> reports = reportsIn(run.out);
        ASSERT_EQ(reports.size(), 3U) << "N = " << N;
        for (const Report& report : reports) {
            ASSERT_EQ(report.incoming.size(), static_cast<std::size_t>(N));
            const Report model = modelOf(copy, report.incoming);
            ASSERT_EQ(report.passes.size(), model.passes.size()) << "N = " << N;
            for (std::size_t pass = 0; pass < model.passes.size(); ++pass) {
                ASSERT_EQ(report.passes[pass], model.passes[pass])
                    << "N = " << N << ", pass " << pass;
            }
            ASSERT_EQ(report.sorted, model.sorted) << "N = " << N;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Learner, Copies,
    testing::Values(Copy{.name = "plain"}, Copy{.name = "tail", .stopsAtSettledTail = true},
                    Copy{.name = "early", .exit = Exit::AfterQuietPass},
                    Copy{.name = "both", .stopsAtSettledTail = true, .exit = Exit::AfterQuietPass},
                    Copy{.name = "from-back", .order = Order::Backward},
                    Copy{.name = "until-quiet", .exit = Exit::UntilQuiet},
                    Copy{.name = "even-odd", .order = Order::EvenThenOdd},
                    Copy{.name = "cocktail", .order = Order::ForwardThenBackward},
                    Copy{.name = "equal", .exchangesEqual = true},
                    Copy{.name = "no-swap-count", .countsSwaps = false},
                    Copy{.name = "loses", .exchange = Exchange::LosesTheLarger},
                    Copy{.name = "loses-smaller", .exchange = Exchange::LosesTheSmaller},
                    Copy{.name = "unsorted", .exit = Exit::OnLastCompare},
                    Copy{.name = "quiet-unprinted", .exit = Exit::BeforeQuietTrace},
                    Copy{.name = "compare-on-exchange", .countsOnlyExchanges = true}),
    [](const testing::TestParamInfo<Copy>& param) {
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
