// kelvor-cli export --edf on record files laid down byte by byte, run as a process:
// the file it writes, and its failures (one stderr line, exit code 2, no output).
#include "tests/recorder/files/HandMadeRecord.h"
#include "tests/tools/kelvor-cli/CliRun.h"

#include <edflib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelvor::test::THandRecord;
using kelvor::test::TRun;

namespace {

// One channel at 250 Hz, frames 0..11 holding 10 t - 7, no start time in the head.
THandRecord TwelveFrames()
{
    THandRecord r;
    kelvor::test::THandEntry e{0, {}};
    for (int t = 0; t < 12; ++t)
        e.values.push_back(std::int16_t(10 * t - 7));
    r.blocks = {{e}};
    return r;
}

QString Save(const QTemporaryDir& dir, const char* name, const std::vector<std::uint8_t>& bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

}  // namespace

TEST(KelvorCliEdf, ExportsEveryLeadAndWarnsAboutTheStart)
{
    QTemporaryDir dir;
    const QString in = Save(dir, "rec.bse", TwelveFrames().Bytes()), out = dir.filePath(QStringLiteral("rec.edf"));
    const TRun r = kelvor::test::RunCli({QStringLiteral("export"), in, QStringLiteral("--edf"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("warning: the record's start time"))) << r.err.toStdString();

    edf_hdr_struct h{};
    ASSERT_EQ(edfopen_file_readonly(out.toLocal8Bit().constData(), &h, EDFLIB_READ_ALL_ANNOTATIONS), 0) << h.filetype;
    EXPECT_EQ(h.edfsignals, 1);
    EXPECT_EQ(h.signalparam[0].smp_in_datarecord, 250);
    std::vector<int> v(250);
    ASSERT_EQ(edfread_digital_samples(h.handle, 0, 250, v.data()), 250);
    edfclose_file(h.handle);
    for (int t = 0; t < 250; ++t)
        ASSERT_EQ(v[std::size_t(t)], t < 12 ? 10 * t - 7 : -32768) << t;
    // Written under a temporary name, yet with the permissions of any new file there.
    const QString ref = Save(dir, "ref", {});
    EXPECT_EQ(QFileInfo(out).permissions(), QFileInfo(ref).permissions());
}

// Each failure says what went wrong on one line, exits 2 and leaves nothing at the
// output path or beside it; the record itself is never overwritten.
TEST(KelvorCliEdf, FailuresAreOneLineExitTwoAndLeaveNoOutput)
{
    QTemporaryDir dir;
    const QString good = Save(dir, "good.bse", TwelveFrames().Bytes());
    const QString junk = Save(dir, "junk.bse", std::vector<std::uint8_t>(5000, 'X'));
    THandRecord blank = TwelveFrames();
    blank.blocks.clear();
    const QString empty = Save(dir, "empty.bse", blank.Bytes());
    const QString out = dir.filePath(QStringLiteral("out.edf"));
    struct Case {
        QString in, out;
        const char* says;
    };
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.bse")), out, "missing.bse"},
        {junk, out, "File Sign Corrupted"},
        {empty, out, "holds no samples"},
        {good, dir.filePath(QStringLiteral("no/such/folder/out.edf")), "cannot write"},
        {good, good, "is the record file itself"},
    };
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const Case& c : cases) {
        const TRun r = kelvor::test::RunCli({QStringLiteral("export"), c.in, QStringLiteral("--edf"), c.out});
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("kelvor-cli: "))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before) << c.says;
    }
    QFile g(good);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QByteArray bytes = g.readAll();
    const auto expected = TwelveFrames().Bytes();
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
}

// --edf and --tsr together, or neither, is a usage error of the command line.
TEST(KelvorCliEdf, ExportNeedsExactlyOneOutput)
{
    QTemporaryDir dir;
    const QString in = Save(dir, "rec.bse", TwelveFrames().Bytes());
    const TRun both = kelvor::test::RunCli({QStringLiteral("export"), in, QStringLiteral("--edf"),
                                            dir.filePath(QStringLiteral("a.edf")), QStringLiteral("--tsr"),
                                            dir.filePath(QStringLiteral("a.tsr"))});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_TRUE(both.err.contains(QStringLiteral("either --tsr OUT.tsr or --edf OUT.edf"))) << both.err.toStdString();
    EXPECT_EQ(kelvor::test::RunCli({QStringLiteral("export"), in}).exitCode, 1);
}
