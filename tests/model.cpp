/*
 * Builds the text expected of a bubble sort run as an opening, one trace line for each pass and a
 * closing. modelReport sorts its own copy of the values and joins these parts, and listLine
 * formats the list in each of them.
 */
#include "model.h"

#include <sstream>
#include <utility>

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const std::string asterisks(34, '*');

std::string listLine(const Values& values) {
    std::ostringstream text;
    for (const std::int64_t value : values) {
        text << value << ", ";
    }
    return text.str();
}

Values valuesOf(const std::string& line) {
    Values values;
    std::istringstream items(line);
    std::int64_t value = 0;
    char comma = 0;
    // A value counts only if a character follows it: "1, 2, " gives 1 and 2, but "1, 2" gives just
    // 1.
    while (items >> value >> comma) {
        values.push_back(value);
    }
    return values;
}

std::string reportOpening(const std::string& title, std::int64_t N, const Values& incoming) {
    std::ostringstream text;
    text << "\n" << title << "\n" << asterisks << "\n";
    text << "Our original list of " << N << " numbers (unsorted):\n" << listLine(incoming) << "\n";
    return text.str();
}

std::string traceLine(std::size_t pass, const Values& values, std::int64_t compares,
                      std::int64_t swaps) {
    std::ostringstream text;
    text << "End of Pass #" << pass << ": " << listLine(values) << "compares =" << compares
         << ", swaps = " << swaps << "\n";
    return text.str();
}

std::string reportClosing(std::int64_t N, const Values& sorted, std::int64_t compares,
                          std::int64_t swaps) {
    std::ostringstream text;
    text << "\nOur Bubblesort of " << N << " numbers:\n" << listLine(sorted) << "\n\n";
    text << "Number of elements (N) = " << N << "\n";
    text << "Number of compares = " << compares << "\n";
    text << "Number of swaps = " << swaps << "\n";
    text << "What behavior in terms of N does your # of compares imply????\n";
    text << "What behavior in terms of N does your # of swaps imply????\n";
    return text.str();
}

std::string modelReport(const std::string& title, std::int64_t N, Values values) {
    // Taken before the loop, which sorts `values` in place.
    std::string text = reportOpening(title, N, values);
    std::int64_t compares = 0;
    std::int64_t swaps = 0;
    // Adding to `pass` keeps an empty list from wrapping size() - 1. No pass is shortened or
    // skipped: {2, 1, 3} takes 2 passes, 4 compares and 1 swap.
    for (std::size_t pass = 0; pass + 1 < values.size(); ++pass) {
        for (std::size_t j = 0; j + 1 < values.size(); ++j) {
            ++compares;
            if (values[j] > values[j + 1]) {
                std::swap(values[j], values[j + 1]);
                ++swaps;
            }
        }
        text += traceLine(pass, values, compares, swaps);
    }
    return text + reportClosing(N, values, compares, swaps);
}

// Equals modelReport's swaps, since exchanging unequal neighbours removes exactly one inversion:
// {3, 1, 4, 1} has 3.
std::int64_t countInversions(const Values& values) {
    std::int64_t inversions = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        for (std::size_t l = k + 1; l < values.size(); ++l) {
            inversions += values[k] > values[l] ? 1 : 0;
        }
    }
    return inversions;
}
