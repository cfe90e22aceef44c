/*
 * Builds a FilterTaps from a numerator and a denominator coefficient file. ReadFilterFiles takes
 * each non-empty path in turn: ReadText loads the whole file with a size cap, then
 * ParseFilterNumbers turns its leading run of numbers into doubles. The two lists are zero-padded
 * to the longer length, so the order is that length minus one, and a missing denominator gives a =
 * {1, 0, ...}. Every failure returns ok false with taps at their default and an error made of
 * kOpenFailed, then the path and the fault.
 */
#include "core/modules/applications/phoneline/FilterFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace phoneline {

namespace {

// First line of every error text built below; the path and the fault follow on a second line.
constexpr const char* kOpenFailed = "Could not open a filter file.";
// A file of more than this size cannot hold only kMaxFilterNumbers sensible numbers.
constexpr std::streamoff kMaxFileBytes = 4 << 20;

// The six characters std::isspace accepts in the C locale, tested directly so that the program's
// locale does not change what separates numbers.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// On failure, fault gets a short phrase that ReadFilterFiles puts after the path.
bool ReadText(const std::string& path, std::string& text, std::string& fault) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        fault = "the file cannot be opened";
        return false;
    }
    // The size comes from seeking to the end; tellg gives -1 if that fails, which the check below
    // rejects together with files that are too large.
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        fault = "the file is too large";
        return false;
    }
    f.seekg(0);
    // An empty file leaves text empty and skips the read; parsing then finds no numbers.
    text.assign(static_cast<size_t>(size), '\0');
    if (size > 0 && !f.read(text.data(), size)) {
        fault = "the file cannot be read";
        return false;
    }
    return true;
}

}  // namespace

// Skips white space, reads one number with from_chars, which ignores the locale, and repeats until
// text ends or a word is not a number. Example: "1 +2.5 -3e1 x 4" gives {1, 2.5, -30}, and the 4
// is never read.
bool ParseFilterNumbers(const std::string& text, std::vector<double>& values, std::string& fault) {
    // Earlier contents are dropped; after a false return values holds the numbers read up to the
    // fault.
    values.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    for (;;) {
        while (p < end && IsSpace(*p)) ++p;
        if (p == end) break;
        const char* start = p;
        if (*start == '+') ++start;  // from_chars takes no plus sign
        double v = 0;
        const auto [next, ec] = std::from_chars(start, end, v, std::chars_format::general);
        // A literal such as 1e400 overflows a double and fails here; "inf" or "nan" parses to a
        // non-finite value and is caught just below.
        if (ec == std::errc::result_out_of_range) {
            fault = "a value is out of range";
            return false;
        }
        if (ec != std::errc()) break;  // the first word that is no number ends the list
        if (!std::isfinite(v)) {
            fault = "a value is not a finite number";
            return false;
        }
        // The check comes before the push, so exactly kMaxFilterNumbers numbers pass and one more
        // fails.
        if (values.size() >= kMaxFilterNumbers) {
            fault = "it holds more than " + std::to_string(kMaxFilterNumbers) + " numbers";
            return false;
        }
        values.push_back(v);
        // A number glued to other text ("1.5abc") is read, then reading stops.
        if (next < end && !IsSpace(*next)) break;
        p = next;
    }
    return true;
}

FilterFileResult ReadFilterFiles(const std::string& numeratorPath, const std::string& denominatorPath) {
    FilterFileResult result;
    // Two empty paths mean no filter: ok with order -1 and empty b and a.
    if (numeratorPath.empty() && denominatorPath.empty()) {
        result.ok = true;
        return result;
    }
    std::vector<double> num, den;
    // The pairs hold references, so each file's numbers go straight into num or den; an empty path
    // leaves its list empty.
    for (const auto& [path, values] : {std::pair<const std::string&, std::vector<double>&>{numeratorPath, num},
                                       std::pair<const std::string&, std::vector<double>&>{denominatorPath, den}}) {
        if (path.empty()) continue;
        std::string text, fault;
        if (!ReadText(path, text, fault) || !ParseFilterNumbers(text, values, fault)) {
            result.error = std::string(kOpenFailed) + "\n" + path + ": " + fault + ".";
            return result;
        }
    }
    // Every named file parsed to zero numbers; the message names the numerator path when there is
    // one.
    if (num.empty() && den.empty()) {
        result.error = std::string(kOpenFailed) + "\n" +
                       (numeratorPath.empty() ? denominatorPath : numeratorPath) + ": the files hold no numbers.";
        return result;
    }
    // Example: num {1, 0.5} and den {1, -0.9, 0.2} give n = 3, order 2, b = {1, 0.5, 0} and a =
    // {1, -0.9, 0.2}.
    const size_t n = std::max(num.size(), den.size());
    FilterTaps& t = result.taps;
    t.order = static_cast<int>(n) - 1;
    t.b.assign(n, 0.0);
    std::copy(num.begin(), num.end(), t.b.begin());
    t.a.assign(n, 0.0);
    // Without a denominator, a is {1, 0, ...}, so the filter is an FIR over b.
    if (denominatorPath.empty()) {
        t.a[0] = 1.0;
    } else {
        std::copy(den.begin(), den.end(), t.a.begin());
        // A named denominator file with no numbers leaves a all zero and fails here too.
        if (t.a[0] == 0.0) {
            result.error = std::string(kOpenFailed) + "\n" + denominatorPath + ": its first coefficient a0 is 0.";
            // Taps are reset so a failed result carries no half-built filter.
            result.taps = FilterTaps{};
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace phoneline
