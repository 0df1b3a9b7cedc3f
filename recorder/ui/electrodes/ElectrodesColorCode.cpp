/*
 * Draws the selected cable's electrodes as labelled circles and drives their blinking. The widget
 * forwards settings to TElectrodePanelModel and acts on what it returns: starting or stopping the
 * 500 ms timer, repainting, and playing the sound when a tick asks for it.
 */
#include "recorder/ui/electrodes/ElectrodesColorCode.h"

#include <QFontMetrics>
#include <QPainter>

namespace kelvor {

TElectrodesColorCode::TElectrodesColorCode(QWidget* parent, std::unique_ptr<IBeepSink> sound)
    : QWidget(parent), fSound(std::move(sound)) {
    // The default sound may be a silent TBeepSound when there is no audio output or file; its Play
    // then returns false.
    if (!fSound) fSound = TBeepSound::Create();
    resize(200, 40);
    fTimer.setInterval(TElectrodePanelModel::cBlinkPeriodMs);
    // With this as the context object, the connection ends when the widget is destroyed.
    connect(&fTimer, &QTimer::timeout, this, [this] { OnTick(); });
}

TElectrodesColorCode::~TElectrodesColorCode() = default;

void TElectrodesColorCode::SetSelected(TCableID id) {
    if (fModel.SetSelected(id)) update();
}

void TElectrodesColorCode::SetEnableBlink(bool enable) {
    const TBlinkSwitch s = fModel.SetEnableBlink(enable);
    if (s.StartTimer) fTimer.start();
    if (s.StopTimer) fTimer.stop();
    if (s.Repaint) update();
}

void TElectrodesColorCode::SetAlignment(TPanelAlignment alignment) {
    if (fModel.SetAlignment(alignment)) update();
}

void TElectrodesColorCode::OnTick() {
    const TTickResult r = fModel.Tick();
    if (r.PlaySound && fSound) fSound->Play();
    if (r.Repaint) update();
}

QFont TElectrodesColorCode::LabelFont() const {
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    // Passing n = 0 makes PanelGeometry return before computing a row, leaving only the font size:
    // 6 points below 156 pixels wide, otherwise 7.
    font.setPointSize(PanelGeometry(width(), 0, fModel.Alignment()).FontPointSize);
    return font;
}

void TElectrodesColorCode::paintEvent(QPaintEvent*) {
    const TCable* cable = fModel.Selected();
    if (!cable || cable->Electrodes.empty()) return;
    const int n = static_cast<int>(cable->Electrodes.size());
    const TPanelGeometry g = PanelGeometry(width(), n, fModel.Alignment());

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = LabelFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    for (int i = 0; i < n; ++i) {
        const TElectrode& e = cable->Electrodes[i];
        // The electrode index doubles as its contact position, which is why each cable's electrode
        // order must follow ContactPosition.
        const bool lost = fModel.Blinking(i);
        const QString label = QString::fromStdString(e.Caption);
        p.setPen(lost ? Qt::red : Qt::black);
        // Labels hang from the top edge, as the circles below them are placed from it.
        p.drawText(LabelLeft(g, i, fm.horizontalAdvance(label)), fm.ascent(), label);

        const TCircleBox box = CircleBox(g, i);
        // The box is exclusive at right and bottom; Qt's outline covers width + 1 pixels.
        const QRect rect(box.Left, box.Top, box.Right - box.Left - 1, box.Bottom - box.Top - 1);
        if (lost) {
            p.setPen(Qt::red);
            p.setBrush(Qt::NoBrush);
        } else {
            p.setPen(Qt::black);
            // A QColor built from a QRgb ignores the alpha byte, so the 0xRRGGBB value with a zero
            // top byte still fills opaquely.
            p.setBrush(QColor(QRgb(e.Color)));
        }
        p.drawEllipse(rect);
    }
}

}  // namespace kelvor
