/*
 * Parses JSON text by recursive descent into a JsonValue tree, and reads whole gzip files through
 * zlib. ParseJson runs one Parser over the text. Value looks at the first non-space character and
 * hands off to Object, Array, String, the literal words or strtod, and AtEnd then requires nothing
 * but whitespace after that value. The Parser keeps only a reference to the text and a byte
 * offset, so the text must outlive it. The first failure records its offset in error, and each
 * caller passes the false result straight up.
 */
#include "support/JsonGz.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace testing_support {

// A missing key returns one static null value instead of throwing, so lookups such as v["a"]["b"]
// can be chained without checks; the reference stays valid for the life of the program.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    static const JsonValue none;
    const auto it = members.find(key);
    return it == members.end() ? none : it->second;
}

// Reads items only, so an object gives an empty vector; a non-number item contributes its number
// field, 0 for a string or null and 1 for true.
std::vector<double> JsonValue::Numbers() const {
    std::vector<double> v;
    for (const JsonValue& x : items) v.push_back(x.number);
    return v;
}

// Each value goes through Long, whose cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
std::vector<long> JsonValue::Longs() const {
    std::vector<long> v;
    for (const JsonValue& x : items) v.push_back(x.Long());
    return v;
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& t) : t_(t) {}

    bool Value(JsonValue& v) {
        Space();
        if (i_ >= t_.size()) return Fail("unexpected end");
        const char c = t_[i_];
        if (c == '{') return Object(v);
        if (c == '[') return Array(v);
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            return String(v.text);
        }
        if (Word("true")) {
            v.kind = JsonValue::Kind::Bool;
            v.number = 1;
            return true;
        }
        if (Word("false")) {
            v.kind = JsonValue::Kind::Bool;
            return true;
        }
        // null sets nothing, so v keeps the Null kind it was constructed with.
        if (Word("null")) return true;
        // Numbers, including the NaN and Infinity that some writers leave.
        const char* start = t_.c_str() + i_;
        char* end = nullptr;
        // strtod reads from the terminated c_str, so it stops at the end of the text; end == start
        // means no number could be read here.
        v.number = std::strtod(start, &end);
        if (end == start) return Fail("unexpected character");
        v.kind = JsonValue::Kind::Number;
        i_ += static_cast<size_t>(end - start);
        return true;
    }

    bool AtEnd() {
        Space();
        return i_ == t_.size();
    }
    std::string error;

private:
    // The message carries the offset where parsing stopped, e.g. "unexpected character at offset
    // 12"; returning false lets callers write return Fail(...).
    bool Fail(const char* what) {
        error = std::string(what) + " at offset " + std::to_string(i_);
        return false;
    }
    void Space() {
        while (i_ < t_.size() && std::strchr(" \t\r\n", t_[i_])) ++i_;
    }
    bool Word(const char* w) {
        const size_t n = std::strlen(w);
        if (t_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    bool Expect(char c) {
        Space();
        if (i_ >= t_.size() || t_[i_] != c) return Fail("unexpected character");
        ++i_;
        return true;
    }
    bool String(std::string& out) {
        if (!Expect('"')) return false;
        while (i_ < t_.size() && t_[i_] != '"') {
            char c = t_[i_++];
            if (c == '\\' && i_ < t_.size()) {
                const char e = t_[i_++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'u':  // kept as '?': the files name things in ASCII
                        i_ += 4;
                        c = '?';
                        break;
                    default: c = e;
                }
            }
            out.push_back(c);
        }
        return Expect('"');
    }
    // Entered with i_ on '['. Each item is appended before it is parsed, so a failure leaves a
    // partial array, which ParseJson then throws away. A trailing comma as in "[1,]" fails,
    // because Value meets ']' and reports an unexpected character.
    bool Array(JsonValue& v) {
        v.kind = JsonValue::Kind::Array;
        ++i_;
        Space();
        if (i_ < t_.size() && t_[i_] == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            v.items.emplace_back();
            if (!Value(v.items.back())) return false;
            Space();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            return Expect(']');
        }
    }
    // Entered with i_ on '{'. Each key is read as a string and its value is parsed in place into
    // members[key].
    bool Object(JsonValue& v) {
        v.kind = JsonValue::Kind::Object;
        ++i_;
        Space();
        if (i_ < t_.size() && t_[i_] == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            std::string key;
            Space();
            if (!String(key) || !Expect(':')) return false;
            if (!Value(v.members[key])) return false;
            Space();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            return Expect('}');
        }
    }

    const std::string& t_;
    size_t i_ = 0;
};

}  // namespace

// When Value succeeds but text remains, as in "1 2", the parser has recorded no error, so the
// message becomes "text after the value". error may be null.
std::unique_ptr<JsonValue> ParseJson(const std::string& text, std::string* error) {
    auto v = std::make_unique<JsonValue>();
    Parser p(text);
    if (!p.Value(*v) || !p.AtEnd()) {
        if (error) *error = p.error.empty() ? "text after the value" : p.error;
        return nullptr;
    }
    return v;
}

// gzread also returns a plain, non-gzip file unchanged. It returns 0 at the end of the data and -1
// on an error, so the result is true only when the loop ended on 0. out is cleared only once the
// file has opened.
bool ReadGzipFile(const std::string& path, std::string* out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buffer[1 << 16];
    int n = 0;
    while ((n = gzread(f, buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

}  // namespace testing_support
