#include "recorder/ui/viewer/HrView.h"

#include "recorder/locl/TConstList.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kelvor {

namespace {
const QColor kLine(0x00, 0x00, 0x97);
const QColor kGrid(0xFE, 0xD2, 0x92);
// A pause without beats longer than this breaks the heart-rate line.
constexpr std::int64_t kHrLineGapMs = 3000;

QString HhMm(std::int64_t msOfDay)
{
    const std::int64_t day = 86400000;
    const std::int64_t m = ((msOfDay % day) + day) % day / 60000;
    return QStringLiteral("%1:%2").arg(int(m / 60), 2, 10, QLatin1Char('0')).arg(int(m % 60), 2, 10, QLatin1Char('0'));
}
}  // namespace

THrView::THrView(const TConstList* texts, QWidget* parent) : QWidget(parent), fTexts(texts)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(20);
    connect(&fLoadTimer, &QTimer::timeout, this, &THrView::LoadChunk);
}

void THrView::SetSource(TEcgSignal* source)
{
    fSource = source;
    Reload();
}

void THrView::SetStartTime(const QDateTime& start)
{
    fStart = start;
    fStaticDirty = true;
    update();
}

void THrView::Reload()
{
    ++fReloads;
    fLoadTimer.stop();
    fBeats.clear();
    fLengthMs = 0;
    fLoadedMs = 0;
    if (fSource) {
        fLengthMs = fSource->ConvertTimeCountToMS(std::max<std::int64_t>(0, fSource->EcgLength()));
        LoadChunk();
        if (Loading())
            fLoadTimer.start(0);
    }
    fBinsFor = -1;
    fStaticDirty = true;
    update();
}

void THrView::LoadChunk()
{
    if (!Loading())
        return;
    // [from, to] inclusive, as the source reads beats; the next chunk starts after it.
    const std::int64_t from = fLoadedMs;
    const std::int64_t to = std::min(fLengthMs, from + cChunkMs - 1);
    const std::vector<TBeat> beats = fSource->GetBeatChannelBuf(from, to - from);
    fBeats.insert(fBeats.end(), beats.begin(), beats.end());
    fLoadedMs = to + 1;
    if (!Loading()) {
        fLoadTimer.stop();
        // Sources give them oldest first; a stray one out of order must not break the lookup.
        auto earlier = [](const TBeat& a, const TBeat& b) { return a.Time < b.Time; };
        if (!std::is_sorted(fBeats.begin(), fBeats.end(), earlier))
            std::stable_sort(fBeats.begin(), fBeats.end(), earlier);
    }
    fBinsFor = -1;
    fStaticDirty = true;
    update();
}

void THrView::FinishLoading()
{
    while (Loading())
        LoadChunk();
}

void THrView::SetPositionMs(std::int64_t ms)
{
    if (ms == fPositionMs)
        return;
    // A live screen moves the position every frame, mostly by less than a pixel of
    // the strip: repaint only when the marker or the caption would change.
    const int before = MarkerPixel();
    const QString caption = Caption();
    fPositionMs = ms;
    if (MarkerPixel() != before || Caption() != caption)
        update();
}

int THrView::MarkerPixel() const
{
    const QRect plot = PlotRect();
    const double pxPerMs = double(plot.width()) / double(SpanMs());
    return plot.left() + int(RoundEven(double(fPositionMs) * pxPerMs));
}

double THrView::PxPerMm() const
{
    const int dpi = physicalDpiX();
    return (dpi > 0 ? dpi : 96) / 25.4;
}

QFont THrView::LabelFont() const
{
    QFont f = font();
    f.setPointSize(7);
    return f;
}

QRect THrView::PlotRect() const
{
    const double mm = PxPerMm();
    const int left = int(RoundEven(10 * mm)), right = int(RoundEven(1 * mm));
    const int top = int(RoundEven(1 * mm)), bottom = int(RoundEven(5 * mm));
    return QRect(QPoint(left, top), QPoint(width() - 1 - right, height() - 1 - bottom));
}

std::int64_t THrView::BinMs() const
{
    return HrBinMs(SpanMs(), std::max(1, PlotRect().width()));
}

void THrView::Rebin()
{
    const std::int64_t b = BinMs();
    if (b == fBinsFor && fBinsWidth == PlotRect().width())
        return;
    fBinsFor = b;
    fBinsWidth = PlotRect().width();
    fBins = HrBins(fBeats, b, SpanMs());
    fAxisMax = HrAxisMax(fBins, b > 2000);
}

const std::vector<THrBin>& THrView::Bins()
{
    Rebin();
    return fBins;
}

int THrView::AxisMax()
{
    Rebin();
    return fAxisMax;
}

int THrView::TickMinutes() const
{
    return HrTickMinutes(PlotRect().width(), QFontMetrics(LabelFont()).horizontalAdvance(QStringLiteral("00:00")),
                         SpanMs() / 60000);
}

int THrView::ValueStep()
{
    return HrValueStep(AxisMax(), PlotRect().height(), QFontMetrics(LabelFont()).height());
}

QString THrView::Caption() const
{
    QString s = fTexts->GetItems(63);
    const auto it = std::lower_bound(fBeats.begin(), fBeats.end(), fPositionMs,
                                     [](const TBeat& b, std::int64_t ms) { return b.Time < ms; });
    if (it != fBeats.end() && it->Hr != 0)
        s += QLatin1Char(' ') + QString::number(it->Hr);
    return s;
}

void THrView::resizeEvent(QResizeEvent*)
{
    fBinsFor = -1;
    fStaticDirty = true;
}

// The plot changes with the beats, the size and the start time; the position moves with
// every live frame. The plot is kept as an image, so a moving position redraws only the
// line and the caption.
void THrView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect plot = PlotRect();
    if (plot.width() < 2 || plot.height() < 2) {
        p.fillRect(rect(), Qt::white);
        return;
    }
    if (fStaticDirty || fStatic.size() != size()) {
        fStatic = QImage(size(), QImage::Format_RGB32);
        QPainter sp(&fStatic);
        PaintPlot(sp);
        fStaticDirty = false;
    }
    p.drawImage(0, 0, fStatic);

    const QFont f = LabelFont();
    const QFontMetrics fm(f);
    QFont bold = f;
    bold.setBold(true);
    const QString caption = Caption();
    const int capW = QFontMetrics(bold).horizontalAdvance(caption);
    const int bottom = plot.bottom();
    const int textTop = bottom + 2;
    const int px = MarkerPixel();
    if (px >= plot.left() && px <= plot.right()) {
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(px, plot.top(), px, bottom);
    }
    p.setFont(bold);
    p.setPen(Qt::black);
    p.drawText(QRect(plot.left(), textTop, capW + 2, fm.height() + 2), Qt::AlignLeft, caption);
}

void THrView::PaintPlot(QPainter& p)
{
    p.fillRect(rect(), Qt::white);
    const QRect plot = PlotRect();
    Rebin();
    const QFont f = LabelFont();
    const QFontMetrics fm(f);
    p.setFont(f);
    const std::int64_t span = SpanMs();
    const double pxPerMs = double(plot.width()) / double(span);
    const int bottom = plot.bottom();
    QPen dotted(kGrid, 1, Qt::DotLine);

    // Caption under the plot's left end, and the hour sign at the right end.
    QFont bold = f;
    bold.setBold(true);
    // Room for the caption with the longest heart rate it shows.
    const int capW = QFontMetrics(bold).horizontalAdvance(fTexts->GetItems(63) + QStringLiteral(" 000"));
    const QString hourSign = fTexts->GetItems(76);
    const int hourW = fm.horizontalAdvance(hourSign);
    const int textTop = bottom + 2;

    // Time axis.
    const int c = TickMinutes();
    if (c > 0) {
        const std::int64_t startMs = fStart.isValid() ? fStart.time().msecsSinceStartOfDay() : 0;
        const std::int64_t periodMs = std::int64_t(c) * 60000;
        for (std::int64_t wall = CeilDiv(startMs, periodMs) * periodMs; wall - startMs <= span; wall += periodMs) {
            const int x = plot.left() + int(RoundEven(double(wall - startMs) * pxPerMs));
            p.setPen(dotted);
            p.drawLine(x, plot.top(), x, bottom);
            const QString t = HhMm(wall);
            const int tw = fm.horizontalAdvance(t);
            const int l = x - tw / 2, r = l + tw;
            // Labels stay inside the plot and clear of the caption and the hour sign.
            if (l < plot.left() || r > plot.right() || l < plot.left() + capW + 4 || r > plot.right() - hourW - 4)
                continue;
            p.setPen(Qt::black);
            p.drawText(QRect(l, textTop, tw, fm.height()), Qt::AlignCenter, t);
        }
    }
    p.setPen(Qt::black);
    p.drawText(QRect(plot.right() - hourW, textTop, hourW, fm.height()), Qt::AlignRight, hourSign);

    // Value axis.
    const int axisMax = fAxisMax;
    const double pxPerUnit = axisMax > 0 ? double(plot.height()) / axisMax : 0.0;
    const QString unit = fTexts->GetItems(61);
    const QRect unitRect(2, 0, fm.horizontalAdvance(unit) + 2, fm.height());
    if (const int step = ValueStep(); step > 0) {
        for (int v = step; v <= axisMax; v += step) {
            const int y = bottom - int(RoundEven(v * pxPerUnit));
            p.setPen(dotted);
            p.drawLine(plot.left(), y, plot.right(), y);
            // A value would be unreadable under the unit's caption.
            const QRect r(0, y - fm.height() / 2, plot.left() - 3, fm.height());
            if (r.intersects(unitRect))
                continue;
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        }
    }
    p.setPen(Qt::black);
    p.drawText(unitRect, Qt::AlignLeft | Qt::AlignTop, unit);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    // Means, and minima and maxima of wide bins, broken where a bin has no value.
    if (axisMax > 0) {
        p.setPen(QPen(kLine, 1));
        const std::int64_t b = fBinsFor;
        // Bins narrower than an R-R interval are empty between consecutive beats; that is
        // no missing data. The line breaks where no beat came for longer than
        // kHrLineGapMs (and at every empty bin once bins are that wide).
        const std::int64_t maxStep = std::max<std::int64_t>(1, kHrLineGapMs / std::max<std::int64_t>(b, 1));
        auto line = [&](auto value) {
            QPolygon run;
            std::size_t lastValued = 0;
            for (std::size_t i = 0; i < fBins.size(); ++i) {
                const auto v = value(fBins[i]);
                if (!v)
                    continue;
                if (!run.isEmpty() && std::int64_t(i - lastValued) > maxStep) {
                    if (run.size() == 1) p.drawPoint(run[0]);
                    else p.drawPolyline(run);
                    run.clear();
                }
                lastValued = i;
                const int x = plot.left() + int(RoundEven(double(std::int64_t(i) * b) * pxPerMs));
                const int y = bottom - int(RoundEven(*v * pxPerUnit));
                run.append(QPoint(x, std::clamp(y, plot.top(), bottom)));
            }
            if (run.size() == 1) p.drawPoint(run[0]);
            else if (run.size() > 1) p.drawPolyline(run);
        };
        line([](const THrBin& bin) { return bin.Mean(); });
        if (b > 2000) {
            line([](const THrBin& bin) { return bin.Count ? std::optional<int>(bin.Min) : std::nullopt; });
            line([](const THrBin& bin) { return bin.Count ? std::optional<int>(bin.Max) : std::nullopt; });
        }
    }
}

void THrView::ClickAt(int x)
{
    const QRect plot = PlotRect();
    if (plot.width() <= 0)
        return;
    const double pxPerMs = double(plot.width()) / double(SpanMs());
    const std::int64_t ms = std::clamp<std::int64_t>(RoundEven((x - plot.left()) / pxPerMs), 0, fLengthMs);
    emit PositionRequest(ms);
}

void THrView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !fSource)
        return;
    fDragging = true;
    ClickAt(int(e->position().x()));
}

void THrView::mouseMoveEvent(QMouseEvent* e)
{
    if (fDragging)
        ClickAt(int(e->position().x()));
}

void THrView::mouseReleaseEvent(QMouseEvent*)
{
    fDragging = false;
}

}  // namespace kelvor
