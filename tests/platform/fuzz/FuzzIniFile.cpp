// Fuzz target: any bytes loaded as an INI file. Saving must give back every line as
// it was loaded (only line ends unified), a second load must read the same values,
// and no number may overflow while parsing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/IniFile.h"

namespace {

// The lines of `text` as a line reader sees them, each ended by `eol`.
std::string expectedSave(const std::string& text, const std::string& eol) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += line + eol;
        pos = last ? end : end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::IniFile ini;
    ini.loadFromText(text);
    const std::string saved = ini.toText();
    const auto lf = text.find('\n');
    const std::string eol = (lf != std::string::npos && (lf == 0 || text[lf - 1] != '\r')) ? "\n" : "\r\n";
    if (saved != expectedSave(text, eol)) __builtin_trap();

    platform::IniFile again;
    again.loadFromText(saved);
    for (const char* section : {"Settings", "S", ""}) {
        const auto keys = ini.keys(section);
        for (const auto& key : keys)
            if (ini.value(section, key) != again.value(section, key)) __builtin_trap();
        for (const auto& key : keys) {
            (void)ini.readInteger(section, key, 0);
            ini.writeString(section, key, ini.readString(section, key, "") + "\n[x]");
        }
    }
    platform::IniFile third;
    third.loadFromText(ini.toText());
    if (third.keys("Settings") != ini.keys("Settings") || third.hasSection("x") != ini.hasSection("x")) __builtin_trap();
    return 0;
}
