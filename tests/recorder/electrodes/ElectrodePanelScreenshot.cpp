// Draws the electrode panel of a 10-electrode cable with LA and V6 off, while lit, into the
// PNG named on the command line, enlarged three times so the labels can be read.
// Run with QT_QPA_PLATFORM=offscreen on a machine without a display.
#include "recorder/ui/electrodes/ElectrodesColorCode.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: electrode_panel_screenshot OUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    QWidget host;
    host.resize(300, 40);
    host.setAutoFillBackground(true);
    kelvor::TElectrodesColorCode panel(&host);
    panel.setGeometry(0, 0, 300, 40);
    panel.SetSelected(kelvor::cc10AMonopolar);
    panel.SetEnableBlink(true);
    panel.SetLeads(0x0100 | 0x8000);
    QElapsedTimer t;
    t.start();
    while (!panel.Model().Phase() && t.elapsed() < 3000) app.processEvents(QEventLoop::AllEvents, 20);
    const QImage img = host.grab().toImage().scaled(900, 120, Qt::KeepAspectRatio, Qt::FastTransformation);
    return img.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
