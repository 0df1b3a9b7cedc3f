#pragma once
// The recorder program's window against the recorder emulator over a real port, with
// every place the program writes (program and data folders, the per-user store, the XDG
// folders) inside a temporary folder of the test.
#include "platform/MessageBox.h"
#include "recorder/app/TcvECGFuncTestForm.h"
#include "tools/kelvor-sim/SimServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

namespace kelvor::test {

enum class Transport { Tcp, Pty };

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "kelvor-app-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Bounded waits keep the event loop turning; a broken link fails instead of hanging.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

inline void Pump(int ms)
{
    WaitFor([] { return false; }, ms);
}

// A program folder with the language files beside it, and the user's folders, all temporary.
struct TAppFolders {
    QTemporaryDir root;
    QString program, home;

    TAppFolders()
    {
        App();
        program = root.filePath(QStringLiteral("prog"));
        home = root.filePath(QStringLiteral("home"));
        QDir().mkpath(program + QStringLiteral("/language"));
        QDir().mkpath(home);
        for (const char* f : {"rus.xml", "eng.xml", "ukr.xml"})
            QFile::copy(QStringLiteral(BIN_DIR "/language/") + QLatin1String(f),
                        program + QStringLiteral("/language/") + QLatin1String(f));
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/.config"));
    }

    QString ConfigIni() const { return program + QStringLiteral("/config.ini"); }
    void WriteConfig(const QString& text) const
    {
        QFile f(ConfigIni());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // The per-user store of the mode, as the program opens it.
    std::unique_ptr<QSettings> Store(bool tsr) const
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvanta"),
                                           tsr ? QStringLiteral("KelvorTsr") : QStringLiteral("Kelvor"));
    }
};

// The emulated recorder on its own thread.
struct TSimRecorder {
    sim::TKelvorSim sim;
    sim::TSimServer server;
    QString address;

    explicit TSimRecorder(Transport t, sim::TSimOptions o = DefaultOptions()) : sim(o, nullptr), server(sim)
    {
        std::string err;
        const bool ok = t == Transport::Tcp ? server.ListenTcp(0, &err) : server.OpenPty(&err);
        EXPECT_TRUE(ok) << err;
        address = QString::fromStdString(server.Address());
        server.Start();
    }
    ~TSimRecorder() { server.Stop(); }

    static sim::TSimOptions DefaultOptions()
    {
        sim::TSimOptions o;
        o.Speed = 1;  // samples become ready in real time, as from a recorder
        return o;
    }
};

// Full-mode configuration for a recorder at `address`.
inline QString FullModeConfig(const QString& address, int rate = 250, int cable = 24)
{
    return QStringLiteral("[Configuration]\r\nTsrMode=0\r\nPortAddress=%1\r\nMeasFreq=%2\r\nCableCode=%3\r\n")
        .arg(address)
        .arg(rate)
        .arg(cable);
}

inline std::unique_ptr<TcvECGFuncTestForm> MakeForm(const TAppFolders& f, QStringList args = {})
{
    TKelvorOptions o;
    o.ProgramDir = f.program;
    o.Arguments = std::move(args);
    auto form = std::make_unique<TcvECGFuncTestForm>(o);
    form->resize(1200, 760);
    return form;
}

// Connected and introduced (the cable list filled from the recorder's model).
inline bool WaitIntroduced(TcvECGFuncTestForm& form)
{
    return WaitFor([&] { return form.Connected() && form.StartButton()->isEnabled() && form.CableBox()->count() > 0 &&
                                form.StatusPanel(1)->text().contains(QLatin1String(" SN")); });
}

inline bool Shown(const platform::MessageBoxRecorder& boxes, const QString& text)
{
    for (const auto& b : boxes.boxes())
        if (QString::fromStdString(b.text).startsWith(text)) return true;
    return false;
}

inline int CountShown(const platform::MessageBoxRecorder& boxes, const QString& text)
{
    int n = 0;
    for (const auto& b : boxes.boxes())
        if (QString::fromStdString(b.text).startsWith(text)) ++n;
    return n;
}

}  // namespace kelvor::test
