// The electrode panel drawn offscreen: blinking on its own timer, the pictures half a
// period apart, the sound routed once a second, silence without audio, glyphs and the
// sound file installed beside the programs.
#include "recorder/ui/electrodes/ElectrodesColorCode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace kelvor;

namespace {

// Drives the real panel widget offscreen. It checks the widget's own blink timer, the pixels of
// lit and dark frames, one beep per lit phase through an injected IBeepSink, an empty panel
// without a cable, font coverage of the labels, and the sound player and wav file installed beside
// the programs. App creates one QApplication on first use and keeps it for the whole process,
// since every widget needs one. TPanel hosts a panel selected to cc10AMonopolar over a
// background-filling widget and counts plays. WaitFor runs the event loop so the timer can fire.
// Centre reads a circle's middle pixel using the same PanelGeometry and CircleBox as the painter.
QApplication& App() {
    static int argc = 1;
    static char name[] = "electrode-panel-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Events are processed in each pass so the panel's timer can tick. It returns false when the limit
// passes first. Called with a condition that is always false, it waits the full limit while
// keeping the event loop running.
bool WaitFor(const std::function<bool()>& done, int limitMs = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Counts each Play call into the caller's integer and always reports success, so the test can
// compare beeps with lit phases without audio hardware.
class TCountingSink : public IBeepSink {
public:
    explicit TCountingSink(int* plays) : fPlays(plays) {}
    bool Play() override {
        ++*fPlays;
        return true;
    }

private:
    int* fPlays;
};

struct TPanel {
    // Members are initialised in declaration order, and that order is what creates the application
    // before host; moving this member below host breaks it.
    QApplication& app = App();  // before any widget
    int plays = 0;
    QWidget host;  // paints the window background the panel is drawn over
    TElectrodesColorCode* panel;
    explicit TPanel(int width = 300) {
        host.resize(width, 40);
        host.setAutoFillBackground(true);
        panel = new TElectrodesColorCode(&host, std::make_unique<TCountingSink>(&plays));
        panel->setGeometry(0, 0, width, 40);
        panel->SetSelected(cc10AMonopolar);
    }
    QImage Grab() { return host.grab().toImage(); }
    // Centre pixel of electrode i's circle.
    QRgb Centre(const QImage& img, int i) {
        // n is fixed at 10 because TPanel always selects cc10AMonopolar; another cable needs
        // another count.
        const TPanelGeometry g = PanelGeometry(panel->width(), 10, panel->Model().Alignment());
        const TCircleBox b = CircleBox(g, i);
        // Masking with 0xFFFFFF drops the alpha byte, so pixels compare as plain RGB values.
        return img.pixel((b.Left + b.Right - 1) / 2, (b.Top + b.Bottom - 1) / 2) & 0xFFFFFF;
    }
};

TEST(ElectrodesColorCode, LostElectrodeAlternatesBetweenGrabsHalfAPeriodApart) {
    TPanel p;
    const QImage steady = p.Grab();
    ASSERT_EQ(p.Centre(steady, 0), 0x000000u) << "LA is black";
    ASSERT_EQ(p.Centre(steady, 4), 0xFF4F4Fu) << "V1 is light red";

    p.panel->SetEnableBlink(true);
    p.panel->SetLeads(0x0100);  // LA
    // The grabs are taken on the first lit phase and then on the following dark phase.
    ASSERT_TRUE(WaitFor([&] { return p.panel->Model().Phase(); }));
    const QImage lit = p.Grab();
    ASSERT_TRUE(WaitFor([&] { return !p.panel->Model().Phase(); }));
    const QImage dark = p.Grab();

    // The pixel at (0, 39) is the host's background. A hollow circle shows that same colour at its
    // centre.
    EXPECT_EQ(p.Centre(lit, 0), lit.pixel(0, 39) & 0xFFFFFF) << "hollow while lit: background inside";
    EXPECT_EQ(p.Centre(dark, 0), 0x000000u) << "filled again half a period later";
    EXPECT_EQ(p.Centre(lit, 4), 0xFF4F4Fu) << "other electrodes stay steady";
    EXPECT_EQ(p.Centre(dark, 4), 0xFF4F4Fu);
    // The lit circle's outline is red; look along its row for a red pixel.
    const TCircleBox b = CircleBox(PanelGeometry(300, 10, TPanelAlignment::paCenter), 0);
    bool redOutline = false;
    for (int x = b.Left; x < b.Right; ++x)
        redOutline = redOutline || (lit.pixel(x, 15) & 0xFFFFFF) == 0xFF0000;
    EXPECT_TRUE(redOutline);
}

// The main window's habit of rewriting the same switch and word must not reset the timer;
// otherwise the phase would never flip.
TEST(ElectrodesColorCode, TimerKeepsTickingWhileTheWindowRewritesTheSwitchAndStopsWhenOff) {
    TPanel p;
    p.panel->SetEnableBlink(true);
    p.panel->SetLeads(0x0100);
    EXPECT_TRUE(p.panel->TimerActive());
    // A display update every 100 ms writes the same switch and word again.
    int flips = 0;
    bool last = p.panel->Model().Phase();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1600) {
        p.panel->SetEnableBlink(true);
        p.panel->SetLeads(0x0100);
        WaitFor([] { return false; }, 100);
        // The phase starts dark, so flips run lit, dark, lit and so on.
        if (p.panel->Model().Phase() != last) ++flips, last = !last;
    }
    EXPECT_GE(flips, 2);
    // Beeps come on lit phases only. For example, 3 flips give 2 plays and 4 flips also give 2.
    EXPECT_EQ(p.plays, (flips + 1) / 2) << "a beep on every lit phase, none on the dark ones";

    ASSERT_TRUE(WaitFor([&] { return p.panel->Model().Phase(); }));
    // Blink is switched off during a lit phase, so the grab shows that the switch itself repaints
    // the circle filled.
    p.panel->SetEnableBlink(false);
    EXPECT_FALSE(p.panel->TimerActive());
    EXPECT_EQ(p.Centre(p.Grab(), 0), 0x000000u) << "blinking off shows the circle filled at once";
    const int plays = p.plays;
    // For 700 ms after stopping, the count must not grow.
    WaitFor([] { return false; }, 700);
    EXPECT_EQ(p.plays, plays);
}

// With no cable selected, every pixel equals the background. The image must also differ from the
// one grabbed with a cable, which proves the first grab drew something.
TEST(ElectrodesColorCode, NoCableDrawsNothing) {
    TPanel p;
    const QImage before = p.Grab();
    p.panel->SetSelected(ccNone);
    const QImage none = p.Grab();
    const QRgb background = none.pixel(0, 0);
    for (int y = 0; y < none.height(); ++y)
        for (int x = 0; x < none.width(); ++x) ASSERT_EQ(none.pixel(x, y), background) << x << "," << y;
    EXPECT_NE(before, none);
}

TEST(ElectrodesColorCode, LabelFontHasTheGlyphsOfEveryLabelAndOfCyrillic) {
    TPanel p;
    // Widths 150 and 300 lie on either side of the 156-pixel font threshold, so both label sizes
    // are checked.
    for (int width : {150, 300}) {
        p.panel->resize(width, 40);
        const QFontMetrics fm(p.panel->LabelFont());
        for (const TCable& c : p.panel->Model().Cables().Items)
            for (const TElectrode& e : c.Electrodes)
                for (QChar ch : QString::fromStdString(e.Caption))
                    EXPECT_TRUE(fm.inFont(ch)) << e.Caption;
        // Labels of a Russian-language cable set would come in the same font.
        for (QChar ch : QStringLiteral("ЛПНКЖЗ"))
            EXPECT_TRUE(fm.inFont(ch)) << QString(ch).toStdString();
    }
}

// A player built with false as its second argument, or with a missing file, reports itself
// unavailable, and Play returns false instead of failing.
TEST(BeepSound, MachineWithoutAudioOrWithoutTheFilePlaysNothingAndDoesNotFail) {
    App();
    const QString installed = QStringLiteral(BIN_DIR "/SOUNDS/IDW_BIP.wav");
    TBeepSound noDevice(installed, false);
    EXPECT_FALSE(noDevice.Available());
    EXPECT_FALSE(noDevice.Play());
    TBeepSound noFile(QStringLiteral(BIN_DIR "/SOUNDS/no-such.wav"), true);
    EXPECT_FALSE(noFile.Available());
    EXPECT_FALSE(noFile.Play());

    // The panel with the program's own sound on this machine: blinking goes on whether or
    // not there is a device to play on.
    QWidget host;
    // This panel is built without a sink, so it uses the program's own sound. The phase must still
    // flip both ways whether or not this machine can play it.
    TElectrodesColorCode panel(&host);
    panel.SetSelected(cc10AMonopolar);
    panel.SetEnableBlink(true);
    panel.SetLeads(0x0100);
    EXPECT_TRUE(WaitFor([&] { return panel.Model().Phase(); }));
    EXPECT_TRUE(WaitFor([&] { return !panel.Model().Phase(); }));
}

// Little-endian read. The top byte is widened to 32 bits before the shift by 24, so the value does
// not go through a signed int.
std::uint32_t Le32(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
int Le16(const QByteArray& b, int at) {
    return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8;
}

// Checks the canonical 44-byte RIFF header: format at offset 20, channels at 22, rate at 24, bits
// per sample at 34, and the data tag and size at 36 and 40.
TEST(BeepSound, InstalledWaveIsShortAudiblePcm) {
    QFile f(QStringLiteral(BIN_DIR "/SOUNDS/IDW_BIP.wav"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "copied beside the programs";
    const QByteArray b = f.readAll();
    ASSERT_GE(b.size(), 44);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le16(b, 20), 1) << "PCM";
    EXPECT_EQ(Le16(b, 22), 1) << "mono";
    const std::uint32_t rate = Le32(b, 24);
    EXPECT_EQ(Le16(b, 34), 16);
    ASSERT_EQ(b.mid(36, 4), "data");
    const std::uint32_t bytes = Le32(b, 40);
    // The data size plus 44 must equal the file size, so no further chunks follow the samples.
    ASSERT_EQ(bytes + 44, std::uint32_t(b.size()));
    // It repeats every second, so it must end well before the next one.
    EXPECT_LT(bytes / 2.0 / rate, 0.5);
    int peak = 0;
    // Each 16-bit sample is read as signed and its magnitude taken, giving the peak amplitude.
    for (int at = 44; at + 1 < b.size(); at += 2) peak = std::max(peak, std::abs(int(std::int16_t(Le16(b, at)))));
    EXPECT_GT(peak, 8000) << "audible";
}

}  // namespace
