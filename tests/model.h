// An independent model of what the program prints for one run report: a
// plain bubble sort written the way a textbook writes it, with stream output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Values = std::vector<std::int64_t>;

extern const std::string asterisks;

// "v, v, ..., v, ": every value followed by a comma and a blank.
std::string listLine(const Values& values);

// The values of a list line, the inverse of listLine.
Values valuesOf(const std::string& line);

// A report's lines up to its incoming list, a trace line, and the lines from
// the sorted list on.
std::string reportOpening(const std::string& title, std::int64_t N, const Values& incoming);
std::string traceLine(std::size_t pass, const Values& values, std::int64_t compares,
                      std::int64_t swaps);
std::string reportClosing(std::int64_t N, const Values& sorted, std::int64_t compares,
                          std::int64_t swaps);

// The whole report for `values`, N printed as given.
std::string modelReport(const std::string& title, std::int64_t N, Values values);

// Pairs of positions k < l with values[k] > values[l].
std::int64_t countInversions(const Values& values);
