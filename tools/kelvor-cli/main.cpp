// kelvor-cli: talk to a recorder (or kelvor-sim) from the command line.
//   kelvor-cli --port PORT info | files | get NAME OUT | stream --seconds N --out FILE.csv
//              | holter-start | holter-stop | power-off
//              | record --seconds N [--out FILE.bse] [--tsr FILE.tsr --lead N]
//   kelvor-cli dump FILE.bse [--from S --seconds N] [--csv]
//   kelvor-cli export FILE.bse --tsr OUT.tsr --lead N
//   kelvor-cli export FILE.bse --edf OUT.edf
// PORT is tcp:HOST:PORT, a serial device or pseudo-terminal path, bt:ADDRESS or ble:ID.
#include "tools/kelvor-cli/CliSession.h"
#include "tools/kelvor-cli/FileCommands.h"
#include "tools/kelvor-cli/RecordSession.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// Parses the options into TCliOptions, runs the file commands directly, checks the recorder
// commands, then runs a session inside the Qt event loop; the value returned is the process exit
// code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvor-cli"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Commands: info, files, get NAME OUT, stream, holter-start, holter-stop, power-off, record; "
        "without a recorder: dump FILE.bse, export FILE.bse."));
    p.addHelpOption();
    p.addOption({QStringLiteral("port"), QStringLiteral("tcp:HOST:PORT, a serial/pty path, bt:ADDRESS or ble:ID."), QStringLiteral("port")});
    p.addOption({QStringLiteral("seconds"), QStringLiteral("stream: seconds of signal."), QStringLiteral("n"), QStringLiteral("10")});
    p.addOption({QStringLiteral("out"), QStringLiteral("stream: CSV file to write."), QStringLiteral("file")});
    p.addOption({QStringLiteral("rate"), QStringLiteral("stream: 250, 500 or 1000 Hz (default: the recorder's)."), QStringLiteral("hz"), QStringLiteral("0")});
    p.addOption({QStringLiteral("cable"), QStringLiteral("stream: cable ordinal (default: the recorder's)."), QStringLiteral("n"), QStringLiteral("-1")});
    p.addOption({QStringLiteral("gain"), QStringLiteral("stream: gain code."), QStringLiteral("code"), QStringLiteral("1")});
    p.addOption({QStringLiteral("timeout"), QStringLiteral("Give up after this many seconds."), QStringLiteral("s"), QStringLiteral("0")});
    p.addOption({QStringLiteral("reply-timeout"), QStringLiteral("Wait this long for each reply."), QStringLiteral("ms"), QStringLiteral("10000")});
    p.addOption({QStringLiteral("log-level"), QStringLiteral("Protocol log level 0-3 (to stderr)."), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("tsr"), QStringLiteral("record, export: .tsr file of one lead."), QStringLiteral("file")});
    p.addOption({QStringLiteral("edf"), QStringLiteral("export: EDF+ file of every lead, the header fields and the beats."), QStringLiteral("file")});
    p.addOption({QStringLiteral("lead"), QStringLiteral("record, export: output lead for the .tsr file, from 0 (I)."), QStringLiteral("n"), QStringLiteral("0")});
    p.addOption({QStringLiteral("from"), QStringLiteral("dump: first second to print."), QStringLiteral("s"), QStringLiteral("0")});
    p.addOption({QStringLiteral("csv"), QStringLiteral("dump: only the samples, as CSV.")});
    p.addOption({QStringLiteral("verbose"), QStringLiteral("Also print warnings of the link.")});
    p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do."));
    // Handles --help and rejects unknown options itself, exiting before any of the code below
    // runs.
    p.process(app);

    kelvor::cli::TCliOptions o;
    o.Port = p.value(QStringLiteral("port"));
    // The first positional argument is the command, and the rest are its arguments.
    const QStringList pos = p.positionalArguments();
    o.Command = pos.value(0);
    o.Args = pos.mid(1);
    // Text that is not a number converts to 0, so an unreadable --seconds becomes 0, which record
    // rejects but stream accepts.
    o.Seconds = p.value(QStringLiteral("seconds")).toDouble();
    o.Out = p.value(QStringLiteral("out"));
    o.Rate = p.value(QStringLiteral("rate")).toInt();
    o.Cable = p.value(QStringLiteral("cable")).toInt();
    o.GainCode = p.value(QStringLiteral("gain")).toInt();
    o.TimeoutSec = p.value(QStringLiteral("timeout")).toInt();
    o.LogLevel = p.value(QStringLiteral("log-level")).toInt();
    o.Verbose = p.isSet(QStringLiteral("verbose"));
    o.ReplyTimeoutMs = p.value(QStringLiteral("reply-timeout")).toInt();
    o.Tsr = p.value(QStringLiteral("tsr"));
    o.Lead = p.value(QStringLiteral("lead")).toInt();

    // Commands on record files need no recorder.
    if (o.Command == QLatin1String("dump") || o.Command == QLatin1String("export")) {
        QString problem;
        // Comparing the two emptiness tests catches both mistakes at once: neither --tsr nor
        // --edf, or both.
        if (o.Args.size() != 1) problem = o.Command + QStringLiteral(" needs one FILE.bse");
        else if (o.Command == QLatin1String("export") && o.Tsr.isEmpty() == p.value(QStringLiteral("edf")).isEmpty())
            problem = QStringLiteral("export needs either --tsr OUT.tsr or --edf OUT.edf");
        if (!problem.isEmpty()) {
            std::fprintf(stderr, "kelvor-cli: %s\n%s", problem.toUtf8().constData(), p.helpText().toUtf8().constData());
            return kelvor::cli::exUsage;
        }
        // --edf is checked first, so it alone decides between EDF and .tsr export.
        if (o.Command == QLatin1String("export") && p.isSet(QStringLiteral("edf")))
            return kelvor::cli::RunExportEdf(o.Args[0], p.value(QStringLiteral("edf")));
        if (o.Command == QLatin1String("export")) return kelvor::cli::RunExport(o.Args[0], o.Tsr, o.Lead);
        // Without --seconds, dump asks for 1e12 seconds and RunDump's clamp cuts the count to the
        // end of the file.
        const double seconds = p.isSet(QStringLiteral("seconds")) ? o.Seconds : 1e12;
        return kelvor::cli::RunDump(o.Args[0], p.value(QStringLiteral("from")).toDouble(), seconds,
                                    p.isSet(QStringLiteral("csv")));
    }

    static const QStringList kCommands = {QStringLiteral("info"), QStringLiteral("files"), QStringLiteral("get"),
                                          QStringLiteral("stream"), QStringLiteral("holter-start"),
                                          QStringLiteral("holter-stop"), QStringLiteral("power-off"),
                                          QStringLiteral("record")};
    // Checks run in order and only the first problem found is reported.
    QString problem;
    if (o.Port.isEmpty()) problem = QStringLiteral("--port is required");
    else if (!kCommands.contains(o.Command)) problem = QStringLiteral("unknown command \"%1\"").arg(o.Command);
    else if (o.Command == QLatin1String("get") && o.Args.size() != 2) problem = QStringLiteral("get needs NAME and OUT");
    else if (o.Command == QLatin1String("stream") && o.Out.isEmpty()) problem = QStringLiteral("stream needs --out FILE.csv");
    else if (o.Command == QLatin1String("stream") && !(o.Seconds >= 0)) problem = QStringLiteral("--seconds must be 0 or more");
    else if (o.Command == QLatin1String("record") && o.Out.isEmpty() && o.Tsr.isEmpty())
        problem = QStringLiteral("record needs --out FILE.bse or --tsr FILE.tsr");
    else if (o.Command == QLatin1String("record") && !(o.Seconds > 0)) problem = QStringLiteral("--seconds must be more than 0");
    // A usage error prints the problem and the full help to stderr and returns exUsage without
    // touching the port.
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "kelvor-cli: %s\n%s", problem.toUtf8().constData(), p.helpText().toUtf8().constData());
        return kelvor::cli::exUsage;
    }
    // record needs TRecordSession; the session lives on main's stack for the whole of exec(), so
    // the lambda's reference stays valid.
    if (o.Command == QLatin1String("record")) {
        kelvor::cli::TRecordSession record(o);
        QTimer::singleShot(0, &app, [&record] { record.Start(); });
        return app.exec();
    }
    // Every other recorder command goes through TCliSession.
    kelvor::cli::TCliSession session(o);
    // Started from the event loop, so an outcome reached at once still ends it.
    QTimer::singleShot(0, &app, [&session] { session.Start(); });
    return app.exec();
}
