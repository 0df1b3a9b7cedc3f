// kelvor-cli dump on record files laid down byte by byte: a damaged index and an
// interrupted recording, run as a process.
#include "tests/recorder/files/HandMadeRecord.h"
#include "tests/tools/kelvor-cli/CliRun.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelvor::test::THandRecord;

namespace {

using kelvor::test::TRun;

TRun Cli(const QStringList& args) { return kelvor::test::RunCli(args, 60000); }

// One channel at 250 Hz in three blocks: frames 0..3, 4..6 and 7..11, sample t = 10 t - 7.
THandRecord ThreeBlocks(THandRecord::Index index) {
    THandRecord r;
    r.index = index;
    const auto run = [](std::uint32_t from, int n) {
        kelvor::test::THandEntry e{from, {}};
        for (int t = int(from); t < int(from) + n; ++t) e.values.push_back(std::int16_t(10 * t - 7));
        return e;
    };
    r.blocks = {{run(0, 4)}, {run(4, 3)}, {run(7, 5)}};
    return r;
}

QString Save(const QTemporaryDir& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

QString ExpectedCsv() {
    QString s = QStringLiteral("sample,1\n");
    for (int t = 0; t < 12; ++t) s += QStringLiteral("%1,%2\n").arg(t).arg(10 * t - 7);
    return s;
}

}  // namespace

// A cue time of 2^31 - 1000 once made dump allocate the whole claimed length; the
// index is now checked against the blocks and dump reads window by window.
TEST(KelvorCliDump, DamagedIndexGivesTheBlocksSignalAndSaysSo) {
    QTemporaryDir dir;
    auto r = ThreeBlocks(THandRecord::Index::Full);
    auto bytes = r.Bytes();
    kelvor::test::PutLe32(bytes, r.CuePointPosition(2), 0x7FFFFFFFu - 999);
    const QString path = Save(dir, "damaged.bse", bytes);

    const TRun head = Cli({QStringLiteral("dump"), path});
    ASSERT_EQ(head.exitCode, 0) << head.err.toStdString();
    EXPECT_TRUE(head.out.contains(QStringLiteral("length: 12 samples\n"))) << head.out.toStdString();
    EXPECT_TRUE(head.out.contains(QStringLiteral("index rebuilt: yes\n")));
    EXPECT_TRUE(head.out.contains(QStringLiteral("blocks: 3\n")));
    EXPECT_TRUE(head.out.contains(QStringLiteral("problem: ")));

    const TRun csv = Cli({QStringLiteral("dump"), path, QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out, ExpectedCsv());
    EXPECT_TRUE(csv.err.contains(QStringLiteral("warning: "))) << csv.err.toStdString();
}

// The head of a recording cut short lists an empty index: dump shows the blocks'
// signal and warns instead of reporting an empty record.
TEST(KelvorCliDump, InterruptedRecordingIsDumpedWithAWarning) {
    QTemporaryDir dir;
    const QString path = Save(dir, "cut.bse", ThreeBlocks(THandRecord::Index::EmptyInHead).Bytes());
    const TRun csv = Cli({QStringLiteral("dump"), path, QStringLiteral("--csv")});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out, ExpectedCsv());
    EXPECT_TRUE(csv.err.contains(QStringLiteral("locates no ECG data"))) << csv.err.toStdString();
}
