// bubbleSort on arrays the program itself never builds: negative and extreme
// values, values too far apart for the table of item texts, repeated values,
// and passes that exchange all but one pair. The program's own output for its
// three cases is checked end to end in bubblesort_test.cpp.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "model.h"

void bubbleSort(std::string title, std::int32_t* a, std::int32_t N);

namespace {

// Runs bubbleSort with standard output sent to a temporary file and returns
// what it wrote.
std::string reportOf(std::vector<std::int32_t>& values) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file), STDOUT_FILENO);
    bubbleSort("Fixture:", values.data(), static_cast<std::int32_t>(values.size()));
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);

    std::string text;
    std::rewind(file);
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

struct Fixture {
    const char* name;
    std::vector<std::int32_t> values;
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
    *out << fixture.name;
}

// 200 values drawn from -spread to spread, the same ones every run.
std::vector<std::int32_t> scattered(std::int32_t spread) {
    std::mt19937 generator(20261220);
    std::uniform_int_distribution<std::int32_t> draw(-spread, spread);
    std::vector<std::int32_t> values(200);
    std::generate(values.begin(), values.end(), [&] { return draw(generator); });
    return values;
}

class SortsFixture : public testing::TestWithParam<Fixture> {};

TEST_P(SortsFixture, AsThePlainBubbleSortPrintsIt) {
    std::vector<std::int32_t> values = GetParam().values;
    const Values expected(values.begin(), values.end());
    const std::string report = reportOf(values);
    EXPECT_EQ(report, modelReport("Fixture:", static_cast<std::int64_t>(values.size()), expected));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

INSTANTIATE_TEST_SUITE_P(
    BubbleSort, SortsFixture,
    testing::Values(
        // Pass 0 exchanges one pair of three: not the rotation of the whole front.
        Fixture{"AllButOneExchanged", {2, 1, 3}},
        Fixture{"AllButOneExchangedLater", {5, 4, 3, 1, 2}},
        Fixture{"RepeatedValues", {3, 1, 4, 1}}, Fixture{"AllEqual", {7, 7, 7, 7}},
        Fixture{"Negative", {-1, -30, 0, -2, 9}},
        // A range of 2^32 values: most items are formatted as they are written.
        Fixture{"Extremes", {2147483647, -2147483648, 0, -1, 2147483646, -2147483647}},
        Fixture{"ScatteredWide", scattered(1000000000)}, Fixture{"ScatteredNarrow", scattered(5)},
        // The table's last value and the first one past it, mixed with its first.
        Fixture{"TableEdge", {1048576, 0, 1048575, 1, 1048577, 0}}),
    [](const testing::TestParamInfo<Fixture>& fixture) { return std::string(fixture.param.name); });

}  // namespace
