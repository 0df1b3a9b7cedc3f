// kelvor-cli against the kelvor-sim program, both run as processes, over a
// pseudo-terminal and TCP.
#include "analysis/core/files/TsrFile.h"
#include "tools/kelvor-sim/KelvorSim.h"
#include "tests/tools/kelvor-cli/CliRun.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvor;

namespace {

// The build's binary folder from BIN_DIR; kelvor-sim and tessaryn-cli are started from it here, as
// RunCli starts kelvor-cli from the same place.
const QString kBin = QStringLiteral(BIN_DIR);

using kelvor::test::TRun;

// The emulator as a child process; its first output line is the address to use.
class TSimProcess {
public:
    // Waits at most 5 s for the emulator's first output and keeps that one line, trimmed, as the
    // address. If nothing arrives in time, Address stays empty, which the tests that assert on it
    // catch before running the client.
    explicit TSimProcess(QStringList args) {
        fProc.start(kBin + QStringLiteral("/kelvor-sim"), args);
        if (fProc.waitForReadyRead(5000)) Address = QString::fromUtf8(fProc.readLine()).trimmed();
    }
    // Stops the emulator when the test's scope ends, so it serves every client run in between. It
    // asks politely first, kills after 3 s, then waits again so no child process outlives the
    // test.
    ~TSimProcess() {
        fProc.terminate();
        if (!fProc.waitForFinished(3000)) fProc.kill();
        fProc.waitForFinished(3000);
    }
    // Passed verbatim to kelvor-cli --port; empty when the emulator printed nothing within 5 s.
    QString Address;

private:
    QProcess fProc;
};

// Same 30 s default limit as RunCli, kept so that single runs can be given a longer one.
TRun Cli(const QStringList& args, int limitMs = 30000) { return kelvor::test::RunCli(args, limitMs); }

// Returns an empty list when the file cannot be opened, so the size assertions fail instead of
// indexing past the end. SkipEmptyParts drops the piece after the final newline, so a header plus
// 2000 rows counts 2001.
QStringList ReadLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The boolean picks the emulator's transport: true runs it with --pty, false with --tcp=0. Each
// TEST_P below therefore runs once per transport.
class KelvorCli : public ::testing::TestWithParam<bool> {
protected:
    // Puts the transport flag first, ahead of the test's own emulator options.
    QStringList SimArgs(QStringList extra) const {
        extra.prepend(GetParam() ? QStringLiteral("--pty") : QStringLiteral("--tcp=0"));
        return extra;
    }
};

}  // namespace

// The expected values are what the emulator reports when started with nothing but the transport
// flag.
TEST_P(KelvorCli, InfoPrintsTheRecorderAsJson) {
    TSimProcess sim(SimArgs({}));
    ASSERT_FALSE(sim.Address.isEmpty());
    const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("info")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o[QStringLiteral("identification")][QStringLiteral("model")].toInt(), 60040);
    EXPECT_EQ(o[QStringLiteral("identification")][QStringLiteral("name")].toString(), QStringLiteral("KELVOR-12"));
    EXPECT_EQ(o[QStringLiteral("battery")][QStringLiteral("charged")].toInt(), 87);
    EXPECT_EQ(o[QStringLiteral("holter")][QStringLiteral("filters")].toArray(), QJsonArray{QStringLiteral("AC50")});
    EXPECT_EQ(o[QStringLiteral("recordingState")][QStringLiteral("start")].toString(), QStringLiteral("2024-03-01T09:30:00"));
    EXPECT_EQ(o[QStringLiteral("patient")][QStringLiteral("name")].toString(), QString::fromUtf8("Иванова Анна Петровна"));
    EXPECT_EQ(o[QStringLiteral("patient")][QStringLiteral("gender")].toString(), QStringLiteral("female"));
}

// With --files=2 the emulator lists two files. The copy must match, byte for byte, what
// TKelvorSim::FileContent gives for file number 2 at the size the listing reported. A name not on
// the recorder ends with exit code 4.
TEST_P(KelvorCli, FilesAreListedAndCopied) {
    TSimProcess sim(SimArgs({QStringLiteral("--files=2")}));
    const TRun list = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("files")});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QJsonArray files = QJsonDocument::fromJson(list.out.toUtf8()).array();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1][QStringLiteral("name")].toString(), QStringLiteral("ECG1002.BSE"));

    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("copy.bse"));
    const TRun get = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("get"), QStringLiteral("ECG1002.BSE"), out});
    ASSERT_EQ(get.exitCode, 0) << get.err.toStdString();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray got = f.readAll();
    EXPECT_EQ(Bytes(got.begin(), got.end()), sim::TKelvorSim::FileContent(2, files[1][QStringLiteral("size")].toInt()));

    const TRun missing = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("get"), QStringLiteral("NONE.BSE"), out});
    EXPECT_EQ(missing.exitCode, 4);
}

// The file is checked against a second, in-process TKelvorSim with the same seed and acquisition
// (em8Mch, 500 Hz, gain code 1). That copy is given none of the noise, event or restart options,
// so every row must equal the clean signal. Four seconds at 500 Hz gives the 2000 rows.
TEST_P(KelvorCli, StreamWritesEveryLeadOfEverySampleOnce) {
    // Noise, events and a restarted counter on the way must not show in the file.
    TSimProcess sim(SimArgs({QStringLiteral("--seed=3"), QStringLiteral("--noise-fraction=0.1"),
                             QStringLiteral("--event-fraction=0.1"), QStringLiteral("--restart-at=900"),
                             QStringLiteral("--vary-sizes")}));
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("s.csv"));
    const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("stream"), QStringLiteral("--seconds=4"),
                        QStringLiteral("--rate=500"), QStringLiteral("--out"), csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = ReadLines(csv);
    ASSERT_EQ(lines.size(), 1 + 2000);
    EXPECT_EQ(lines[0], QStringLiteral("sample,I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6,hr,contact"));
    sim::TSimOptions o;
    o.Seed = 3;
    sim::TKelvorSim truth(o, nullptr);
    truth.SetAcquisition(em8Mch, 500, 1);
    bool heartRateSeen = false;
    for (int n = 0; n < 2000; ++n) {
        const QStringList cells = lines[n + 1].split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 15);
        ASSERT_EQ(cells[0].toInt(), n);
        const int w0 = truth.Word(0, n) - 0x8000, w1 = truth.Word(1, n) - 0x8000;
        ASSERT_EQ(cells[1].toInt(), 50 * w0) << n;
        ASSERT_EQ(cells[2].toInt(), 50 * w1) << n;
        ASSERT_EQ(cells[3].toInt(), 50 * (w1 - w0)) << n;
        ASSERT_EQ(cells[12].toInt(), 50 * (truth.Word(7, n) - 0x8000)) << n;  // V6
        // The hr column only has to be positive in at least one row; its exact values are not
        // predicted.
        heartRateSeen |= cells[13].toInt() > 0;
    }
    EXPECT_TRUE(heartRateSeen);
}

// At 250 Hz for ten seconds the file must hold rows 0..2499, each starting with its own index.
// That proves no sample was repeated or lost across the identification re-read. --log-level=1 is
// what lets the event line reach stderr.
TEST_P(KelvorCli, ReconnectEventsDuringAStreamNeitherRestartNorEndIt) {
    // Events 2, 4 and 5 make the client read the identification again in the middle of
    // the stream (the event comes early enough for that to finish well before the last
    // sample); the file still gets every sample once, in order.
    for (const char* code : {"2", "4", "5"}) {
        SCOPED_TRACE(code);
        TSimProcess sim(SimArgs({QStringLiteral("--event-at-reply=2"), QStringLiteral("--event-code=") + QLatin1String(code)}));
        ASSERT_FALSE(sim.Address.isEmpty());
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("ev.csv"));
        const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("--log-level=1"), QStringLiteral("stream"),
                            QStringLiteral("--seconds=10"), QStringLiteral("--rate=250"), QStringLiteral("--out"), csv});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Event Occured ") + QLatin1String(code))) << r.err.toStdString();
        const QStringList lines = ReadLines(csv);
        ASSERT_EQ(lines.size(), 1 + 2500);
        for (int n = 0; n < 2500; ++n) ASSERT_TRUE(lines[n + 1].startsWith(QString::number(n) + QLatin1Char(','))) << n;
    }
}

// Only the header is checked. The channels are named 1 and 2, and one second without --rate yields
// 250 rows.
TEST_P(KelvorCli, BipolarCableNamesChannelsByNumber) {
    TSimProcess sim(SimArgs({QStringLiteral("--cable=10")}));  // cc5ABipolar: two channels
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("b.csv"));
    const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("stream"), QStringLiteral("--seconds=1"),
                        QStringLiteral("--out"), csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = ReadLines(csv);
    ASSERT_EQ(lines.size(), 1 + 250);
    EXPECT_EQ(lines[0], QStringLiteral("sample,1,2,hr,contact"));
}

// Each case makes the emulator break the link in one way. The client must end with exit code 2 and
// print the error's number, name and text. --seconds=30 is far longer than the failure takes, so
// the exit comes from the error, not from the end of the stream.
TEST_P(KelvorCli, LinkErrorsGiveTheirCodeAndANonZeroExit) {
    struct Case {
        QStringList simArgs;
        QString expected;
    };
    const Case cases[] = {
        {{QStringLiteral("--crc-at-reply=5")}, QStringLiteral("error 2 (lxErrorCrc): DoExecRecvPacked ErrorCRC")},
        {{QStringLiteral("--drop-fraction=1"), QStringLiteral("--drop-ecg-only")}, QStringLiteral("error 4 (lxErrorTimeout): ErrorTimeout")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simArgs.join(QLatin1Char(' ')).toStdString());
        TSimProcess sim(SimArgs(c.simArgs));
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("e.csv"));
        // --reply-timeout=300 gives the dropped-replies case a short timeout, so its error arrives
        // well inside Cli's limit.
        const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("--reply-timeout=300"),
                            QStringLiteral("stream"), QStringLiteral("--seconds=30"), QStringLiteral("--out"), csv});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.expected)) << r.err.toStdString();
    }
}

// Twelve seconds at 500 Hz gives 6000 samples. These are read back through dump --csv and compared
// with a seeded in-process emulator, as in the stream test.
TEST_P(KelvorCli, RecordReadsBackSampleForSampleAndExportsATsr) {
    // A restarted counter and noise on the way must leave no trace in the record.
    TSimProcess sim(SimArgs({QStringLiteral("--seed=4"), QStringLiteral("--restart-at=700"),
                             QStringLiteral("--noise-fraction=0.1")}));
    QTemporaryDir dir;
    const QString bse = dir.filePath(QStringLiteral("r.bse")), live = dir.filePath(QStringLiteral("live.tsr"));
    const TRun r = Cli({QStringLiteral("--port"), sim.Address, QStringLiteral("record"), QStringLiteral("--seconds=12"),
                        QStringLiteral("--rate=500"), QStringLiteral("--out"), bse, QStringLiteral("--tsr"), live,
                        QStringLiteral("--lead=1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Reads the record through the client's own dump, so the check covers writing and reading the
    // record file together.
    const TRun dump = Cli({QStringLiteral("dump"), bse, QStringLiteral("--csv")});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    const QStringList lines = dump.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 6000);
    EXPECT_EQ(lines[0], QStringLiteral("sample,I,II,III,aVR,aVL,aVF,V1,V2,V3,V4,V5,V6"));
    sim::TSimOptions o;
    o.Seed = 4;
    sim::TKelvorSim truth(o, nullptr);
    truth.SetAcquisition(em8Mch, 500, 1);
    // The file holds 1/50 of the live units: the raw word itself at gain code 1.
    for (int n = 0; n < 6000; ++n) {
        const QStringList cells = lines[n + 1].split(QLatin1Char(','));
        ASSERT_EQ(cells.size(), 13);
        ASSERT_EQ(cells[0].toInt(), n);
        const int w0 = truth.Word(0, n) - 0x8000, w1 = truth.Word(1, n) - 0x8000;
        ASSERT_EQ(cells[1].toInt(), w0) << n;
        ASSERT_EQ(cells[2].toInt(), w1) << n;
        ASSERT_NEAR(cells[3].toInt(), w1 - w0, 1) << n;  // rebuilt from I and II
        ASSERT_EQ(cells[12].toInt(), truth.Word(7, n) - 0x8000) << n;
    }
    // --seconds=0 limits dump to the record's head, where the recorder name, serial and length are
    // checked.
    const TRun head = Cli({QStringLiteral("dump"), bse, QStringLiteral("--seconds=0")});
    EXPECT_TRUE(head.out.contains(QStringLiteral("recorder: KELVOR-12, serial 1200345"))) << head.out.toStdString();
    EXPECT_TRUE(head.out.contains(QStringLiteral("length: 6000 samples")));

    // The live .tsr lead and the one exported from the record agree and open in the analysis tool.
    const QString exported = dir.filePath(QStringLiteral("e.tsr"));
    const TRun ex = Cli({QStringLiteral("export"), bse, QStringLiteral("--tsr"), exported, QStringLiteral("--lead=1")});
    ASSERT_EQ(ex.exitCode, 0) << ex.err.toStdString();
    const auto a = tessaryn::readTsrFile(live.toStdString()), b = tessaryn::readTsrFile(exported.toStdString());
    ASSERT_TRUE(a.ok()) << a.message;
    ASSERT_TRUE(b.ok()) << b.message;
    // 6000 samples taken from 500 Hz to 512 Hz would be 6000 * 512 / 500 = 6144; the live file is
    // expected to hold ten fewer, 6134.
    ASSERT_EQ(a.value->samplesMv.size(), std::size_t(6000 * 512 / 500 - 10));
    // The lead written live during recording and the one exported later from the record must hold
    // identical samples.
    EXPECT_EQ(a.value->samplesMv, b.value->samplesMv);
    // The first sample in millivolts is channel 1's offset word divided by 4096. An offset of
    // 2048, for example, is 0.5 mV.
    EXPECT_NEAR(a.value->samplesMv[0], (truth.Word(1, 0) - 0x8000) / 4096.0, 1e-9);
    // The exported file must also be accepted by tessaryn-cli analyse, which is given up to 60 s.
    QProcess analyse;
    analyse.start(kBin + QStringLiteral("/tessaryn-cli"), {QStringLiteral("analyse"), exported});
    ASSERT_TRUE(analyse.waitForFinished(60000));
    EXPECT_EQ(analyse.exitCode(), 0) << analyse.readAllStandardError().toStdString();
}

// Twenty thousand 'x' bytes are long enough to be read but carry no container. Both dump and
// export --tsr must end with exit code 5 and the container error.
TEST(KelvorCliStandalone, DumpAndExportReportDamagedFiles) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.bse"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, 'x'));  // long enough to be read, but no container
    f.close();
    const TRun dump = Cli({QStringLiteral("dump"), bad});
    EXPECT_EQ(dump.exitCode, 5);
    EXPECT_TRUE(dump.err.contains(QStringLiteral("File Sign Corrupted"))) << dump.err.toStdString();
    const TRun ex = Cli({QStringLiteral("export"), bad, QStringLiteral("--tsr"), dir.filePath(QStringLiteral("o.tsr"))});
    EXPECT_EQ(ex.exitCode, 5);
    EXPECT_EQ(Cli({QStringLiteral("export"), bad}).exitCode, 1);  // no --tsr
    // A record command without its required options ends with usage code 1, not the 3 that the
    // unreachable port gives info in the next test.
    EXPECT_EQ(Cli({QStringLiteral("--port"), QStringLiteral("tcp:127.0.0.1:1"), QStringLiteral("record")}).exitCode, 1);
}

// A refused TCP connection and a device path that does not exist both give exit code 3. A stream
// without --out is a usage error, code 1, and its message names --out.
TEST(KelvorCliStandalone, UnreachablePortAndBadUsageEndAtOnce) {
    const TRun refused = Cli({QStringLiteral("--port"), QStringLiteral("tcp:127.0.0.1:1"), QStringLiteral("info")});
    EXPECT_EQ(refused.exitCode, 3);
    const TRun noDevice = Cli({QStringLiteral("--port"), QStringLiteral("/dev/nonexistent-recorder"), QStringLiteral("info")});
    EXPECT_EQ(noDevice.exitCode, 3);
    const TRun usage = Cli({QStringLiteral("--port"), QStringLiteral("tcp:127.0.0.1:1"), QStringLiteral("stream")});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("--out")));
}

// Names each instantiation by transport, so false runs as Tcp and true as Pty.
INSTANTIATE_TEST_SUITE_P(Transports, KelvorCli, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? std::string("Pty") : std::string("Tcp"); });
