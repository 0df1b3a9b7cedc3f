// Kelvor: the ECG recorder program.
//   Kelvor [RECORD.bse | /updated]   opens a record, or connects to the recorder last used
//   Kelvor --demo                    plays a reference record through the recorder emulator
// KELVOR_DATA_DIR names another folder for config.ini and the logs (tests, benchmarks).
#include "platform/widgets/WidgetMessageBox.h"
#include "recorder/app/DemoRecorder.h"
#include "recorder/app/TcvECGFuncTestForm.h"
#include "recorder/data/EcgTables.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Kelvor"));
    platform::installWidgetMessageBoxes();

    QStringList args = QApplication::arguments().mid(1);
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;

    kelvor::TKelvorOptions options;
    options.Arguments = args;
    options.DataDirOverride = qEnvironmentVariable("KELVOR_DATA_DIR");
    options.Demo = demo;

    kelvor::TDemoRecorder sim;
    QString simAddress;
    if (demo) {
        QString error;
        simAddress = sim.Start(QApplication::applicationDirPath(), kelvor::cc10AMonopolar, &error);
        if (simAddress.isEmpty()) {
            std::fprintf(stderr, "Kelvor --demo: %s\n", qPrintable(error));
            return 2;
        }
        // The demonstration neither reuses nor replaces the recorder the user connected last.
        options.Arguments.clear();
    }

    int rc = 0;
    {
        kelvor::TcvECGFuncTestForm form(options);
        form.show();
        if (demo) {
            form.ConnectTo(simAddress, true, false);
            // Live ECG as soon as the recorder has introduced itself.
            auto* starter = new QTimer(&form);
            QObject::connect(starter, &QTimer::timeout, &form, [&form, starter] {
                if (!form.Connected() || form.CableListTexts().isEmpty() || !form.StartButton()->isEnabled()) return;
                starter->stop();
                if (!form.Streaming()) form.StartAction();
            });
            // Tells a watching script (bench/kelvor-cpu.sh) that the live ECG is on screen.
            auto* announce = new QTimer(&form);
            QObject::connect(announce, &QTimer::timeout, &form, [&form, announce, simAddress] {
                if (!form.Live()) return;
                announce->stop();
                std::printf("Kelvor: live ECG from %s, display every %d ms\n", qPrintable(simAddress),
                            form.DisplayIntervalMs());
                std::fflush(stdout);
            });
            announce->start(200);
            starter->start(200);
        }
        rc = QApplication::exec();
    }
    sim.Stop();
    return rc;
}
