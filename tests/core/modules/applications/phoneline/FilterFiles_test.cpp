// User filter files: the format's cases, untrusted contents and the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <cmath>
#include <limits>
#include <random>

#include "core/modules/applications/phoneline/FilterFiles.h"
#include "support/TestSupport.h"

using namespace phoneline;

namespace {

// Writes the text in binary mode so CRLF line ends reach the file unchanged. The temporary stream
// closes at the end of the statement, before the path is returned.
std::string Write(const testing_support::TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(FilterFiles, ReadsThePairs) {
    testing_support::TempDir dir;
    // A null pointer becomes an empty path. The expected b and a are padded with zeros to order +
    // 1 terms, the order being set by the longer list, and a missing denominator reads as 1
    // followed by zeros.
    struct Case {
        const char* num;  // null: no such path
        const char* den;
        int order;
        std::vector<double> b, a;
    } cases[] = {
        {"1 2 1", nullptr, 2, {1, 2, 1}, {1, 0, 0}},
        {"0.5", "1 -0.9", 1, {0.5, 0}, {1, -0.9}},
        {"1 0.5 word 7", nullptr, 1, {1, 0.5}, {1, 0}},
        {"1\r\n2\r\n", "2\r\n", 1, {1, 2}, {2, 0}},            // CRLF line ends
        {"+0.5 -1e-1\t3E2", nullptr, 2, {0.5, -0.1, 300}, {1, 0, 0}},
        {"1.5abc 7", nullptr, 0, {1.5}, {1}},                   // reading stops after the glued number
        {nullptr, "1 -0.5", 1, {0, 0}, {1, -0.5}},
        {"0.25", "0.5", 0, {0.25}, {0.5}},                      // order 0: the gain b0/a0
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i);
        const std::string num = c.num ? Write(dir, "n" + std::to_string(i) + ".flt", c.num) : "";
        const std::string den = c.den ? Write(dir, "d" + std::to_string(i) + ".flt", c.den) : "";
        ++i;
        // The first path is the numerator (b) and the second the denominator (a).
        const FilterFileResult r = ReadFilterFiles(num, den);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.taps.order, c.order);
        EXPECT_EQ(r.taps.b, c.b);
        EXPECT_EQ(r.taps.a, c.a);
    }
    // Both paths empty: no filter, and that is no failure.
    const FilterFileResult none = ReadFilterFiles("", "");
    EXPECT_TRUE(none.ok);
    // An order of -1 marks that no filter is present.
    EXPECT_EQ(none.taps.order, -1);
    EXPECT_TRUE(none.taps.b.empty());
}

TEST(FilterFiles, RefusesBadFilesNamingThem) {
    testing_support::TempDir dir;
    std::string many;
    // 10001 numbers, one more than the stated limit of 10000.
    for (int k = 0; k <= 10000; ++k) many += "0.001 ";
    struct Case {
        const char* name;
        std::string num, den;
        const char* fault;
    } cases[] = {
        {"empty", "", "", "no numbers"},
        {"inf", "1 inf 2", "", "finite"},
        {"nan", "nan", "", "finite"},
        {"zero a0", "1", "0 0.5", "a0 is 0"},
        {"too many", many, "", "more than 10000"},
        {"out of range", "1e999", "", "range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string num = Write(dir, std::string(c.name) + ".num.flt", c.num);
        // The denominator file is written only when it has text, except in the "empty" case, where
        // both files exist and are empty.
        const std::string den = c.den.empty() && std::string(c.name) != "empty" ? "" : Write(dir, std::string(c.name) + ".den.flt", c.den);
        const FilterFileResult r = ReadFilterFiles(num, den);
        EXPECT_FALSE(r.ok);
        // rfind with a start position of 0 is a starts-with test on the message.
        EXPECT_EQ(r.error.rfind("Could not open a filter file.", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.fault), std::string::npos) << r.error;
        // The message must name the file, so it contains the temporary directory path.
        EXPECT_NE(r.error.find(dir.Path().string()), std::string::npos) << r.error;
        EXPECT_EQ(r.taps.order, -1);
    }
    // A path that does not exist is refused, and the message names it.
    const FilterFileResult missing = ReadFilterFiles(dir.File("absent.flt"), "");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("absent.flt"), std::string::npos);
}

TEST(FilterFiles, DecimalPointWhateverTheLocale) {
    testing_support::TempDir dir;
    const std::string num = Write(dir, "n.flt", "0.5 0,25");
    // The current locale name is copied into a string because a later setlocale call may overwrite
    // the returned text.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Two common names for the German locale are tried; if neither is installed, the read runs in
    // the current locale.
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE");
    const FilterFileResult r = ReadFilterFiles(num, "");
    // The locale is restored before any assertion, so a failure cannot leave it changed for later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(r.ok);
    // "0,25" is read as 0 up to the comma, and reading stops there.
    EXPECT_EQ(r.taps.b, (std::vector<double>{0.5, 0}));
    if (!german) GTEST_LOG_(INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST(FilterFiles, RandomTextNeverGivesBadTaps) {
    testing_support::TempDir dir;
    // The fixed seed makes all 500 trials repeat exactly from run to run.
    std::mt19937 rng(17);
    // The alphabet can form signs, exponents, "inf" and "nan", commas and every separator, along
    // with a letter that is not part of a number.
    const std::string alphabet = "0123456789+-.eE \t\r\n,xinfa";
    for (int trial = 0; trial < 500; ++trial) {
        std::string num, den;
        for (int i = std::uniform_int_distribution<int>(0, 60)(rng); i > 0; --i) num += alphabet[rng() % alphabet.size()];
        for (int i = std::uniform_int_distribution<int>(0, 30)(rng); i > 0; --i) den += alphabet[rng() % alphabet.size()];
        const std::string n = Write(dir, "n.flt", num), d = Write(dir, "d.flt", den);
        // Every third trial (trial % 3 == 0) runs without a denominator file.
        const FilterFileResult r = ReadFilterFiles(n, trial % 3 ? d : "");
        // A refusal needs only a non-empty message. An accepted result must have matching arrays
        // of order + 1 finite terms and a nonzero a0.
        if (!r.ok) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        ASSERT_GE(r.taps.order, 0);
        ASSERT_EQ(r.taps.b.size(), size_t(r.taps.order + 1));
        ASSERT_EQ(r.taps.a.size(), size_t(r.taps.order + 1));
        EXPECT_NE(r.taps.a[0], 0.0);
        for (double v : r.taps.b) EXPECT_TRUE(std::isfinite(v));
        for (double v : r.taps.a) EXPECT_TRUE(std::isfinite(v));
    }
}
