// tessaryn-cli record as a user runs it, on the simulated sensor: the file it
// writes is the application's .tsr of the samples after the transient.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/SignalTypes.h"

namespace fs = std::filesystem;

namespace {

int run(const std::string& env, const std::string& args) {
    const std::string cmd = env + " " + std::string(BIN_DIR) + "/tessaryn-cli record " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordCli, RampRecordingIsSavedAfterTheTransientWithoutGaps) {
    const fs::path out = fs::temp_directory_path() / ("record_" + std::to_string(::getpid()) + ".tsr");
    fs::remove(out);
    ASSERT_EQ(run("env -u PROBIX_REPLAY -u PROBIX_SIM_SCHEDULE PROBIX_SIM=ramp", "--seconds 4 --drop 1 --out " + out.string()), 0);
    const auto read = tessaryn::readTsrFile(out);
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& s = read.value->samplesMv;
    EXPECT_DOUBLE_EQ(read.value->header.samplePeriodSec, tessaryn::kSensorSamplePeriod);
    ASSERT_EQ(s.size(), 3u * 512u);  // 4 s recorded, the first second is the transient
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double step = std::fmod(std::lround((s[i] - s[i - 1]) / tessaryn::kSensorMvPerCount) + 4096, 4096);
        ASSERT_EQ(step, 1.0) << "sample " << i;
    }
    fs::remove(out);
}

// A replayed byte stream is recorded from its first sample on (the replay starts
// with the start command), with nothing lost or repeated.
TEST(RecordCli, ReplayedStreamIsRecordedFromItsFirstSample) {
    const std::string base = (fs::temp_directory_path() / ("record_replay_" + std::to_string(::getpid()))).string();
    const std::string sim = std::string(BIN_DIR) + "/probix-sim --ramp --seconds 5 --out " + base + ".probix";
    ASSERT_EQ(std::system((sim + " >/dev/null").c_str()), 0);
    ASSERT_EQ(run("env -u PROBIX_SIM PROBIX_REPLAY=" + base + ".probix", "--seconds 3 --drop 0 --out " + base + ".tsr"),
              0);
    const auto read = tessaryn::readTsrFile(base + ".tsr");
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& s = read.value->samplesMv;
    ASSERT_EQ(s.size(), 3u * 512u);
    for (std::size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(std::lround(s[i] / tessaryn::kSensorMvPerCount), static_cast<long>(i % 4096) - 2048) << i;
    fs::remove(base + ".probix");
    fs::remove(base + ".tsr");
}

// A sensor that falls silent during the recording ends the command as a failure
// (no file that looks like a whole recording), not as a hang or a short success.
TEST(RecordCli, SensorThatFallsSilentIsAFailure) {
    const fs::path out = fs::temp_directory_path() / ("record_lost_" + std::to_string(::getpid()) + ".tsr");
    fs::remove(out);
    EXPECT_EQ(run("env -u PROBIX_REPLAY PROBIX_SIM=sine PROBIX_SIM_SCHEDULE=loss@4-120",
                  "--seconds 60 --drop 1 --out " + out.string()),
              1);
    EXPECT_FALSE(fs::exists(out));
}

TEST(RecordCli, BadArgumentsWriteNothing) {
    const fs::path out = fs::temp_directory_path() / ("record_bad_" + std::to_string(::getpid()) + ".tsr");
    for (const std::string& args : std::vector<std::string>{"--seconds 0 --out " + out.string(), "--seconds 3 --drop 3 --out " + out.string(),
                                   "--seconds 3", "--seconds x --out " + out.string()}) {
        EXPECT_EQ(run("", args), 2) << args;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
}

}  // namespace
