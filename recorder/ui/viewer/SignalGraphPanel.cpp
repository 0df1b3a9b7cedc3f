/*
 * Draws the viewer's traces on paper in three layers: a grid image rebuilt only when the widget
 * size changes, a signal layer (per-row polylines plus beat marks) rebuilt only while fSignalDirty
 * is set, and labels, isolines, beat squares, time scale and measuring objects drawn over both on
 * every paint. SetParams, InvalidateSignal and resizes only mark the signal layer dirty; the work
 * happens lazily in EnsureLayers, called from PaintAll. Per-channel pixel columns in fColumns
 * survive rebuilds and are dropped only when the source changes or InvalidateSignal runs. Mouse
 * input never changes the view directly: drags, wheel steps and gain clicks leave as signals, and
 * only measuring objects are edited here. Render produces the same picture as paintEvent, into an
 * image.
 */
#include "recorder/ui/viewer/SignalGraphPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kelvor {

namespace {

const QColor kPaper(0xFF, 0xFC, 0xEE);
const QColor kGrid(0xFE, 0xD2, 0x92);
const QColor kTrace(0x00, 0x00, 0x97);
const QColor kBeat(0x00, 0x80, 0x00);
const QColor kMeasure(0xC0, 0x00, 0x40);
const QColor kLabel(0x30, 0x30, 0x60);
const QColor kScale(0x70, 0x70, 0x70);
const QColor kIsoline(0xB0, 0xB0, 0xD0);

// Every grid position goes through this one rounding, so dots and lines computed from the same
// millimetre land on the same pixel.
int MmToPx(int mm) { return int(RoundEven(mm / cMmPerPixel)); }

// Keeps the widget font's family and changes only size and weight.
QFont SizedFont(const QFont& base, int pt, bool bold = false)
{
    QFont f = base;
    f.setPointSize(pt);
    f.setBold(bold);
    return f;
}

}  // namespace

TcvSignalGraphPanel::TcvSignalGraphPanel(QWidget* parent) : QWidget(parent)
{
    // Qt skips clearing the background; PaintAll always covers the widget with the paper image
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events arrive only while a button is held, which is when the drag
    // handling in mouseMoveEvent applies.
    setMouseTracking(false);
    setMinimumSize(40, 40);
}

void TcvSignalGraphPanel::SetParams(const TGraphParams& p)
{
    // The defaulted comparison covers every field, including the source pointer and all gains, so
    // an identical set neither rebuilds nor repaints.
    if (p == fParams)
        return;
    fParams = p;
    // The columns already binned stay valid (they check their own scale).
    fSignalDirty = true;
    update();
}

void TcvSignalGraphPanel::InvalidateSignal()
{
    // The samples themselves may have changed (another filter, a reloaded record).
    fColumns.clear();
    fSignalDirty = true;
    update();
}

void TcvSignalGraphPanel::DeleteMeasures()
{
    if (fMeasures.empty())
        return;
    fMeasures.clear();
    // Drops the drag state so a later move cannot stretch a measuring object created afterwards.
    if (fDrag == dragMeasure)
        fDrag = dragNone;
    update();
}

double TcvSignalGraphPanel::PixelsPerSampleNow() const
{
    return PixelsPerSample(EffectiveRate(fParams.Source), fParams.LineTimeLength);
}

double TcvSignalGraphPanel::PixelsPerUnitOf(Ttc12Channel ch) const
{
    // The channel's gain multiplies the scale; with no source, 0 is passed as the millivolt value.
    const double mv = fParams.Source ? fParams.Source->OneMillivoltValue() : 0.0;
    return PixelsPerUnit(fParams.GainStep, mv) * fParams.Gains[std::size_t(GainIndex(ch))];
}

std::int64_t TcvSignalGraphPanel::ScreenSamples() const
{
    const double p = PixelsPerSampleNow();
    // For example, 1000 px at 0.5 px per sample gives 2000 samples; a non-positive scale gives 0.
    return p > 0 ? RoundEven(width() / p) : 0;
}

int TcvSignalGraphPanel::Baseline(int row) const
{
    const int n = int(fParams.Channels.size());
    // Rows split the height into n + 1 equal parts: height 600 with 3 rows puts baselines at 150,
    // 300 and 450.
    return int(RoundEven(double(height()) * (row + 1) / (n + 1)));
}

double TcvSignalGraphPanel::MeasureValue(const TMeasureObject& m) const
{
    // Horizontal pixel distance times the ms per pixel of the current speed step.
    if (m.Mode == mmTime)
        return std::abs(m.To.x() - m.From.x()) * TimeMeasureMsPerPixel(fParams.SpeedStep);
    // Amplitude in the gain of the row the object starts in.
    double gain = 1.0;
    const int row = RowAt(m.From.y());
    if (row >= 0)
        gain = fParams.Gains[std::size_t(GainIndex(fParams.Channels[std::size_t(row)]))];
    // Vertical distance converted from µV to mV and divided by the row's gain, so at gain 2 the
    // same pixel span reads half as much; with no rows the gain stays 1.
    return std::abs(m.To.y() - m.From.y()) * AmpMeasureUvPerPixel(fParams.GainStep) / 1000.0 / gain;
}

QString TcvSignalGraphPanel::MeasureText(const TMeasureObject& m) const
{
    const double v = MeasureValue(m);
    // Times are shown in whole ms, amplitudes with two decimals.
    return m.Mode == mmTime ? QString::number(RoundEven(v)) : QString::number(v, 'f', 2);
}

int TcvSignalGraphPanel::RowAt(int y) const
{
    const int n = int(fParams.Channels.size());
    if (n == 0)
        return -1;
    int best = 0;
    for (int r = 1; r < n; ++r)
        if (std::abs(Baseline(r) - y) < std::abs(Baseline(best) - y))
            best = r;
    return best;
}

QRect TcvSignalGraphPanel::LabelRect(int row) const
{
    const QFontMetrics fm(SizedFont(font(), 9, true));
    const int h = fm.height();
    // The width comes from a fixed sample text, not the row's actual label; the rectangle serves
    // only as the click target for gain changes.
    return QRect(0, Baseline(row) - h, fm.horizontalAdvance(QStringLiteral("aVR ×0.25")) + 6, h + 2);
}

// ---------------------------------------------------------------- layers

void TcvSignalGraphPanel::EnsureLayers()
{
    const QSize sz = size();
    // A new size also changes baselines and samples per screen, so the signal layer must be
    // rebuilt too.
    if (fPaper.size() != sz) {
        BuildPaper();
        fSignalDirty = true;
    }
    if (fSignalDirty)
        BuildSignal();
}

void TcvSignalGraphPanel::BuildPaper()
{
    ++fPaperBuilds;
    const int w = width(), h = height();
    // At least 1×1, so a zero-size widget still gets a usable image.
    fPaper = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    fPaper.fill(kPaper);
    const QRgb grid = kGrid.rgb();
    auto put = [&](int x, int y) {
        // Clips every write, so loops may run onto the last partial millimetre.
        if (x >= 0 && y >= 0 && x < fPaper.width() && y < fPaper.height())
            reinterpret_cast<QRgb*>(fPaper.scanLine(y))[x] = grid;
    };
    // 1-mm dots off the 5-mm lines.
    for (int j = 1; MmToPx(j) < h; ++j) {
        // Rows that are multiples of 5 mm carry lines drawn below, so they get no dots.
        if (j % 5 == 0)
            continue;
        for (int i = 1; MmToPx(i) < w; ++i)
            if (i % 5 != 0)
                put(MmToPx(i), MmToPx(j));
    }
    // 5-mm lines dotted on every other pixel, 10-mm lines solid.
    for (int n = 0; MmToPx(n) < w; n += 5) {
        const int x = MmToPx(n);
        for (int y = 0; y < h; ++y)
            if (n % 10 == 0 || y % 2 == 0)
                put(x, y);
    }
    for (int n = 0; MmToPx(n) < h; n += 5) {
        const int y = MmToPx(n);
        for (int x = 0; x < w; ++x)
            if (n % 10 == 0 || x % 2 == 0)
                put(x, y);
    }
}

void TcvSignalGraphPanel::BuildSignal()
{
    ++fSignalBuilds;
    // Cleared first so every return below leaves the layer counted as built.
    fSignalDirty = false;
    // Cached columns hold another source's samples, so a new source starts them empty.
    if (fColumnsSource != fParams.Source) {
        fColumns.clear();
        fColumnsSource = fParams.Source;
    }
    const int n = int(fParams.Channels.size());
    // One entry per row even without a source, so PaintAll iterates consistent rows that simply
    // draw nothing.
    fRuns.assign(std::size_t(n), {});
    fBeatMarks.clear();
    if (!fParams.Source)
        return;
    for (int row = 0; row < n; ++row)
        fRuns[std::size_t(row)] = TraceRuns(fParams.Channels[std::size_t(row)], Baseline(row));
    if (fParams.ShowBeatMarkers)
        BuildBeatMarkers();
}

std::vector<QPolygon> TcvSignalGraphPanel::TraceRuns(Ttc12Channel ch, int baseline)
{
    std::vector<QPolygon> runs;
    TEcgSignal* src = fParams.Source;
    const double pps = PixelsPerSampleNow();
    const std::int64_t count = ScreenSamples();
    if (count <= 0 || pps <= 0)
        return runs;
    // Nothing exists left of sample 0 (a live screen that starts before the signal).
    const std::int64_t skip = fParams.Start < 0 ? std::min(count, -fParams.Start) : 0;
    const std::int64_t from = fParams.Start + skip;
    const std::int64_t length = count - skip;
    if (length <= 0)
        return runs;
    // ECG channels and the respiration channel read different buffers; any other channel draws
    // nothing.
    const int index = SourceChannelIndex(ch);
    TTraceColumns::TFetch fetch;
    if (index >= 0)
        fetch = [src, index](std::int64_t a, std::int64_t len) { return src->GetEcgChannelBuf(index, a, len); };
    else if (ch == chResp)
        fetch = [src](std::int64_t a, std::int64_t len) { return src->GetRespChannelBuf(a, len); };
    else
        return runs;
    TTraceColumns& cols = fColumns[int(ch)];
    const double ppu = PixelsPerUnitOf(ch);
    // Columns binned at another horizontal or vertical scale are useless, so they restart at the
    // new one.
    if (!cols.Matches(pps, ppu))
        cols.Reset(pps, ppu);
    cols.Update(from, length, fetch);

    // Screen y grows downward, so by default positive values go up; Flip draws them downward.
    const int sign = fParams.Flip ? 1 : -1;
    // Column number of the panel's left edge; x below is c - origin.
    const std::int64_t origin = TTraceColumns::ScreenOrigin(fParams.Start, pps);
    const std::int64_t first = TTraceColumns::ColumnOf(from, pps);
    const std::int64_t last = std::min(TTraceColumns::ColumnOf(from + length - 1, pps), origin + width());
    // Samples that share a pixel column are drawn as one stroke from the column's lowest
    // to its highest point, starting at the end nearer the column's first sample so the
    // line from the previous column arrives where the signal did.
    QPolygon run;
    TTraceColumns::TColumn prev;
    for (std::int64_t c = first; c <= last; ++c) {
        const TTraceColumns::TColumn col = cols.At(c);
        // A column without data ends the current polyline, leaving a visible gap.
        if (!col.HasData) {
            if (!run.isEmpty())
                runs.push_back(std::exchange(run, {}));
            prev = col;
            continue;
        }
        if (!run.isEmpty() && !TTraceColumns::Joined(prev, col))
            runs.push_back(std::exchange(run, {}));
        const int x = int(c - origin);
        const int y1 = baseline + sign * col.Min, y2 = baseline + sign * col.Max;
        const int minY = std::min(y1, y2), maxY = std::max(y1, y2);
        const int firstY = baseline + sign * col.First;
        auto add = [&](QPoint pt) {
            // Skips repeated points, so a flat column adds one point and a run may hold a single
            // point, which PaintAll draws with drawPoint.
            if (run.isEmpty() || run.last() != pt)
                run.append(pt);
        };
        // Baseline 100, sign -1, Min -5, Max 20, First 18 give minY 80, maxY 105 and firstY 82; 2
        // <= 23, so the stroke starts at 80.
        if (firstY - minY <= maxY - firstY) {
            add({x, minY});
            add({x, maxY});
        } else {
            add({x, maxY});
            add({x, minY});
        }
        prev = col;
    }
    if (!run.isEmpty())
        runs.push_back(std::move(run));
    return runs;
}

void TcvSignalGraphPanel::BuildBeatMarkers()
{
    TEcgSignal* src = fParams.Source;
    const double rate = EffectiveRate(src);
    const double pps = PixelsPerSampleNow();
    const std::int64_t count = ScreenSamples();
    // Screen range in ms: at 500 Hz, Start 1000 gives 2000 ms.
    const std::int64_t startMs = RoundEven(double(fParams.Start) * 1000.0 / rate);
    const std::int64_t endMs = RoundEven(double(fParams.Start + count) * 1000.0 / rate);
    // A few seconds before the screen find the beat the first interval is measured from.
    const std::int64_t readFrom = std::max<std::int64_t>(0, startMs - 3000);
    if (endMs < readFrom)
        return;
    const std::vector<TBeat> beats = src->GetBeatChannelBuf(readFrom, endMs - readFrom);
    const QFontMetrics fm(SizedFont(font(), 8));
    const std::int64_t origin = TTraceColumns::ScreenOrigin(fParams.Start, pps);
    bool havePrev = false;
    int prevX = 0;
    std::int32_t prevTime = 0;
    for (const TBeat& b : beats) {
        // Beats with Hr 0 get no mark and are never the previous beat for an interval.
        if (b.Hr == 0)
            continue;
        // The same column as the trace's sample at the beat.
        const auto sample = std::int64_t(std::floor(double(b.Time) * rate / 1000.0));
        const int x = int(TTraceColumns::ColumnOf(sample, pps) - origin);
        TBeatMark mark{x, QString(), QRect()};
        // Only beats on screen get an interval; their previous beat may lie in the 3-second
        // lead-in.
        if (havePrev && b.Time >= startMs) {
            const QString t = QString::number(b.Time - prevTime);
            const int tw = fm.horizontalAdvance(t);
            const int cx = (prevX + x) / 2;
            // A text cut by the panel's edge would read as another number.
            if (1.2 * tw < x - prevX && cx - tw / 2 >= 0 && cx + tw / 2 < width()) {
                mark.Interval = t;
                // The box is twice the text width around the midpoint, vertically centred near y
                // 12, for AlignCenter drawing.
                mark.TextBox = QRect(cx - tw, 12 - fm.height() / 2, 2 * tw, fm.height());
            }
        }
        // Lead-in beats serve only as previous beats and get no mark.
        if (b.Time >= startMs && b.Time <= endMs)
            fBeatMarks.push_back(mark);
        havePrev = true;
        prevX = x;
        prevTime = b.Time;
    }
}

void TcvSignalGraphPanel::PaintAll(QPainter& p)
{
    EnsureLayers();
    p.drawImage(0, 0, fPaper);
    const int n = int(fParams.Channels.size());
    // Keeps the one-pixel traces and lines on exact pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (fParams.ShowIsoline) {
        p.setPen(QPen(kIsoline, 1));
        for (int row = 0; row < n; ++row)
            p.drawLine(0, Baseline(row), width() - 1, Baseline(row));
    }
    p.setPen(QPen(kTrace, 1));
    for (const auto& rowRuns : fRuns)
        for (const QPolygon& run : rowRuns) {
            if (run.size() == 1)
                p.drawPoint(run[0]);
            else
                p.drawPolyline(run);
        }
    const QFont labelFont = SizedFont(font(), 9, true);
    const QFontMetrics lfm(labelFont);
    p.setFont(labelFont);
    for (int row = 0; row < n; ++row) {
        const Ttc12Channel ch = fParams.Channels[std::size_t(row)];
        const int base = Baseline(row);
        QString label = ChannelName(ch, n);
        if (fParams.ShowGains)
            label += QStringLiteral(" ×") + QString::number(fParams.Gains[std::size_t(GainIndex(ch))], 'g', 3);
        // On a light backing, so a trace passing under the label does not hide it.
        p.fillRect(QRect(1, base - 3 - lfm.ascent(), lfm.horizontalAdvance(label) + 4, lfm.ascent() + 1),
                   QColor(0xFF, 0xFC, 0xEE, 200));
        p.setPen(kLabel);
        p.drawText(QPoint(3, base - 3), label);
    }
    if (fParams.Source) {
        p.setFont(SizedFont(font(), 8));
        for (const TBeatMark& m : fBeatMarks) {
            // A 4×4 square near the top edge, centred on the beat's column.
            p.fillRect(m.X - 2, 10, 4, 4, kBeat);
            if (!m.Interval.isEmpty()) {
                p.setPen(Qt::black);
                p.drawText(m.TextBox, Qt::AlignCenter, m.Interval);
            }
        }
        DrawTimeScale(p);
    }
    DrawMeasures(p);
}

void TcvSignalGraphPanel::DrawTimeScale(QPainter& p)
{
    // Seconds of signal along the bottom edge; the band also drags the signal.
    const double rate = EffectiveRate(fParams.Source);
    const double pps = PixelsPerSampleNow();
    const double pxPerSec = pps * rate;
    // The negated test also rejects NaN; the tick loop below needs a positive step to reach the
    // right edge.
    if (!(pxPerSec > 0))
        return;
    const QFont f = SizedFont(font(), 7);
    const QFontMetrics fm(f);
    const int tw = fm.horizontalAdvance(QStringLiteral("00:00:00"));
    // With labels 48 px wide at 25 px per second, ceil(72 / 25) = 3 puts a label on every third
    // second.
    const std::int64_t labelEvery = std::max<std::int64_t>(1, std::int64_t(std::ceil(1.5 * tw / pxPerSec)));
    const std::int64_t rateI = std::max<std::int64_t>(1, RoundEven(rate));
    // Rounded up so the first tick is not left of the screen; the loop's max with 0 also keeps
    // ticks out of a live screen's time before sample 0.
    const std::int64_t firstSec = CeilDiv(fParams.Start, rateI);
    const int h = height();
    p.setFont(f);
    p.setPen(kScale);
    for (std::int64_t sec = std::max<std::int64_t>(0, firstSec);; ++sec) {
        const int x = int(TTraceColumns::ColumnOf(sec * rateI, pps) - TTraceColumns::ScreenOrigin(fParams.Start, pps));
        if (x >= width())
            break;
        const bool labelled = sec % labelEvery == 0;
        // Labelled seconds get a 6-pixel tick, others a 3-pixel one.
        p.drawLine(x, h - 1, x, h - (labelled ? 6 : 3));
        // Clear of the row labels at the left, and whole at the right edge.
        if (labelled && x - tw / 2 > 40 && x + tw / 2 < width()) {
            const QString t = TimeStrOfPosition(fParams.StartTime, rate, sec * rateI, 2);
            p.drawText(QRect(x - tw, h - 6 - fm.height(), 2 * tw, fm.height()), Qt::AlignHCenter | Qt::AlignBottom, t);
        }
    }
}

void TcvSignalGraphPanel::DrawMeasures(QPainter& p) const
{
    const QFont f = SizedFont(font(), 9, true);
    const QFontMetrics fm(f);
    p.setFont(f);
    for (const TMeasureObject& m : fMeasures) {
        p.setPen(QPen(kMeasure, 1));
        const QString t = MeasureText(m);
        // Time objects are horizontal bars at the start point's height, with text above; amplitude
        // objects are vertical bars at its x, with text to the right.
        if (m.Mode == mmTime) {
            const int y = m.From.y();
            p.drawLine(m.From.x(), y, m.To.x(), y);
            p.drawLine(m.From.x(), y - 4, m.From.x(), y + 4);
            p.drawLine(m.To.x(), y - 4, m.To.x(), y + 4);
            const int cx = (m.From.x() + m.To.x()) / 2;
            p.drawText(QRect(cx - 60, y - 4 - fm.height(), 120, fm.height()), Qt::AlignHCenter | Qt::AlignBottom, t);
        } else {
            const int x = m.From.x();
            p.drawLine(x, m.From.y(), x, m.To.y());
            p.drawLine(x - 4, m.From.y(), x + 4, m.From.y());
            p.drawLine(x - 4, m.To.y(), x + 4, m.To.y());
            const int cy = (m.From.y() + m.To.y()) / 2;
            p.drawText(QRect(x + 6, cy - fm.height() / 2, 120, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, t);
        }
    }
}

QImage TcvSignalGraphPanel::Render()
{
    // Same size floor as the paper, so a zero-size panel still renders.
    QImage out(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
    QPainter p(&out);
    PaintAll(p);
    return out;
}

void TcvSignalGraphPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintAll(p);
}

void TcvSignalGraphPanel::resizeEvent(QResizeEvent*)
{
    // The paper is compared with the new size on the next paint in EnsureLayers.
    fSignalDirty = true;
}

// ---------------------------------------------------------------- mouse

void TcvSignalGraphPanel::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (dy != 0)
        emit WheelSteps(dy > 0 ? std::max(1, dy / 120) : std::min(-1, dy / 120));
    // Always accepted, so the wheel never reaches a parent widget.
    e->accept();
}

void TcvSignalGraphPanel::mousePressEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    // Priority is signal drag, then gain labels, then measuring; a left press drags only in the
    // bottom band and only with a source, the middle button anywhere.
    if (e->button() == Qt::MiddleButton
        || (e->button() == Qt::LeftButton && pos.y() >= height() - cTimeScaleBand && fParams.Source)) {
        fDrag = dragSignal;
        fPressX = pos.x();
        emit DragStarted();
        return;
    }
    if (fParams.ShowGains && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)) {
        for (int row = 0; row < int(fParams.Channels.size()); ++row) {
            if (!LabelRect(row).contains(pos))
                continue;
            const Ttc12Channel ch = fParams.Channels[std::size_t(row)];
            const double g = fParams.Gains[std::size_t(GainIndex(ch))];
            // Left doubles, right halves, within 1/4 .. 4.
            const double next = std::clamp(e->button() == Qt::LeftButton ? g * 2 : g / 2, 0.25, 4.0);
            if (next != g)
                emit GainRequest(int(ch), next);
            return;
        }
    }
    // Mode 2 measures time, mode 3 amplitude; other modes create nothing.
    if (e->button() == Qt::LeftButton && (fMeasureMode == 2 || fMeasureMode == 3)) {
        // Starts with zero length; moves and the release set its end.
        fMeasures.push_back({fMeasureMode == 2 ? mmTime : mmAmp, pos, pos});
        fDrag = dragMeasure;
        update();
    }
}

void TcvSignalGraphPanel::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (fDrag == dragSignal) {
        // Reports the total offset since the press, not the step since the last move.
        emit DragMoved(pos.x() - fPressX);
    } else if (fDrag == dragMeasure && !fMeasures.empty()) {
        fMeasures.back().To = pos;
        update();
    }
}

void TcvSignalGraphPanel::mouseReleaseEvent(QMouseEvent* e)
{
    if (fDrag == dragSignal)
        emit DragFinished();
    else if (fDrag == dragMeasure && !fMeasures.empty())
        fMeasures.back().To = e->position().toPoint();
    // Any button release ends whichever drag is running.
    fDrag = dragNone;
    update();
}

}  // namespace kelvor
