/*
 * Paints one signal chart (raw, filtered or processed) onto a TChart. paintSignalChart checks the
 * axis spans and builds a Ctx of maps, rectangles and counts clamped to the array sizes. It then
 * draws the calibration mark and finds the visible sample range. Next come the trace and, by tag
 * and by the signal's flags, the cycle borders, isoline, strokes, wave marks, R-R lines or debug
 * markers, and last the counts box. Clipping to the drawing area starts after the calibration mark
 * and is switched off at the end.
 */
#include "analysis/presentation/signalcharts/TSignalChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace tessaryn::charts {

using strovel::TCycle;
using strovel::TRRRecord;
using strovel::TStreamData;

// These are offsets from a wave point to its label: kinds 0 and 1 go above the point, while kind 2
// and any other kind go below it.
QPoint waveLabelPos(int x, int y, int kind) {
    switch (kind) {
    case 0: return {x - 3, y - 16};
    case 1: return {x, y - 16};
    case 2: return {x - 2, y + 3};
    default: return {x - 8, y + 3};
    }
}

QString discardedText(int discarded, int total, bool english) {
    return QString(english ? " Cycles discarded: %1 of %2" : " Циклов отброшено: %1 из %2").arg(discarded).arg(total);
}

QString heartRateText(double heartRate, std::optional<double> current, bool english) {
    // The current rate appears only when one is passed; drawCounts passes it while the result is
    // not yet final.
    if (current)
        return QString(english ? " HR: %1 (current %2)" : " ЧСС: %1 (текущ. %2)")
            .arg(threeDigits(heartRate, english), threeDigits(*current, english));
    return QString(english ? " HR: %1" : " ЧСС: %1").arg(threeDigits(heartRate, english));
}

namespace {

// Ctx holds references to the input, the chart and the stream data, so it must not outlive the
// paintSignalChart call that builds it.
struct Ctx {
    const TSignalPaintInput& in;
    const TChart& chart;
    const TStreamData& d;
    TPixelMap xm, ym;
    QRect plot, dr;
    double period;

    // Sample times are seconds from the start, and toAxis turns them into days when the axis is a
    // clock.
    int xOfSec(double sec) const { return xm(in.time.toAxis(sec)); }
    int xOfSample(int i) const { return xOfSec(i * period); }
    const TCycle* cycles() const { return d.Cycles.data(); }
    // Each count is clamped to the size of its array, so loops bounded by these counts stay inside
    // the arrays.
    int cycleCount() const { return std::clamp(d.CyclesCount, 0, static_cast<int>(d.Cycles.size())); }
    int rrCount() const { return std::clamp(d.RRCount, 0, static_cast<int>(d.RRs.size())); }
    int received() const { return std::clamp(d.SamplesCount, 0, static_cast<int>(d.Filtered.size())); }
    int processed() const { return std::clamp(d.AnalysedCount, 0, static_cast<int>(d.Processed.size())); }
};

QFont smallFont(const TChart& chart, bool italic = false) {
    QFont f = chart.font();
    f.setPointSize(8);
    f.setItalic(italic);
    return f;
}

void drawCalibration(QPainter& p, const Ctx& c) {
    const TChartAxis& la = c.chart.leftAxis();
    const int x0 = calibrationX(c.plot.left());
    const double base = calibrationBaseMv(la.min, la.max, c.in.gain40);
    // yt lies one millivolt above the base; the mark steps up into a 10 px wide pulse with 3 px
    // ticks on both sides.
    const int yb = c.ym(base), yt = c.ym(base + 1.0);
    p.setPen(QPen(Qt::black, 2));
    const QPoint mark[] = {{x0 - 3, yb}, {x0, yb}, {x0, yt}, {x0 + 10, yt}, {x0 + 10, yb}, {x0 + 13, yb}};
    p.drawPolyline(mark, 6);
    const QFont f = smallFont(c.chart);
    p.setFont(f);
    p.setPen(Qt::black);
    // Opaque mode fills the panel colour behind the label; it is reset afterwards so that later
    // text stays transparent.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(c.chart.panelColour);
    p.drawText(QPoint(x0 - 9, yb + 4 + QFontMetrics(f).ascent()), c.in.english ? QStringLiteral("1 mV") : QStringLiteral("1 мВ"));
    p.setBackgroundMode(Qt::TransparentMode);
}

void drawTrace(QPainter& p, const Ctx& c, const TSampleRange& r) {
    const TSignalChartTag tag = c.in.tag;
    const TSignal& s = c.in.signal;
    // Raw and filtered values are multiplied by the signal's scale, while processed values are
    // used as they are.
    const double* v = tag == ctRaw ? c.d.Signal.data() : tag == ctFiltered ? c.d.Filtered.data() : c.d.Processed.data();
    const double scale = tag == ctProcessed ? 1.0 : s.Scale();
    const int step = decimationStep(r.count());
    const double transient = s.TransientSec();
    // On a clock axis the processed chart takes its colours from the per-sample status array and
    // does not walk the cycles.
    const bool byStatus = tag == ctProcessed && c.in.time.clock;
    const std::vector<std::uint8_t>& status = s.statusArray();
    // The colour search starts at the first visible cycle and only walks forward.
    TCycleWalker walker(c.cycles(), tag == ctProcessed && !byStatus ? c.cycleCount() : 0, r.first);

    auto colourOf = [&](int i) {
        const bool inTransient = i * c.period < transient;
        if (tag != ctProcessed) return inTransient ? TTraceColour::Silver : TTraceColour::Black;
        if (byStatus) {
            if (inTransient) return TTraceColour::Silver;
            // Samples beyond the status array count as status 0 and are drawn black.
            return statusColour(static_cast<std::size_t>(i) < status.size() ? status[static_cast<std::size_t>(i)] : 0);
        }
        const int cycle = walker.cycleOf(i);
        return processedColour(inTransient, cycle, cycle >= 0 ? c.cycles()[cycle].CycleStatus : 0, s.SelectedCycle);
    };

    QPolygon poly;
    // Capacity is capped at 65,536 points; the polygon still grows past that if it needs to.
    poly.reserve(std::min(r.count() / step + 2, 1 << 16));
    TTraceColour colour = TTraceColour::Black;
    // A run of a single point is dropped because it draws no line; the blue selected cycle is
    // drawn 2 px wide.
    auto flush = [&] {
        if (poly.size() >= 2) {
            p.setPen(QPen(bgr(bgrOf(colour)), colour == TTraceColour::Blue ? 2 : 1));
            p.drawPolyline(poly);
        }
        poly.clear();
    };
    QPoint last;
    for (int i = r.first; i <= r.last; i += step) {
        const QPoint pt(c.xOfSample(i), c.ym(v[i] * scale));
        const TTraceColour col = colourOf(i);
        // The first sample only opens the run.
        if (i == r.first) {
            colour = col;
            poly << pt;
            last = pt;
            continue;
        }
        if (col != colour) {  // the segment into a sample takes that sample's colour
            flush();
            // The new run starts at the previous point, so the trace stays joined across a change
            // of colour.
            poly << last;
            colour = col;
        }
        // Consecutive samples on the same pixel add no point, which keeps the polygon small in
        // long views.
        if (pt != last) {
            poly << pt;
            last = pt;
        }
    }
    flush();
}

// Indices of the cycles around the visible samples: from the one holding the first
// sample to the first one that starts after the last (its border closes the view).
std::pair<int, int> cyclesAround(const Ctx& c, const TSampleRange& r) {
    const int n = c.cycleCount();
    // When the first sample lies before every cycle, the range starts at cycle 0.
    const int c0 = std::max(0, lastCycleStartingBy(c.cycles(), n, r.first));
    // For example, starts of 0, 400, 800 and 1200 with samples 450 to 900 give c0 = 1 and c1 = 3.
    // With no cycles c1 is -1 while c0 is 0, so callers draw nothing.
    const int c1 = std::min(n - 1, lastCycleStartingBy(c.cycles(), n, r.last) + 1);
    return {c0, c1};
}

void drawCycleBorders(QPainter& p, const Ctx& c, const TSampleRange& r) {
    const auto [c0, c1] = cyclesAround(c, r);
    if (c1 < c0) return;
    std::vector<int> px;
    px.reserve(static_cast<std::size_t>(c1 - c0 + 1));
    // A border is collected for every cycle in range, then placeBorders keeps only those at least
    // 15 px apart.
    for (int k = c0; k <= c1; ++k) px.push_back(c.xOfSample(c.cycles()[k].Start));
    const std::vector<int> drawn = placeBorders(px);
    p.setPen(QPen(bgr(0x00FF00), 1));
    // Border lines stop 10 px short of the top and bottom of the plot.
    for (int i : drawn) p.drawLine(px[i], c.plot.top() + 10, px[i], c.plot.bottom() - 10);

    const QFont f = smallFont(c.chart);
    p.setFont(f);
    const QFontMetrics fm(f);
    p.setPen(Qt::black);
    auto writeBetween = [&](int a, int b, int top, const QString& text) {
        const int w = fm.horizontalAdvance(text);
        if (w >= b - a) return;  // only where it fits between the borders
        p.drawText(QPoint(a + (b - a - w) / 2, top + fm.ascent()), text);
    };
    // Labels go only between consecutive drawn borders, and the number shown is the left cycle's,
    // counted from 1.
    for (std::size_t k = 0; k + 1 < drawn.size(); ++k) {
        const int a = px[static_cast<std::size_t>(drawn[k])], b = px[static_cast<std::size_t>(drawn[k + 1])];
        // drawn holds indices into px, which begins at cycle c0.
        const int cycle = c0 + drawn[k];
        writeBetween(a, b, c.plot.bottom() - 18, QString::number(cycle + 1));
        // Classified cycles also show their correlation with the reference cycle.
        const TCycle& cy = c.cycles()[cycle];
        if (cy.Classified) writeBetween(a, b, c.plot.bottom() - 30, threeDigits(cy.Korrelation, c.in.english));
    }
}

// R-R records whose R peak lies in [from, to]: [first, last) indices.
std::pair<int, int> rrsIn(const Ctx& c, int from, int to) {
    const TRRRecord* rr = c.d.RRs.data();
    const int n = c.rrCount();
    if (rr == nullptr || n == 0) return {0, 0};
    // The binary search needs RRs sorted by RPos; searching for to + 1 makes the range include to.
    auto byPos = [](const TRRRecord& a, int pos) { return a.RPos < pos; };
    const int a = static_cast<int>(std::lower_bound(rr, rr + n, from, byPos) - rr);
    const int b = static_cast<int>(std::lower_bound(rr, rr + n, to + 1, byPos) - rr);
    return {a, b};
}

void drawRRLines(QPainter& p, const Ctx& c, const TSampleRange& r) {
    const auto [a, b] = rrsIn(c, r.first, r.last);
    p.setPen(QPen(bgr(0x0000FF), 1));
    // Starting one pixel left of the drawing area means the first line is always drawn.
    int drawnX = c.dr.left() - 1;
    for (int i = a; i < b; ++i) {
        const int x = c.xOfSample(c.d.RRs[static_cast<std::size_t>(i)].RPos);
        if (x == drawnX) continue;  // a day-long view puts many beats on one pixel column
        p.drawLine(x, c.dr.top(), x, c.dr.bottom());
        drawnX = x;
    }
}

void drawDebugMarkers(QPainter& p, const Ctx& c, const TSampleRange& r) {
    const auto [a, b] = rrsIn(c, r.first, r.last);
    const int n = c.received();
    const double scale = c.in.signal.Scale();
    p.setPen(QPen(bgr(0xFF00FF), 1));
    for (int i = a; i < b; ++i) {
        const TRRRecord& rec = c.d.RRs[static_cast<std::size_t>(i)];
        for (int pos : {rec.SmoothBegin, rec.SmoothEnd}) {
            // Positions outside the received samples are skipped, because their level is read from
            // the filtered array.
            if (pos < 0 || pos >= n) continue;
            const int x = c.xOfSample(pos), y = c.ym(c.d.Filtered[static_cast<std::size_t>(pos)] * scale);
            // Each marker reaches 7 px above and 21 px below the filtered sample.
            p.drawLine(x, y - 7, x, y + 21);
        }
    }
}

void drawIsoline(QPainter& p, const Ctx& c, const TSampleRange& r) {
    auto [a, b] = rrsIn(c, r.first, r.last);
    a = std::max(0, a - 1);  // the interval that enters the view from the left
    const int n = c.rrCount();
    p.setPen(QPen(bgr(0x808000), 1));
    // Each interval needs the next record's R peak, so the last record draws nothing.
    for (int i = a; i < b && i + 1 < n; ++i) {
        const TRRRecord& rec = c.d.RRs[static_cast<std::size_t>(i)];
        if (!rec.IsoFound) continue;
        const auto seg = isolineSegment(rec.RPos, c.d.RRs[static_cast<std::size_t>(i) + 1].RPos, c.cycles(), c.cycleCount());
        if (!seg) continue;
        // The line is horizontal at the record's isoline level and spans the two beats as trimmed
        // by isolineSegment.
        const int y = c.ym(rec.IsoLevel);
        p.drawLine(c.xOfSample(seg->first), y, c.xOfSample(seg->second), y);
    }
}

// Only reference and accepted cycles get strokes and wave marks.
bool measurable(const TCycle& cy) {
    return cy.CycleStatus == strovel::csReference || cy.CycleStatus == strovel::csAccepted;
}

void drawStrokes(QPainter& p, const Ctx& c, const TSampleRange& r) {
    const auto [c0, c1] = cyclesAround(c, r);
    p.setPen(QPen(bgr(0x0000FF), 1));
    bool any = false;
    int prevX = 0;
    for (int k = c0; k <= c1; ++k) {
        const TCycle& cy = c.cycles()[k];
        if (!measurable(cy)) continue;
        for (int t = 0; t < 6; ++t) {
            if (cy.Times[t] == 0.0) continue;  // crossing not found
            // The stroke times are seconds from the cycle start and are added to the start's own
            // time.
            const int x = c.xOfSec(cy.Start * c.period + cy.Times[t]);
            // On a clock axis a stroke less than 4 px from the previous one is skipped; prevX
            // carries over from one cycle to the next.
            if (c.in.time.clock && any && std::abs(x - prevX) < 4) continue;
            const int y = c.ym(cy.Levels[t]);
            p.drawLine(x, y - 7, x, y + 7);
            any = true;
            prevX = x;
        }
    }
}

void drawWaveMarks(QPainter& p, const Ctx& c, const TSampleRange& r) {
    if (c.in.marks == nullptr) return;
    const auto [c0, c1] = cyclesAround(c, r);
    // Cycles narrower than a pixel leave no room for a label; trying them all would
    // stall a day-long view.
    if (c1 - c0 + 1 > c.dr.width()) return;
    // Points are checked against the processed count because their level is read from the
    // processed array.
    const int n = c.processed();
    const QFont f = smallFont(c.chart, true);
    p.setFont(f);
    const int ascent = QFontMetrics(f).ascent();
    for (int k = c0; k <= c1; ++k) {
        const TCycle& cy = c.cycles()[k];
        if (!measurable(cy)) continue;
        for (int w = 0; w < 6; ++w) {
            if (cy.Points[w] < 0) continue;
            const int s = cy.Start + cy.Points[w];
            if (s < 0 || s >= n) continue;
            const int x = c.xOfSample(s), y = c.ym(c.d.Processed[static_cast<std::size_t>(s)]);
            // When TryPlace refuses a place, both the square and the letter are skipped.
            if (!c.in.marks->TryPlace(x, y, kWaveLabels[w].kind)) continue;
            // A yellow 6 x 6 square marks the point, with the wave letter beside it.
            p.fillRect(x - 3, y - 3, 6, 6, bgr(0x00FFFF));
            p.setPen(Qt::black);
            const QPoint at = waveLabelPos(x, y, kWaveLabels[w].kind);
            p.drawText(QPoint(at.x(), at.y() + ascent), QString::fromLatin1(kWaveLabels[w].letter));
        }
    }
}

void drawCounts(QPainter& p, const Ctx& c) {
    // This runs only when progress is not null, which paintSignalChart checks.
    const TInfoStruc& info = *c.in.progress;
    const bool english = c.in.english;
    const QString lines[] = {
        discardedText(info.CyclesDiscarded, info.CyclesTotal, english),
        heartRateText(info.HeartRate, info.Final ? std::nullopt : std::optional<double>(info.CurrentHeartRate), english)};
    const QFont f = smallFont(c.chart);
    p.setFont(f);
    const QFontMetrics fm(f);
    int y = c.dr.top() + 2;
    for (const QString& text : lines) {
        // Each line gets its own box, sized to the text plus margins of 4 px and 2 px, and the
        // boxes are stacked 1 px apart.
        const QRect box(c.dr.left() + 2, y, fm.horizontalAdvance(text) + 4, fm.height() + 2);
        p.fillRect(box, c.chart.panelColour);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
        p.setPen(QPen(bgr(0x808080), 1));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        y += box.height() + 1;
    }
}

}  // namespace

void paintSignalChart(QPainter& p, const TChart& chart, const TSignalPaintInput& in) {
    const TChartAxis& la = chart.leftAxis();
    const TChartAxis& ba = chart.bottomAxis();
    // A left axis narrower than 1e-4, or one with a NaN span, draws nothing, not even the
    // calibration mark.
    if (!(la.span() >= 1e-4)) return;
    // The 1e-4 minimum span applies to the bottom axis only when it shows seconds.
    if (!in.time.clock && !(ba.span() >= 1e-4)) return;
    const TSignal& s = in.signal;
    const Ctx c{in, chart, s.data(), chart.xMap(), chart.yMap(), chart.plotRect(), chart.drawingRect(), s.SamplePeriod()};

    drawCalibration(p, c);

    // The processed chart is limited to the analysed samples, and the other charts to the received
    // ones.
    const int count = in.tag == ctProcessed ? c.processed() : c.received();
    if (count <= 0 || !(c.period > 0.0)) return;
    const TSampleRange r = visibleSampleRange(in.time.toSec(ba.min), in.time.toSec(ba.max), c.period, count);

    // Everything after the calibration mark is clipped to the drawing area, so the mark can sit to
    // the left of it.
    p.setClipRect(c.dr);
    if (!r.empty()) {
        drawTrace(p, c, r);
        if (in.tag == ctProcessed) {
            if (s.DrawCycleBorders) drawCycleBorders(p, c, r);
            if (s.DrawIsoline) drawIsoline(p, c, r);
            if (s.DrawStrokes) drawStrokes(p, c, r);
            if (s.DrawMarks) {
                // Placed marks are cleared before each paint of the marks.
                if (in.marks) in.marks->Clear();
                drawWaveMarks(p, c, r);
            }
        } else if (in.tag == ctFiltered) {
            if (s.DrawRRLines) drawRRLines(p, c, r);
            if (s.DebugMode) drawDebugMarkers(p, c, r);
        }
    }
    // The counts box is drawn even when no samples are visible, but only on the processed chart
    // away from the processing page, with progress given and a reference cycle found.
    if (in.tag == ctProcessed && !in.processingPageActive && in.progress && s.referenceFound()) drawCounts(p, c);
    // Clipping is switched off so that the caller's later drawing is not confined to the drawing
    // area.
    p.setClipping(false);
}

}  // namespace tessaryn::charts
