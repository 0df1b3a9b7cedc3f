#pragma once
// The demonstration recorder: kelvor-sim started beside the program on a loopback TCP
// port, playing a reference record, so the program can be seen working without a device.
// The emulator is ended when this object goes (and by the system if the program dies).
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelvor {

// Candidate reference records for the demonstration, best first: a 12-lead record of the
// shared reference data, then the sample recording shipped with the program.
QStringList DemoRecordCandidates(const QString& programDir);

class TDemoRecorder {
public:
    ~TDemoRecorder();
    // Starts the emulator and waits (at most `timeoutMs`) for the address it prints.
    // Returns the address ("tcp:127.0.0.1:PORT") or an empty string with `error` set.
    QString Start(const QString& programDir, int cable, QString* error, int timeoutMs = 10000);
    void Stop();
    bool Running() const { return fProcess.state() != QProcess::NotRunning; }
    qint64 ProcessId() const { return fProcess.processId(); }
    const QString& Record() const { return fRecord; }

private:
    QProcess fProcess;
    QString fRecord;
};

}  // namespace kelvor
