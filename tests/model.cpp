#include "model.h"

#include <sstream>
#include <utility>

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
    while (items >> value >> comma) {
        values.push_back(value);
    }
    return values;
}

std::string modelReport(const std::string& title, std::int64_t N, Values values) {
    std::ostringstream text;
    text << "\n" << title << "\n" << asterisks << "\n";
    text << "Our original list of " << N << " numbers (unsorted):\n" << listLine(values) << "\n";
    std::int64_t compares = 0;
    std::int64_t swaps = 0;
    for (std::size_t pass = 0; pass + 1 < values.size(); ++pass) {
        for (std::size_t j = 0; j + 1 < values.size(); ++j) {
            ++compares;
            if (values[j] > values[j + 1]) {
                std::swap(values[j], values[j + 1]);
                ++swaps;
            }
        }
        text << "End of Pass #" << pass << ": " << listLine(values) << "compares =" << compares
             << ", swaps = " << swaps << "\n";
    }
    text << "\nOur Bubblesort of " << N << " numbers:\n" << listLine(values) << "\n\n";
    text << "Number of elements (N) = " << N << "\n";
    text << "Number of compares = " << compares << "\n";
    text << "Number of swaps = " << swaps << "\n";
    text << "What behavior in terms of N does your # of compares imply????\n";
    text << "What behavior in terms of N does your # of swaps imply????\n";
    return text.str();
}

std::int64_t countInversions(const Values& values) {
    std::int64_t inversions = 0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        for (std::size_t l = k + 1; l < values.size(); ++l) {
            inversions += values[k] > values[l] ? 1 : 0;
        }
    }
    return inversions;
}
