/*
 * Draws the S-T segment trajectories held in the inherited TSTRecords list, in the chart's
 * after-draw hook. stShownRecords decides which records appear, given selected_. SelectCycle looks
 * up a record by its 1-based cycle number, refits x_/y_ to the shown points and repaints;
 * SelectLatest picks the newest shown record. ResetRanges clears the selection and restores the
 * default ranges. Both range changes end in ApplyRanges, which turns x_/y_ into chart axes through
 * stTrajectoryAxes.
 */
#include "analysis/presentation/drawers/TSTDrawer.h"

#include <QMouseEvent>

#include "analysis/presentation/drawers/DrawerPaint.h"
#include "analysis/presentation/drawers/TWaveModeRule.h"

namespace tessaryn::charts {

TSTDrawer::~TSTDrawer() {
    if (chart_) chart_->clearHooks();
}

void TSTDrawer::Create(TChart& chart) {
    chart_ = &chart;
    chart.onAfterDraw = [this](QPainter& p) { draw(p); };
    hookPanning(chart, panner_);
}

void TSTDrawer::ResetRanges() {
    selected_ = -1;
    x_ = {-0.15, 0.15};
    y_ = {-1.2, 1.2};
    ApplyRanges();
}

void TSTDrawer::FitRanges() {
    TExtremes e;
    for (int r : stShownRecords(list_, count(), selected_)) {
        const strovel::TST& st = list_[std::size_t(r)];
        // When X and Y differ in length, only the pairs present in both are used.
        const std::size_t n = std::min(st.X.size(), st.Y.size());
        for (std::size_t i = 0; i < n; ++i) e.add(st.X[i], st.Y[i]);
    }
    // Nothing to fit yet: keep the present view rather than an axis of +-1.8e308.
    if (e.any) {
        x_ = e.x;
        y_ = e.y;
    }
    ApplyRanges();
}

void TSTDrawer::ApplyRanges() {
    if (!chart_) return;
    const auto axes = stTrajectoryAxes(x_, y_, chart_->width(), chart_->height());
    if (axes) chart_->setRanges(axes->x.min, axes->x.max, axes->y.min, axes->y.max);
}

void TSTDrawer::SelectCycle(int cycleNumber) {
    selected_ = -1;
    for (int i = 0; i < count(); ++i)
        if (list_[std::size_t(i)].CycleIndex >= 0 && list_[std::size_t(i)].CycleIndex + 1 == cycleNumber) {
            selected_ = i;
            break;
        }
    FitRanges();
    Repaint();
}

void TSTDrawer::SelectLatest() {
    const std::vector<int> shown = stShownRecords(list_, count(), -1);
    if (shown.empty()) {
        // SelectCycle(0) can match nothing, because accepted records have CycleIndex + 1 of at
        // least 1, so this clears the selection.
        SelectCycle(0);
        return;
    }
    SelectCycle(list_[std::size_t(shown.back())].CycleIndex + 1);
}

void TSTDrawer::Repaint() {
    if (chart_) chart_->update();
}

void TSTDrawer::draw(QPainter& p) {
    const QRect plot = chart_->plotRect();
    // When the symmetry analysis is impossible for this T-wave mode, only a notice is drawn.
    if (symmetryAnalysisImpossible(ctx_.negativeT, mode_)) {
        drawNotice(p, plot, QString::fromStdString(stImpossibleText(mode_, ctx_.english)));
        return;
    }
    TDrawingClip clip(p, *chart_);
    const TPixelMap xm = chart_->xMap(), ym = chart_->yMap();
    const int n = count();
    if (n > 0) {
        p.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::FlatCap));
        // A vertical red line marks x = 0 once any record is in use.
        const int x0 = xm(0.0);
        p.drawLine(x0, plot.top(), x0, plot.bottom());
    }

    // Age colours from the newest: line colour and marker fill.
    static constexpr std::uint32_t kLine[3] = {0x000000, 0x808080, 0xC0C0C0};
    static constexpr std::uint32_t kFill[3] = {0xFF0000, 0xFF7777, 0xFFAAAA};
    const std::vector<int> shown = stShownRecords(list_, n, selected_);
    for (std::size_t k = 0; k < shown.size(); ++k) {
        // Age counts back from the last shown record. With three records shown, k = 0, 1, 2 get
        // ages 2, 1, 0, so the last one is drawn in black with the strongest fill.
        const int age = int(shown.size() - 1 - k);
        const strovel::TST& st = list_[std::size_t(shown[k])];
        const int points = int(std::min(st.X.size(), st.Y.size()));
        auto at = [&](int i) { return QPoint(xm(st.X[std::size_t(i)]), ym(st.Y[std::size_t(i)])); };
        p.setPen(QPen(bgr(kLine[age]), 1));
        TPixelPolyline line(p);
        for (int i = 0; i < points; ++i) line.to(at(i));
        // Indices outside the trajectory (the engine's -1 included) get no marker.
        auto marker = [&](int index, std::uint32_t fill) {
            if (index >= 0 && index < points) drawMarker(p, at(index), bgr(fill));
        };
        // The T peak marker always has the same fill; the rise and fall markers fade with the
        // line.
        marker(st.TPeakIndex, 0x00FFFF);
        marker(st.RiseIndex, kFill[age]);
        marker(st.FallIndex, kFill[age]);
    }

    const strovel::TST* level = nullptr;
    // A selected record draws the isoline only when its IsoValid is set. Without a valid selection
    // index, the last shown record draws it without that check.
    if (selected_ >= 0 && selected_ < n) {
        if (list_[std::size_t(selected_)].IsoValid) level = &list_[std::size_t(selected_)];
    } else if (!shown.empty()) {
        level = &list_[std::size_t(shown.back())];
    }
    if (level) {
        p.setPen(QPen(Qt::red, 1));
        const int y = ym(level->IsoLevel);
        p.drawLine(plot.left(), y, plot.right(), y);
    }
}

}  // namespace tessaryn::charts
