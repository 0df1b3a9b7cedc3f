#pragma once
// Runs tessaryn-cli as a user does, with its own settings file, and collects the
// exit code, standard output and standard error.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace clitest {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::filesystem::path scratchDir() {
    const auto dir = std::filesystem::temp_directory_path() / ("cli_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline Result runCli(const std::string& args) {
    const auto errFile = scratchDir() / "stderr.txt";
    const auto ini = scratchDir() / "Strovel.ini";
    const std::string cmd = std::string(BIN_DIR) + "/tessaryn-cli " + args + " --ini '" + ini.string() + "' 2>'" +
                            errFile.string() + "'";
    Result r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream e(errFile);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
}

}  // namespace clitest
