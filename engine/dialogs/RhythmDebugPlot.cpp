/*
 * Paints a TRhythmPlot. Each setter stores its content and asks for a repaint. paintEvent fills
 * the widget white and draws the title, frame and tick labels. It then clips to the plot area for
 * bins and polylines, and draws bars unclipped at the end. toPixel maps data to pixels over the
 * stored axis ranges and the area from plotRect, which leaves a left margin for y labels, a band
 * for the title and a bottom margin for x labels. X labels are drawn only when there are no bars,
 * since bars write their names there.
 */
#include "engine/dialogs/RhythmDebugPlot.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace strovel::dialogs {

namespace {
constexpr int kLeftMargin = 44;
constexpr int kBottomMargin = 18;
constexpr int kOuterMargin = 6;

// Splits 0xRRGGBB into channels. Example: kGreen 0x008000 gives (0, 128, 0).
QColor fromRgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

TRhythmPlot::TRhythmPlot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 160);
    // paintEvent fills the whole rectangle itself, so Qt is told it need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRhythmPlot::setTitle(const QString& title) {
    title_ = title;
    update();
}

void TRhythmPlot::setAxes(TAxisRange x, TAxisRange y) {
    x_ = x;
    y_ = y;
    update();
}

void TRhythmPlot::setLines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    update();
}

void TRhythmPlot::setBins(Bins bins) {
    bins_ = std::move(bins);
    update();
}

void TRhythmPlot::setBars(std::vector<TBalanceBar> bars) {
    bars_ = std::move(bars);
    update();
}

TPlotRect TRhythmPlot::plotRect() const {
    // The top band holds one title line between two outer margins. Width and height have a floor
    // of 2, so a tiny widget still gets a positive area; at 160 px wide the width is 160 - 44 - 6
    // = 110.
    const int top = kOuterMargin + fontMetrics().height() + kOuterMargin;
    return {kLeftMargin, top, std::max(2, width() - kLeftMargin - kOuterMargin),
            std::max(2, height() - top - kBottomMargin)};
}

void TRhythmPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const TPlotRect r = plotRect();
    const QRect area(r.left, r.top, r.width, r.height);
    const QFontMetrics fm = painter.fontMetrics();

    painter.setPen(Qt::black);
    painter.drawText(QRect(0, kOuterMargin, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                     fm.elidedText(title_, Qt::ElideRight, width()));
    // Shrinking by one pixel keeps the right and bottom edges of the frame inside the area.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (bars_.empty()) {
        // One x label fits per width of a five-digit label plus 8 px, with at least 2. For
        // example, a 400 px area with a 35 px label gives 400 / 43 = 9.
        const int xLabels = std::max(2, r.width / (fm.horizontalAdvance(QStringLiteral("00000")) + 8));
        for (double fx : axisTicks(x_, xLabels)) {
            const int px = toPixel(fx, y_.min, x_, y_, r).x;
            const QString s = QString::number(fx, 'g', 6);
            painter.drawLine(px, area.bottom(), px, area.bottom() + 3);
            const int w = fm.horizontalAdvance(s);
            // The label is centred on its tick but moved back inside the widget, so labels at the
            // edges are not cut off.
            painter.drawText(std::clamp(px - w / 2, 0, std::max(0, width() - w)), area.bottom() + 4 + fm.ascent(), s);
        }
    }
    // One y label per two text heights, with at least 2.
    const int yLabels = std::max(2, r.height / (2 * fm.height()));
    for (double fy : axisTicks(y_, yLabels)) {
        const int py = toPixel(x_.min, fy, x_, y_, r).y;
        const QString s = QString::number(fy, 'g', 6);
        painter.drawLine(area.left() - 3, py, area.left(), py);
        // The label ends 5 px left of the frame, and its baseline drops half an ascent so the text
        // sits centred on the tick.
        painter.drawText(area.left() - 5 - fm.horizontalAdvance(s), py + fm.ascent() / 2, s);
    }

    painter.setClipRect(area);
    drawBins(painter, r);
    for (const auto& line : lines_) {
        QPolygon poly;
        poly.reserve(static_cast<int>(line.points.size()));
        for (const auto& [x, y] : line.points) {
            // Non-finite points are skipped, so the line joins straight across the gap.
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const TPixel p = toPixel(x, y, x_, y_, r);
            // Consecutive points on the same pixel are merged, which keeps long series from
            // turning into thousands of zero-length segments.
            if (poly.isEmpty() || poly.last() != QPoint(p.x, p.y)) poly << QPoint(p.x, p.y);
        }
        if (poly.isEmpty()) continue;
        // Pen width 0 is Qt's cosmetic one-pixel pen.
        painter.setPen(QPen(line.colour, 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(poly);
        painter.setBrush(line.colour);
        // A 4×4 square centred on the last point that was kept.
        painter.drawRect(poly.last().x() - 2, poly.last().y() - 2, 4, 4);
    }
    painter.setClipping(false);
    drawBars(painter, r);
}

void TRhythmPlot::drawBins(QPainter& p, TPlotRect r) const {
    // Thousands of bins share a pixel column: of neighbours in one column and one
    // colour only the tallest is drawn.
    const int baseline = toPixel(x_.min, 0.0, x_, y_, r).y;
    // The open run: its pixel column, its highest pixel so far (smaller y is higher) and its
    // colour.
    int runX = 0, runTop = 0;
    std::uint32_t runColour = 0;
    bool open = false;
    auto flush = [&] {
        if (!open) return;
        p.setPen(QPen(fromRgb(runColour), 0));
        p.drawLine(runX, baseline, runX, runTop);
    };
    for (std::size_t i = 0; i < bins_.values.size(); ++i) {
        const double f = static_cast<double>(i) * bins_.step;
        // Frequencies grow with i, so the first bin past the x range ends the loop.
        if (f > x_.max) break;
        const double v = bins_.values[i];
        if (!std::isfinite(v)) continue;
        const TPixel px = toPixel(f, v, x_, y_, r);
        const std::uint32_t colour = spectrumBinColour(static_cast<int>(i), bins_.bands);
        // Only a bin in the same column and the same colour extends the run. A colour change
        // within a column starts a new line, drawn over the previous one.
        if (open && px.x == runX && colour == runColour) {
            runTop = std::min(runTop, px.y);
            continue;
        }
        flush();
        open = true;
        runX = px.x;
        runTop = px.y;
        runColour = colour;
    }
    flush();
}

void TRhythmPlot::drawBars(QPainter& p, TPlotRect r) const {
    if (bars_.empty()) return;
    const QFontMetrics fm = p.fontMetrics();
    // The width is split into one slot per bar. Each bar is half a slot wide and starts a quarter
    // slot in; for example, 300 px with 3 bars gives bars 50 px wide at 25–75, 125–175 and
    // 225–275.
    const int slot = r.width / static_cast<int>(bars_.size());
    const int bottom = r.top + r.height - 1;
    for (std::size_t k = 0; k < bars_.size(); ++k) {
        const TBalanceBar& b = bars_[k];
        const int left = r.left + static_cast<int>(k) * slot + slot / 4;
        const int w = std::max(1, slot / 2);
        // The top is held inside the area, so a percent above the y range draws a bar up to the
        // frame.
        const int top = std::clamp(toPixel(x_.min, b.percent, x_, y_, r).y, r.top, bottom);
        p.setPen(QPen(Qt::black, 0));
        p.setBrush(fromRgb(b.colour));
        p.drawRect(left, top, w, bottom - top);
        const QString name = QString::fromStdString(b.name);
        p.drawText(left + (w - fm.horizontalAdvance(name)) / 2, bottom + 4 + fm.ascent(), name);
        const QString value = QString::number(b.percent, 'f', 1);
        // The value sits 3 px above the bar, but never above the top line of the plot area.
        p.drawText(left + (w - fm.horizontalAdvance(value)) / 2, std::max(r.top + fm.ascent(), top - 3), value);
    }
}

}  // namespace strovel::dialogs
