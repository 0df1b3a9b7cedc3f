/*
 * Loads the engine module from the build's MODULES folder, looks up symbols in it by name, checks
 * that a failed load names the missing file, and checks that program and library folders are
 * absolute paths.
 */
#include <gtest/gtest.h>

#include "platform/Module.h"

TEST(Module, LoadsModulesAndBindsFunctionsByName) {
    std::string error;
    auto engine = platform::Module::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", &error);
    ASSERT_TRUE(engine) << error;
    EXPECT_NE(engine->symbol("AlgDoer_AddData"), nullptr);
    EXPECT_EQ(engine->symbol("NoSuchFunction"), nullptr);

    auto missing = platform::Module::load("/nonexistent/MODULES/None.so", &error);
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("None.so"), std::string::npos) << error;
}

TEST(Module, ProgramAndLibraryFoldersAreAbsolute) {
    EXPECT_EQ(platform::programDir().front(), '/');
    // A module name maps to programDir, then MODULES, then the name with a .so suffix.
    EXPECT_EQ(platform::modulePath("Strovel"), platform::programDir() + "/MODULES/Strovel.so");
    EXPECT_EQ(platform::libraryDirOf(reinterpret_cast<const void*>(&platform::programDir)).front(), '/');
}
