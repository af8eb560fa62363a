// The list line's text is kept from one line to the next, and a line writes anew only the places
// from the first block that changed to the last place that changed. Text written again past
// them reads the same, so no run's output can show it; here the text is spoilt between two lines
// and what the second wrote is what reads right again. main.cpp is built into this file, its
// main renamed, so that its list line can be reached.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "../main.cpp"  // NOLINT(bugprone-suspicious-include): its list line is the subject

namespace {

constexpr char spoilt = '#';

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a range of places
std::string listText(const std::vector<std::int32_t>& values, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t k = from; k < to; ++k) {
        text += std::to_string(values[k]) + ", ";
    }
    return text;
}

// Every byte of the line but its end spoilt, through the view the line was handed out as:
// the text is the class's own, and nothing in it is read back.
void spoil(std::string_view line) {
    char* const text =
        const_cast<char*>(line.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    std::fill(text, text + line.size() - 1, spoilt);
}

struct Change {
    const char* name;
    std::size_t first;  // the places whose values are exchanged
    std::size_t second;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class ListLineRewrite : public testing::TestWithParam<Change> {};

TEST_P(ListLineRewrite, LeavesTheTextPastTheLastChangedPlace) {
    // Long enough for the search for the last changed place to take strides of 1024 places.
    std::vector<std::int32_t> values(3000);
    std::iota(values.begin(), values.end(), 1);
    ListLine list(values.data(), values.size());
    spoil(list.listLine(values.data()));

    const Change change = GetParam();
    std::swap(values[change.first], values[change.second]);
    const std::string line(list.listLine(values.data()));

    const std::size_t firstChanged = std::min(change.first, change.second);
    const std::size_t lastChanged = std::max(change.first, change.second);
    const std::size_t changedFrom = listText(values, 0, firstChanged).size();
    const std::size_t changedTo = listText(values, 0, lastChanged + 1).size();
    ASSERT_EQ(line.size(), listText(values, 0, values.size()).size() + 1);
    EXPECT_EQ(line.substr(changedFrom, changedTo - changedFrom),
              listText(values, firstChanged, lastChanged + 1))
        << "the changed places are not written anew";
    EXPECT_EQ(line.substr(changedTo), std::string(line.size() - changedTo - 1, spoilt) + "\n")
        << "the text past place " << lastChanged
        << ", the last that changed, was written again; expected it left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Program, ListLineRewrite,
    testing::Values(Change{"FirstPair", 0, 1}, Change{"PairInsideABlock", 70, 71},
                    Change{"PairAcrossBlocks", 127, 128}, Change{"StridesApart", 5, 2500},
                    Change{"InTheLastBlockOfAStride", 5, 2950},
                    Change{"AtTheStartOfAStride", 900, 1976}, Change{"BeforeTheLast", 2997, 2998}),
    [](const testing::TestParamInfo<Change>& test) { return std::string(test.param.name); });

}  // namespace
