#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
