#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace {

fs::path tempDir() {
    auto dir = fs::temp_directory_path() / ("ini_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(IniFile, ReadsValuesWithDefaultsForMissingAndMalformed) {
    platform::IniFile ini;
    ini.loadFromText("; comment\r\n[Settings]\r\nThreshold = 300\r\nHex=0x10\r\nBad=12abc\r\nNeg=-5\r\n"
                     "Flag=1\r\nOff=0\r\nEmpty=\r\n[Other]\r\nThreshold=7\r\n");
    struct Case {
        const char* key;
        int def;
        int expected;
    } cases[] = {{"Threshold", 1, 300}, {"threshold", 1, 300}, {"Hex", 1, 16},   {"Bad", 42, 42},
                 {"Neg", 0, -5},        {"Missing", 9, 9},      {"Empty", 3, 3}, {"Flag", 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(ini.readInteger("settings", c.key, c.def), c.expected) << c.key;
    EXPECT_EQ(ini.readInteger("Other", "Threshold", 0), 7);
    EXPECT_TRUE(ini.readBool("Settings", "Flag", false));
    EXPECT_FALSE(ini.readBool("Settings", "Off", true));
    EXPECT_TRUE(ini.readBool("Settings", "Bad", true));
    EXPECT_EQ(ini.readString("Settings", "Missing", "x"), "x");
}

TEST(IniFile, SaveKeepsCommentsAndOrderAndRoundTrips) {
    const auto path = tempDir() / "keep.ini";
    {
        std::ofstream out(path, std::ios::binary);
        out << "; engine settings\r\n[Settings]\r\nB=2\r\nA=1\r\n\r\n[Window]\r\nflags=0\r\n";
    }
    platform::IniFile ini(path.string());
    ini.writeInteger("Settings", "a", 5);  // existing key, other case
    ini.writeBool("Settings", "C", true);  // new key goes after the last key of its section
    ini.writeString("New", "K", "v");
    ASSERT_TRUE(ini.save());
    platform::IniFile again(path.string());
    EXPECT_EQ(again.toText(),
              "; engine settings\r\n[Settings]\r\nB=2\r\nA=5\r\nC=1\r\n\r\n[Window]\r\nflags=0\r\n[New]\r\nK=v\r\n");
}

TEST(IniFile, MissingFileIsEmptyAndFailedSaveLeavesOldFile) {
    platform::IniFile missing((tempDir() / "none.ini").string());
    EXPECT_FALSE(missing.hasSection("Settings"));
    EXPECT_EQ(missing.readInteger("Settings", "X", 11), 11);

    platform::IniFile unwritable("/nonexistent-dir/sub/file.ini");
    unwritable.writeInteger("S", "K", 1);
    EXPECT_FALSE(unwritable.save());
}

// Lines that are not "key=value" with a non-empty key, odd headers and spacing must
// come back byte for byte: a saved file that reads differently from the loaded one
// silently changes settings (a keyless "=Quant=0" saved as "Quant=0" turns a dead
// line into a live key; "[]" dropped moves its keys into the section above).
TEST(IniFile, SavingWritesBackExactlyWhatWasLoaded) {
    const char* texts[] = {
        "[Settings]\r\n=Quant=0\r\n",
        "[Settings]\r\nA=1\r\n[]\r\nQuant=5\r\n",
        "[Settings]\r\n==\r\n",
        "[Settings]\r\n  Threshold =  300  \r\n; note\r\n  [Other]  \r\n",
        "[Settings]\r\n[half\r\nno equals sign\r\n#hash=1\r\n",
        "[Settings]\nA=1\nB=2\n",  // a file with LF line ends keeps them
    };
    const auto path = tempDir() / "exact.ini";
    for (const char* text : texts) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        platform::IniFile ini(path.string());
        if (ini.value("Settings", "A"))
            ini.writeInteger("Settings", "A", ini.readInteger("Settings", "A", 0));  // unchanged value
        ASSERT_TRUE(ini.save()) << text;
        std::ifstream in(path, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(saved, text);
    }

    platform::IniFile ini;
    // "[=2" is a broken header, not a key "[" (its value rewritten as "2]" would make it a header).
    ini.loadFromText("[Settings]\r\n=Quant=0\r\n[=2\r\nA=1\r\n[]\r\nQuant=5\r\n");
    EXPECT_EQ(ini.readInteger("Settings", "Quant", -1), -1);
    EXPECT_EQ(ini.keys("Settings"), std::vector<std::string>{"A"});
    ini.writeString("Settings", "A", "two\r\nlines");  // a value can never start a line of its own
    platform::IniFile again;
    again.loadFromText(ini.toText());
    EXPECT_EQ(again.readString("Settings", "A", ""), "two  lines");
    EXPECT_EQ(again.keys("Settings"), std::vector<std::string>{"A"});
}

TEST(IniFile, IntegersParseWithoutOverflow) {
    struct Case {
        const char* text;
        int expected;  // 7 is the default: the value is refused
    } cases[] = {
        {"--9223372036854775808", 7}, {"-9223372036854775808", 7}, {"99999999999999999999999", 7},
        {"2147483647", 2147483647},   {"2147483648", 7},           {"-2147483648", INT_MIN},
        {"-2147483649", 7},           {"0x7FFFFFFF", 2147483647},  {"-0x80000000", INT_MIN},
        {"0x80000000", 7},            {"$ff", 255},                {"+12", 12},
        {"+-5", 7},                   {"0x-5", 7},                 {"0x", 7},
        {"- 5", 7},                   {"1 2", 7},                  {" 12 ", 12},
    };
    for (const auto& c : cases) {
        platform::IniFile ini;
        ini.loadFromText(std::string("[S]\nK=") + c.text + "\n");
        EXPECT_EQ(ini.readInteger("S", "K", 7), c.expected) << c.text;
    }
}
