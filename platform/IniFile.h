#pragma once
// The suite's INI file: sections of key=value lines held in memory, read with
// defaults (a missing or malformed value gives the default), written back in one
// step. Section and key names compare case-insensitively; the order of sections,
// keys and comment lines is kept on save.
#include <optional>
#include <string>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    // Loads `path` at once; a missing or unreadable file gives an empty store.
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }
    bool loadFromText(const std::string& text);
    std::string toText() const;

    std::optional<std::string> value(const std::string& section, const std::string& key) const;
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal (or 0x hexadecimal) 32-bit integers; anything else gives the default.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Booleans are integers: 0 is false, any other integer true.
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;

    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);
    void writeBool(const std::string& section, const std::string& key, bool value);

    bool hasSection(const std::string& section) const;
    std::vector<std::string> keys(const std::string& section) const;
    void eraseSection(const std::string& section);

    // Writes the whole store to its path through a temporary file, so a failed
    // write leaves the previous file intact. Returns false on failure.
    bool save() const;

private:
    struct Line {
        std::string key;   // empty for comments and blank lines
        std::string text;  // value, or the raw line for comments
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };
    Section* findSection(const std::string& name);
    const Section* findSection(const std::string& name) const;

    std::string path_;
    std::vector<Section> sections_;  // the first may be the unnamed preamble
};

}  // namespace platform
