/*
 * Holds an INI file in memory as sections of lines, each line keeping its original text, so a save
 * reproduces untouched lines byte for byte. The constructor parses the file at the given path;
 * loadFromText splits it into sections, marking key lines with their trimmed key and value.
 * Section and key lookups ignore letter case and the first match wins. A write that changes a
 * value clears that line's raw text so toText rebuilds it as "key=value", and save writes a
 * temporary file and renames it over the target.
 */
#include "platform/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string trim(const std::string& s) {
    // Removes spaces, tabs, CR and LF at both ends; a string made only of these becomes empty.
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Digits only after an optional sign and hex prefix, accumulated with a bound so
// that no input can overflow; the bound allows exactly INT_MIN for a minus sign.
std::optional<int> parseInteger(const std::string& text) {
    const std::string s = trim(text);
    std::size_t i = 0;
    bool negative = false;
    // At most one sign is taken; "--5" then fails on the second "-".
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    int base = 10;
    // "0x", "0X" or "$" switches to hex, so "$FF" reads as 255; a prefix with no digits after it
    // fails at the next check.
    if (s.compare(i, 2, "0x") == 0 || s.compare(i, 2, "0X") == 0) {
        base = 16;
        i += 2;
    } else if (s.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    }
    if (i >= s.size()) return std::nullopt;
    // 2147483648 for a minus sign, 2147483647 otherwise.
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    long long magnitude = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        magnitude = magnitude * base + digit;
        // Checked after every digit; since the magnitude was within the limit before, one more
        // step cannot overflow long long. "-2147483648" is accepted and "2147483648" fails.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace

// A missing or unreadable file leaves no sections but keeps the path, so save can create the file
// later.
IniFile::IniFile(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    loadFromText(ss.str());
}

bool IniFile::loadFromText(const std::string& text) {
    sections_.clear();
    const auto firstBreak = text.find('\n');
    // The first line break decides the line ending: "\r\n" when a CR precedes it, "\n" when not or
    // when the text starts with the break, and "\r\n" when the text has no line break at all.
    eol_ = (firstBreak != std::string::npos && (firstBreak == 0 || text[firstBreak - 1] != '\r')) ? "\n" : "\r\n";
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        // getline stops at LF, so a CRLF line ends with CR, which is removed before parsing.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string line = trim(raw);
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            // "[]" stays a section of its own (one no name reaches), so its keys never
            // move into the section above it.
            sections_.push_back(Section{trim(line.substr(1, line.size() - 2)), raw, {}});
            continue;
        }
        // Lines before the first header go into a nameless section: toText writes it without a
        // header, and findSection never matches it.
        if (sections_.empty()) sections_.push_back(Section{});
        const auto eq = line.find('=');
        // A line that opens with "[" is a broken header, never a key: written back
        // with a value ending in "]" it would become a header.
        const bool isKey = !line.empty() && line[0] != ';' && line[0] != '#' && line[0] != '[' &&
                           eq != std::string::npos && !trim(line.substr(0, eq)).empty();
        if (isKey)
            sections_.back().lines.push_back(Line{trim(line.substr(0, eq)), trim(line.substr(eq + 1)), raw});
        else
            sections_.back().lines.push_back(Line{{}, {}, raw});
    }
    return true;
}

std::string IniFile::toText() const {
    std::string out;
    for (const auto& s : sections_) {
        // Only the leading nameless section has an empty header; a "[]" section keeps its raw
        // header line.
        if (!s.header.empty()) out += s.header + eol_;
        // A key line is rebuilt only once a write has cleared its raw text; every other line is
        // written back exactly as read.
        for (const auto& l : s.lines) out += (l.raw.empty() && !l.key.empty() ? l.key + "=" + l.value : l.raw) + eol_;
    }
    return out;
}

IniFile::Section* IniFile::findSection(const std::string& name) {
    for (auto& s : sections_)
        if (!s.name.empty() && equalNoCase(s.name, name)) return &s;
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const std::string& name) const {
    return const_cast<IniFile*>(this)->findSection(name);
}

std::optional<std::string> IniFile::value(const std::string& section, const std::string& key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    for (const auto& l : s->lines)
        if (!l.key.empty() && equalNoCase(l.key, key)) return l.value;
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    return value(section, key).value_or(defaultValue);
}

int IniFile::readInteger(const std::string& section, const std::string& key, int defaultValue) const {
    const auto v = value(section, key);
    if (!v) return defaultValue;
    // Text that is not a whole integer, such as "3.5" or "abc", gives the default.
    return parseInteger(*v).value_or(defaultValue);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool defaultValue) const {
    // Any nonzero integer is true; non-numeric text such as "yes" gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& text) {
    std::string value = trim(text);
    // CR and LF become spaces so the value stays on one line when the file is written back.
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    Section* s = findSection(section);
    if (!s) {
        // A missing section is appended at the end of the file with header "[section]".
        sections_.push_back(Section{section, "[" + section + "]", {}});
        s = &sections_.back();
    }
    for (auto& l : s->lines) {
        if (!l.key.empty() && equalNoCase(l.key, key)) {
            // Writing an unchanged value keeps the line's original spacing, since raw stays set.
            if (l.value != value) {
                l.value = value;
                l.raw.clear();
            }
            return;
        }
    }
    // New keys go after the section's last key, before trailing blank lines.
    auto pos = s->lines.end();
    while (pos != s->lines.begin() && std::prev(pos)->key.empty() && trim(std::prev(pos)->raw).empty()) --pos;
    s->lines.insert(pos, Line{key, value, {}});
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::hasSection(const std::string& section) const { return findSection(section) != nullptr; }

std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    if (const Section* s = findSection(section))
        for (const auto& l : s->lines)
            if (!l.key.empty()) out.push_back(l.key);
    return out;
}

void IniFile::eraseSection(const std::string& section) {
    std::erase_if(sections_, [&](const Section& s) { return !s.name.empty() && equalNoCase(s.name, section); });
}

bool IniFile::save() const {
    // An IniFile built with an empty path cannot be saved.
    if (path_.empty()) return false;
    const std::string tmp = path_ + ".tmp";
    {
        // Writing goes to "<path>.tmp" first, so a failed write leaves the existing file
        // untouched.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const std::string text = toText();
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    // When the rename fails, the temporary file is removed and the old file stays as it was.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
