/*
 * Finds reference records for the demonstration and runs the kelvor-sim emulator as a child
 * QProcess. DemoRecordCandidates lists the usable records, best first. Start launches the emulator
 * with the first of them, waits for the first line on its standard output and returns that line as
 * the address. Stop ends the process, first with terminate and then by force. The destructor calls
 * Stop, so the emulator lives no longer than its TDemoRecorder.
 */
#include "recorder/app/DemoRecorder.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/prctl.h>

#ifndef KELVOR_ECG_OPEN_DIR
// An empty default makes the candidate loop skip this folder.
#define KELVOR_ECG_OPEN_DIR ""
#endif
#ifndef KELVOR_SOURCE_DATA_DIR
#define KELVOR_SOURCE_DATA_DIR ""
#endif

namespace kelvor {

QStringList DemoRecordCandidates(const QString& programDir)
{
    QStringList dirs;
    // The environment variable is listed first, so a folder named there outranks the built-in
    // ones.
    const QString env = qEnvironmentVariable("KELVOR_ECG_OPEN_DIR");
    if (!env.isEmpty()) dirs << env;
    // Beside an installed suite, then where the build found the reference data.
    dirs << QDir(programDir).filePath(QStringLiteral("../../shared/data/ecg-open"))
         << QDir(programDir).filePath(QStringLiteral("../../../shared/data/ecg-open"))
         << QString::fromUtf8(KELVOR_ECG_OPEN_DIR);
    QStringList out;
    for (const QString& d : dirs) {
        if (d.isEmpty()) continue;
        // LUDB record 1: twelve standard leads at 500 Hz, looped by the emulator.
        const QString rec = QDir(d).filePath(QStringLiteral("ludb/1"));
        // A record counts as present when its ".hea" file exists. The path is stored without that
        // extension and cleaned, so ".." parts collapse and equal paths can be merged below.
        if (QFileInfo::exists(rec + QStringLiteral(".hea"))) out << QDir::cleanPath(rec);
    }
    // The sample recording ranks after every 12-lead record. It is looked for in "../data" beside
    // the program, then in the folder the build recorded.
    for (const QString& d : {QDir(programDir).filePath(QStringLiteral("../data")), QString::fromUtf8(KELVOR_SOURCE_DATA_DIR)}) {
        const QString tsr = QDir(d).filePath(QStringLiteral("mitdb100-3min.tsr"));
        if (!d.isEmpty() && QFileInfo::exists(tsr)) out << QDir::cleanPath(tsr);
    }
    // removeDuplicates keeps the first occurrence, so a folder reached by two routes keeps its
    // better rank.
    out.removeDuplicates();
    return out;
}

TDemoRecorder::~TDemoRecorder()
{
    Stop();
}

QString TDemoRecorder::Start(const QString& programDir, int cable, QString* error, int timeoutMs)
{
    const QString sim = QDir(programDir).filePath(QStringLiteral("kelvor-sim"));
    // error is written without a null check, so callers must always pass a string to receive it.
    if (!QFileInfo(sim).isExecutable()) {
        *error = QStringLiteral("kelvor-sim not found beside the program: %1").arg(sim);
        return {};
    }
    // A model whose cable list holds the twelve-lead cable.
    QStringList args{QStringLiteral("--tcp"), QStringLiteral("0"),     QStringLiteral("--speed"),
                     QStringLiteral("1"),     QStringLiteral("--model"), QStringLiteral("60010"),
                     QStringLiteral("--cable"), QString::number(cable)};
    const QStringList records = DemoRecordCandidates(programDir);
    if (!records.isEmpty()) {
        fRecord = records.first();
        args << QStringLiteral("--source") << fRecord;
    }
    // Without a reference record the emulator's own generator plays.
    fProcess.setProgram(sim);
    fProcess.setArguments(args);
    fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The emulator must not outlive a program that is killed.
    fProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    fProcess.start();
    if (!fProcess.waitForStarted(timeoutMs)) {
        *error = QStringLiteral("kelvor-sim: %1").arg(fProcess.errorString());
        return {};
    }
    QByteArray line;
    // Output can arrive in pieces, so it is gathered until a newline appears. Each wait gets the
    // full timeout, so the total wait can exceed timeoutMs. An emulator that exits first fails the
    // wait and is stopped.
    while (!line.contains('\n')) {
        if (!fProcess.waitForReadyRead(timeoutMs)) {
            *error = QStringLiteral("kelvor-sim printed no address");
            Stop();
            return {};
        }
        line += fProcess.readAllStandardOutput();
    }
    return QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
}

void TDemoRecorder::Stop()
{
    // Returning early here makes repeated calls, and the destructor's call after a failed start,
    // do nothing.
    if (fProcess.state() == QProcess::NotRunning) return;
    // terminate sends SIGTERM. After 3 s without an exit, kill sends SIGKILL and the code waits up
    // to another 3 s.
    fProcess.terminate();
    if (!fProcess.waitForFinished(3000)) {
        fProcess.kill();
        fProcess.waitForFinished(3000);
    }
}

}  // namespace kelvor
