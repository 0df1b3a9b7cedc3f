// Draws the recorder program's screenshots for docs/screenshots/ from the real window
// against the recorder emulator. Run by hand (offscreen or under xvfb-run), not a test:
//   kelvor_screenshots OUTPUT_DIR
#include "AppHarness.h"

#include "recorder/app/OpenRecord.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"
#include "tools/kelvor-sim/SimSource.h"

#include <QCheckBox>
#include <QPixmap>

#include <cstdio>

using namespace kelvor;
using namespace kelvor::test;

namespace {

// Output folder used by Save. It is set once in main before any screenshot is taken.
QString gOut;

struct TRecordedSim {
    sim::TKelvorSim sim;
    sim::TSimServer server;
    QString address;
    // The emulator takes its signal from a record source built on ECG_OPEN_DIR/ludb/1. Its model
    // and cable come from the arguments.
    TRecordedSim(std::uint16_t model, int cable)
        : sim(Options(model, cable), sim::MakeRecordSource(ECG_OPEN_DIR "/ludb/1", nullptr)), server(sim)
    {
        std::string err;
        // Port 0 lets the system pick a free TCP port. A failure is only printed, and the run goes
        // on.
        if (!server.ListenTcp(0, &err)) std::fprintf(stderr, "sim: %s\n", err.c_str());
        address = QString::fromStdString(server.Address());
        server.Start();
    }
    ~TRecordedSim() { server.Stop(); }
    static sim::TSimOptions Options(std::uint16_t model, int cable)
    {
        sim::TSimOptions o;
        // Speed 1 makes samples become ready in real time, as in the test harness.
        o.Speed = 1;
        o.Model = model;
        o.Cable = cable;
        return o;
    }
};

void Save(QWidget& w, const char* name)
{
    const QString file = gOut + "/" + QString::fromLatin1(name);
    // grab renders the widget into a pixmap even offscreen. Success or failure is printed with the
    // file name.
    const bool ok = w.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
}

std::unique_ptr<TcvECGFuncTestForm> Live(const TAppFolders& folders, int seconds)
{
    // Every wait below is bounded, so a failed connection prints a line and the screenshot is
    // still taken.
    auto form = MakeForm(folders);
    form->resize(1400, 860);
    form->show();
    if (!WaitIntroduced(*form)) std::fprintf(stderr, "not connected\n");
    WaitFor([&] { return form->StartButton()->isEnabled(); });
    form->StartAction();
    WaitFor([&] { return form->Live(); });
    // Pumping for the given seconds lets the live traces fill the screen before the shot.
    Pump(seconds * 1000);
    return form;
}

}  // namespace

int main(int argc, char** argv)
{
    App();
    // With no argument, the images go to docs/screenshots under SOURCE_DIR.
    gOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(gOut);
    // Every message box is answered Yes automatically, so no dialog stops the run.
    platform::MessageBoxRecorder boxes(platform::MessageResult::Yes);

    QString record;
    {
        // Each block scopes its own emulator, folders and window, so the next screenshot starts
        // from a fresh program state.
        TRecordedSim rec(60010, cc10AMonopolar);
        TAppFolders folders;
        folders.WriteConfig(FullModeConfig(rec.address, 1000, cc10AMonopolar));
        auto form = Live(folders, 13);
        Save(*form, "kelvor-live-12-lead.png");
        form->SaveAction();
        // Twelve seconds of recording pass before the second SaveAction.
        Pump(12000);
        form->SaveAction();  // stops and opens the record
        form->Viewer()->SetViewMode(evmThree);
        form->Viewer()->StepPage(1);
        Pump(300);
        Save(*form, "kelvor-paged-record.png");
    }
    {
        TRecordedSim rec(60040, cc2F);
        TAppFolders folders;
        // Only the mode and the port address are configured, so the .tsr mode uses its defaults
        // for everything else.
        folders.WriteConfig("[Configuration]\r\nTsrMode=1\r\nPortAddress=" + rec.address + "\r\n");
        auto form = MakeForm(folders);
        form->resize(1100, 600);
        form->show();
        WaitIntroduced(*form);
        WaitFor([&] { return form->StartButton()->isEnabled(); });
        form->StartAction();
        WaitFor([&] { return form->Live(); });
        Pump(12000);
        Save(*form, "kelvor-tsr-mode.png");
    }
    {
        TRecordedSim rec(60040, cc4AMonopolar);
        TAppFolders folders;
        folders.WriteConfig(FullModeConfig(rec.address, 500, cc4AMonopolar));
        auto form = MakeForm(folders);
        form->resize(1400, 860);
        form->show();
        WaitIntroduced(*form);
        // The mode-switch confirmation is answered Yes by the recorder of boxes set up above.
        form->HolterModeButton()->click();
        WaitFor([&] { return form->HolterPanel()->isVisible(); });
        // A check of the electrodes before the study: some seconds of live ECG, then stopped.
        WaitFor([&] { return form->StartButton()->isEnabled(); });
        form->StartAction();
        WaitFor([&] { return form->Live(); });
        Pump(12000);
        // The second StartAction stops the live stream, after which the study button becomes
        // enabled.
        form->StartAction();
        WaitFor([&] { return form->HolterButton()->isEnabled(); });
        Pump(500);
        Save(*form, "kelvor-holter-panel.png");
    }
    {
        TRecordedSim rec(60010, cc10AMonopolar);
        TAppFolders folders;
        folders.WriteConfig(FullModeConfig(rec.address, 500, cc10AMonopolar) + "ShowLog=1\r\n");
        auto form = MakeForm(folders);
        form->resize(1400, 860);
        form->show();
        // The full log is switched on before the connection, so the connection exchange is logged
        // too.
        form->FullLogBox()->setChecked(true);
        WaitIntroduced(*form);
        WaitFor([&] { return form->StartButton()->isEnabled(); });
        form->StartAction();
        WaitFor([&] { return form->Live(); });
        Pump(8000);
        Save(*form, "kelvor-log-panel.png");
    }
    {
        TRecordedSim rec(60010, cc10AMonopolar);
        TAppFolders folders;
        // Code 22 selects the Ukrainian language file. It goes into the full-mode store because
        // TsrMode is 0.
        folders.Store(false)->setValue("LangCode", 22);
        folders.WriteConfig(FullModeConfig(rec.address, 500, cc10AMonopolar));
        auto form = Live(folders, 12);
        Save(*form, "kelvor-ukrainian.png");
    }
    return 0;
}
