// Reading the reference figures of tests/data/enhancement (written by
// scripts/make_enhancement_fixtures.py): one key and its numbers per line.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace enhancement_test {

using Table = std::map<std::string, std::vector<double>>;

// The table of a fixture file; empty when the file is missing.
inline Table ReadTable(const std::string& name) {
    Table table;
    std::ifstream in(std::string(WAVELORE_TEST_DATA_DIR) + "/enhancement/" + name);
    in.imbue(std::locale::classic());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        std::string key;
        s >> key;
        std::vector<double>& values = table[key];
        for (double v; s >> v;) values.push_back(v);
    }
    return table;
}

// |a - b| relative to the larger magnitude (0 when both are 0).
inline double RelativeDifference(double a, double b) {
    const double scale = std::max(std::fabs(a), std::fabs(b));
    return scale == 0 ? 0 : std::fabs(a - b) / scale;
}

}  // namespace enhancement_test
