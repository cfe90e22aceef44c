// Reading gzip-compressed JSON files (the step-by-step values that reference
// programs left in the shared folder): a small tree of values, enough for
// objects, arrays, numbers, strings, booleans and null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    double number = 0;  // also a boolean's 0 or 1
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    bool Has(const std::string& key) const { return members.count(key) != 0; }
    // The member called key; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t i) const { return items.at(i); }
    size_t Size() const { return items.size(); }
    long Long() const { return static_cast<long>(number); }
    std::vector<double> Numbers() const;
    std::vector<long> Longs() const;
};

// Parses JSON text; null with *error set when the text is not JSON.
std::unique_ptr<JsonValue> ParseJson(const std::string& text, std::string* error);

// The whole content of a gzip file (or of a plain one); false when it cannot be read.
bool ReadGzipFile(const std::string& path, std::string* out);

}  // namespace testing_support
