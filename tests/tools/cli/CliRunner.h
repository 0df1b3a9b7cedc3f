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
#include <vector>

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

// Writes `bytes` to `name` in the scratch folder and returns its path.
inline std::filesystem::path writeScratch(const std::string& name, const std::string& bytes) {
    const auto p = scratchDir() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// A .tsr of 16-bit samples at 1 µV, built line by line and sample by sample.
inline std::string tsrBytes(const std::string& start, const std::string& periodSec, const std::vector<short>& samples) {
    const std::string lines[20] = {"Tessaryn File v1", "NULL", "", "", "", "NULL", "NULL", "NULL", "", "0",
                                   "3", "0", "", start, periodSec, "smallint", "0.001", "0", "-----",
                                   std::to_string(samples.size())};
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    for (short v : samples) {
        out += static_cast<char>(static_cast<unsigned short>(v) & 0xFF);
        out += static_cast<char>(static_cast<unsigned short>(v) >> 8);
    }
    return out;
}

inline Result runCli(const std::string& args) {
    const auto errFile = scratchDir() / "stderr.txt";
    const auto ini = scratchDir() / "Strovel.ini";
    // A run that hangs (reading a device for ever) fails instead of stalling the suite.
    const std::string cmd = "timeout 120 " + std::string(BIN_DIR) + "/tessaryn-cli " + args + " --ini '" +
                            ini.string() + "' 2>'" + errFile.string() + "'";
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
