#pragma once
// The suite's INI file: sections of key=value lines held in memory, read with
// defaults (a missing or malformed value gives the default), written back in one
// step. Section and key names compare case-insensitively. Saving writes every line
// that was not changed exactly as it was loaded (comments, odd lines, spacing and
// the file's line ends), so a file never changes merely by being saved.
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
    // Decimal (or 0x / $ hexadecimal) 32-bit integers with an optional sign; anything
    // else, including a value outside the 32-bit range, gives the default.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // Booleans are integers: 0 is false, any other integer true.
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;

    // Line breaks inside a value would split it into lines of its own: they are
    // written as blanks.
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
        std::string key;    // empty for comments, blank lines and lines without a key
        std::string value;  // trimmed value of a key line
        std::string raw;    // the line as loaded; empty once the value was written
    };
    struct Section {
        std::string name;
        std::string header;  // "[name]" line as loaded; empty only for the preamble
        std::vector<Line> lines;
    };
    Section* findSection(const std::string& name);
    const Section* findSection(const std::string& name) const;

    std::string path_;
    std::string eol_ = "\r\n";       // line end of the loaded file, CR LF for new files
    std::vector<Section> sections_;  // the first may be the unnamed preamble
};

}  // namespace platform
