#pragma once
// Runs kelvor-cli as a process and keeps its exit code and both outputs.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelvor::test {

struct TRun {
    int exitCode = -1;  // -2 when the program crashed
    QString out, err;
};

// The limit only keeps a hanging run from stalling the suite.
inline TRun RunCli(const QStringList& args, int limitMs = 30000) {
    QProcess p;
    p.start(QStringLiteral(BIN_DIR) + QStringLiteral("/kelvor-cli"), args);
    TRun r;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(3000);
        r.err = QStringLiteral("did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace kelvor::test
