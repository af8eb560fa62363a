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

// The whole report for `values`, N printed as given.
std::string modelReport(const std::string& title, std::int64_t N, Values values);

// Pairs of positions k < l with values[k] > values[l].
std::int64_t countInversions(const Values& values);
