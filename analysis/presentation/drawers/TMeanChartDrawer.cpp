/*
 * Paints the averaged cardiocycle chart in the chart's after-draw hook, choosing the mode by
 * whether the cycle has samples. SetCycle stores the cycle, T-wave mode and sample period, turns
 * the axis labels on, sends kMsgMeanChartLabels to the main window and sets ranges from
 * meanCycleAxes. Clear empties the samples and reverses those axis settings, so painting falls
 * back to the input panel. SetInputInfo supplies that panel's three texts. The setters check the
 * QPointer before touching the chart, and the destructor clears the chart's hooks.
 */
#include "analysis/presentation/drawers/TMeanChartDrawer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include "analysis/presentation/drawers/DrawerPaint.h"

namespace tessaryn::charts {

TMeanChartDrawer::~TMeanChartDrawer() {
    if (chart_) chart_->clearHooks();
}

void TMeanChartDrawer::Create(TChart& chart) {
    chart_ = &chart;
    chart.onAfterDraw = [this](QPainter& p) { draw(p); };
    hookPanning(chart, panner_);
}

void TMeanChartDrawer::SetCycle(const strovel::TCycle& cycle, std::uint8_t tWaveMode, double samplePeriodSec) {
    cycle_ = cycle;
    mode_ = tWaveMode;
    period_ = samplePeriodSec;
    if (!chart_) return;
    TChartAxis& left = chart_->leftAxis();
    chart_->bottomAxis().labels = true;
    left.labels = true;
    left.labelsSize = 26;
    left.titleSize = 10;
    // Sent with 1 here and with 0 in Clear, matching whether the axis labels are on.
    platform::sendMessage(ctx_.mainWindow, kMsgMeanChartLabels, 1, 0);
    const TAxisRanges r = meanCycleAxes(cycle_.Samples, period_);
    // The ranges come from the sample array and period alone, so they are recomputed on every
    // SetCycle.
    chart_->setRanges(r.x.min, r.x.max, r.y.min, r.y.max);
}

void TMeanChartDrawer::Clear() {
    // An empty sample array is what switches draw to the input panel; the rest of cycle_ keeps its
    // old values.
    cycle_.Samples = strovel::TDynArrDbl();
    if (!chart_) return;
    TChartAxis& left = chart_->leftAxis();
    chart_->bottomAxis().labels = false;
    left.labels = false;
    left.labelsSize = 1;
    left.titleSize = 1;
    platform::sendMessage(ctx_.mainWindow, kMsgMeanChartLabels, 0, 0);
    chart_->update();
}

void TMeanChartDrawer::SetInputInfo(const QString& cycles, const QString& heartRate, const QString& symmetry) {
    // Progress arrives with every block of samples; repaint only when a text changed.
    if (cycles == cycles_ && heartRate == heartRate_ && symmetry == symmetry_) return;
    cycles_ = cycles;
    heartRate_ = heartRate;
    symmetry_ = symmetry;
    if (chart_) chart_->update();
}

QRect TMeanChartDrawer::panelRect(const QRect& plot) {
    QRect r(0, 0, kPanelWidth, kPanelHeight);
    // Only the centre follows the plot; the panel size stays fixed, so a plot near the minimum
    // size leaves the panel overlapping its edges.
    r.moveCenter(plot.center());
    return r;
}

void TMeanChartDrawer::draw(QPainter& p) {
    if (cycle_.Samples.empty()) drawInput(p);
    else drawCycle(p);
}

void TMeanChartDrawer::drawCycle(QPainter& p) {
    TDrawingClip clip(p, *chart_);
    const QRect plot = chart_->plotRect();
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    const strovel::TDynArrDbl& s = cycle_.Samples;
    // The isoline pixel is computed even when IsoBeforeFound is false, because the boundary ticks
    // below are centred on it.
    const int isoY = ym(cycle_.IsoBefore);
    if (cycle_.IsoBeforeFound) {
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(plot.left(), isoY, plot.right(), isoY);
    }
    p.setPen(QPen(Qt::black, 1));
    TPixelPolyline line(p);
    // Sample i sits at i times the sample period on the time axis, the same scale used for
    // cycle_.Times and the letter points.
    for (std::size_t i = 0; i < s.size(); ++i) line.to(QPoint(xm(double(i) * period_), ym(s[i])));

    // Boundary ticks appear when the T-wave mode is 0 or the context's negativeT flag is set. A
    // time of exactly 0 is skipped. Each tick runs from 7 pixels above to 7 pixels below the
    // isoline.
    if (mode_ == 0 || ctx_.negativeT) {
        p.setPen(QPen(Qt::red, 1));
        for (double t : cycle_.Times) {
            if (t == 0.0) continue;
            const int x = xm(t);
            p.drawLine(x, isoY - 7, x, isoY + 7);
        }
    }

    // Letter offsets from the point: P, Q, R, S, j and T.
    static constexpr char kLetter[6] = {'P', 'Q', 'R', 'S', 'j', 'T'};
    static constexpr int kDx[6] = {-3, -8, 0, -2, -3, -3};
    static constexpr int kDy[6] = {-15, 1, -15, 1, -15, -15};
    QFont f = p.font();
    f.setPointSize(8);
    f.setItalic(true);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (int k = 0; k < 6; ++k) {
        // Points holds sample indices in the order of kLetter.
        const int index = cycle_.Points[k];
        // A mark past the samples has nothing to stand on.
        if (index < 0 || std::size_t(index) >= s.size()) continue;
        const QPoint pt(xm(index * period_), ym(s[std::size_t(index)]));
        drawMarker(p, pt, Qt::yellow);
        p.setPen(Qt::black);
        // The offsets place the top-left of the letter, and adding the ascent turns that top into
        // the baseline drawText expects. Example: R, with kDy -15, starts 15 pixels above its
        // point.
        p.drawText(QPoint(pt.x() + kDx[k], pt.y() + kDy[k] + fm.ascent()), QString(QChar(kLetter[k])));
    }
}

void TMeanChartDrawer::drawInput(QPainter& p) {
    // The panel is drawn only while the main window answers 1 to kMsgIsInputBusy; otherwise
    // nothing is added to the chart.
    if (platform::sendMessage(ctx_.mainWindow, kMsgIsInputBusy, 0, 0) != 1) return;
    const QRect plot = chart_->plotRect();
    const QPalette pal = QApplication::palette();
    const QColor face = pal.color(QPalette::Button);
    TDrawingClip clip(p, *chart_);
    p.fillRect(chart_->drawingRect(), face);
    // When the plot is too small for the panel, the drawing area is still filled and a single
    // notice replaces the three rows.
    if (plot.width() < kPanelMinPlotWidth || plot.height() < kPanelMinPlotHeight) {
        drawNotice(p, plot, QString::fromStdString(meanInputText(ctx_.english)));
        return;
    }
    const QRect panel = panelRect(plot);
    // Clipping is switched off so the panel can extend past the clip rectangle when the plot is
    // only slightly larger than the minimum.
    p.setClipping(false);
    p.fillRect(panel, face);
    // Raised bevel: light top and left, shadow bottom and right.
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(panel.topLeft(), panel.topRight());
    p.drawLine(panel.topLeft(), panel.bottomLeft());
    p.setPen(QPen(Qt::gray, 1));
    p.drawLine(panel.bottomLeft(), panel.bottomRight());
    p.drawLine(panel.topRight(), panel.bottomRight());

    const TInputPanelLabels labels = meanInputPanelLabels(ctx_.english);
    const QString names[3] = {QString::fromStdString(labels.cycle), QString::fromStdString(labels.heartRate),
                              QString::fromStdString(labels.symmetry)};
    const QString values[3] = {cycles_, heartRate_, symmetry_};
    // Rows sit at fixed offsets from the panel top. Each label is followed by a colon 71 pixels
    // from x, and its value starts 80 pixels from x.
    static constexpr int kRowTop[3] = {6, 33, 59};
    QFont labelFont("Times New Roman");
    labelFont.setPointSize(12);
    labelFont.setBold(true);
    QFont valueFont("Arial");
    valueFont.setPointSize(14);
    const int x = panel.left() + 4;
    for (int row = 0; row < 3; ++row) {
        const int top = panel.top() + kRowTop[row];
        p.setFont(labelFont);
        p.setPen(Qt::black);
        const QFontMetrics lm(labelFont);
        p.drawText(QPoint(x, top + lm.ascent()), names[row]);
        p.drawText(QPoint(x + 71, top + lm.ascent()), QStringLiteral(":"));
        p.setFont(valueFont);
        // Colour constants go through bgr, which takes the 0xBBGGRR order used throughout these
        // drawers.
        p.setPen(bgr(0x7D0401));
        const QFontMetrics vm(valueFont);
        p.drawText(QPoint(x + 80, top + vm.ascent()), values[row]);
    }
}

}  // namespace tessaryn::charts
