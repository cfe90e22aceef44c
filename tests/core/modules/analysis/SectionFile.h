// Reads the numeric fixtures under tests/data: "# name" lines, each followed
// by whitespace-separated numbers up to the next such line.
#pragma once

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace analysis_test {

inline std::string TestDataPath(const std::string& relative) {
    return std::string(WAVELORE_TEST_DATA_DIR) + "/" + relative;
}

using Sections = std::map<std::string, std::vector<double>>;

// Empty when the file is missing.
inline Sections ReadSections(const std::string& path) {
    Sections sections;
    std::ifstream in(path);
    std::string line;
    std::vector<double>* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            current = &sections[line.substr(2)];
            continue;
        }
        if (!current) continue;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            double v = 0;
            std::from_chars(word.data(), word.data() + word.size(), v);
            current->push_back(v);
        }
    }
    return sections;
}

}  // namespace analysis_test
