// User filter files of the Phone Line Simulator: a numerator file b0 b1 ...
// and a denominator file a0 a1 ..., plain decimal numbers separated by white
// space, read up to the first word that is not a number. Either may be
// absent (an empty path); without a denominator the filter is an FIR.
#pragma once

#include <string>
#include <vector>

namespace phoneline {

struct FilterTaps {
    int order = -1;        // -1: no filter (both paths empty)
    std::vector<double> b;  // b0 .. bN
    std::vector<double> a;  // a0 .. aN (a0 != 0)
};

struct FilterFileResult {
    bool ok = false;
    std::string error;  // the box text when !ok
    FilterTaps taps;
};

// Files longer than this many numbers are refused.
constexpr size_t kMaxFilterNumbers = 10000;

// Reads the pair. Numbers are parsed in the C locale whatever the program's
// locale (a leading '+' is accepted); non-finite values, a0 = 0, more than
// kMaxFilterNumbers numbers, an unreadable file and two files without numbers
// fail with a message naming the file and the fault.
FilterFileResult ReadFilterFiles(const std::string& numeratorPath, const std::string& denominatorPath);

// The numbers at the start of `text`, as ReadFilterFiles reads a file; false
// with `fault` set when a value is not finite or there are too many.
bool ParseFilterNumbers(const std::string& text, std::vector<double>& values, std::string& fault);

}  // namespace phoneline
