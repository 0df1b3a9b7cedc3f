// tessaryn-cli render: every chart of a measurement drawn offscreen to PNG files by
// the charts the main window hosts, fed through the signal model.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "tests/analysis/presentation/ImageCount.h"

using clitest::Result;
using clitest::runCli;
using tessaryn::charts::test::countColour;

namespace {

// Path to the bundled measurement. SOURCE_DIR is set by the build, so the test finds the file from
// any working directory.
std::string sample() { return std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr"; }

TEST(RenderCli, EveryChartOfTheSampleIsDrawnWithItsData) {
    const auto dir = clitest::scratchDir() / "render";
    // Clearing the folder first means the set of written files compared below holds only what this
    // run produced.
    std::filesystem::remove_all(dir);
    // Each path is wrapped in single quotes so that a path containing spaces stays one argument on
    // the command line.
    const Result r = runCli("render '" + sample() + "' --out '" + dir.string() + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without --english the listed chart titles come out in Russian. The second test checks the
    // same titles in English.
    EXPECT_NE(r.out.find("Ритмограмма"), std::string::npos);
    EXPECT_NE(r.out.find("Усреднённый кардиоцикл"), std::string::npos);
    const std::set<std::string> names{"raw-signal",   "filtered-signal", "processed-signal", "phase-trajectory",
                                      "st-trajectories", "t-symmetry",  "averaged-cycle",   "rhythmogram",
                                      "scatterogram", "histogram",       "power-density",    "power-bars",
                                      "hrv-parameters", "hrv-conclusions"};
    std::set<std::string> written;
    // Files are compared by stem, the name without its extension. Any extra or missing chart file
    // breaks the equality with the expected set.
    for (const auto& e : std::filesystem::directory_iterator(dir)) written.insert(e.path().stem().string());
    EXPECT_EQ(written, names);

    // Each chart shows what the measurement gave it, in the colours that mean it.
    const QImage processed(QString::fromStdString((dir / "processed-signal.png").string()));
    ASSERT_FALSE(processed.isNull());
    // Each check is a floor on pixels of one exact colour, not an exact count. A chart drawn
    // without its data still fails, but small layout shifts do not.
    EXPECT_GT(countColour(processed, qRgb(0, 255, 0)), 100) << "cycle borders";
    EXPECT_GT(countColour(processed, qRgb(255, 255, 0)), 20) << "wave marks";
    const QImage cycle(QString::fromStdString((dir / "averaged-cycle.png").string()));
    EXPECT_GT(countColour(cycle, qRgb(255, 255, 0)), 20) << "the averaged cycle's wave points";
    const QImage rhythm(QString::fromStdString((dir / "rhythmogram.png").string()));
    EXPECT_GT(countColour(rhythm, qRgb(0, 0, 0)), 500) << "the corrected intervals";
    const QImage spectrum(QString::fromStdString((dir / "power-density.png").string()));
    EXPECT_GT(countColour(spectrum, qRgb(0, 128, 0)), 200) << "the HF band";
    const QImage trajectory(QString::fromStdString((dir / "phase-trajectory.png").string()));
    EXPECT_GT(countColour(trajectory, qRgb(0, 0, 0)), 300) << "the newest third of the live trajectory";
}

TEST(RenderCli, EnglishTextsAndBadInput) {
    const auto dir = clitest::scratchDir() / "render-en";
    std::filesystem::remove_all(dir);
    // The same measurement rendered into a separate folder, with the titles switched to English.
    const Result en = runCli("render '" + sample() + "' --out '" + dir.string() + "' --english");
    ASSERT_EQ(en.exitCode, 0) << en.err;
    EXPECT_NE(en.out.find("Rhythmogram"), std::string::npos);
    EXPECT_NE(en.out.find("Averaged cardiocycle"), std::string::npos);

    // A file cut short is refused whole: nothing is drawn.
    const std::string whole = clitest::tsrBytes("01.01.2000 00:00:00", "0.002", std::vector<short>(500, 7));
    const auto bad = clitest::writeScratch("short.tsr", whole.substr(0, whole.size() - 150));
    const auto badDir = clitest::scratchDir() / "render-bad";
    // Removing the folder first lets the existence check below prove that the refused run created
    // nothing at all.
    std::filesystem::remove_all(badDir);
    const Result r = runCli("render '" + bad.string() + "' --out '" + badDir.string() + "'");
    // Exit code 2 marks refused input. The missing --out option below gets the same code.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("short.tsr"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(badDir));

    // With no --out, the command is refused and the error names the missing option.
    const Result noOut = runCli("render '" + sample() + "'");
    EXPECT_EQ(noOut.exitCode, 2);
    EXPECT_NE(noOut.err.find("--out"), std::string::npos);
}

}  // namespace
