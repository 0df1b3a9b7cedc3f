/*
 * Writes JSON text straight to a stream as calls arrive, with no tree held in memory. Each begin
 * call pushes a flag onto a stack that records whether the open container has had an element yet.
 * Every key, value or nested container first asks separator() whether a comma is due, and a key
 * sets a flag so the value after it gets none. Calls must be balanced and in JSON order, because
 * the writer does not check them.
 */
#pragma once
// A minimal streaming JSON writer for the tool's output.
#include <charconv>
#include <cmath>
#include <ostream>
#include <string_view>
#include <vector>

namespace cli {

class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : out_(out) {}

    JsonWriter& beginObject() { return open('{'); }
    JsonWriter& endObject() { return close('}'); }
    JsonWriter& beginArray() { return open('['); }
    JsonWriter& endArray() { return close(']'); }

    JsonWriter& key(std::string_view k) {
        separator();
        string(k);
        out_ << ':';
        afterKey_ = true;
        return *this;
    }
    JsonWriter& value(double v) {
        separator();
        // JSON has no NaN or infinity, so those values are written as null.
        if (!std::isfinite(v)) {
            out_ << "null";
        } else {
            char buf[32];
            // to_chars writes the shortest text that reads back as the same double, for example
            // 0.1 as 0.1, and 32 bytes hold any double.
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            out_ << std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
        }
        return *this;
    }
    JsonWriter& value(long long v) {
        separator();
        out_ << v;
        return *this;
    }
    JsonWriter& value(int v) { return value(static_cast<long long>(v)); }
    JsonWriter& value(bool v) {
        separator();
        out_ << (v ? "true" : "false");
        return *this;
    }
    JsonWriter& value(std::string_view v) {
        separator();
        string(v);
        return *this;
    }
    JsonWriter& value(const char* v) { return value(std::string_view(v)); }
    JsonWriter& null() {
        separator();
        out_ << "null";
        return *this;
    }
    template <class T>
    JsonWriter& array(const std::vector<T>& values) {
        beginArray();
        for (const T& v : values) value(v);
        return endArray();
    }

private:
    JsonWriter& open(char c) {
        separator();
        out_ << c;
        first_.push_back(true);
        return *this;
    }
    JsonWriter& close(char c) {
        out_ << c;
        first_.pop_back();
        return *this;
    }
    // For beginObject, key("a"), value(1), key("b"), value(2), the first key finds its flag true
    // and writes no comma. The value is skipped through afterKey_, and the second key finds false
    // and writes one, giving {"a":1,"b":2}.
    void separator() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ << ',';
            first_.back() = false;
        }
    }
    void string(std::string_view s) {
        out_ << '"';
        for (char ch : s) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out_ << "\\\""; break;
                case '\\': out_ << "\\\\"; break;
                case '\n': out_ << "\\n"; break;
                case '\r': out_ << "\\r"; break;
                case '\t': out_ << "\\t"; break;
                default:
                    if (c < 0x20) {
                        const char* hex = "0123456789abcdef";
                        out_ << "\\u00" << hex[c >> 4] << hex[c & 15];
                    } else {
                        out_ << ch;
                    }
            }
        }
        out_ << '"';
    }

    std::ostream& out_;
    std::vector<bool> first_;
    bool afterKey_ = false;
};

}  // namespace cli
