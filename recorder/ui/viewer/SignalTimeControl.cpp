/*
 * Draws a fixed-height strip with a field showing the marker's wall-clock time and an overview of
 * the whole signal with tick labels, and turns presses and drags in the overview into marker
 * requests. The Set methods only store state and schedule a repaint, and painting rereads the
 * signal's length and rate each time. Positions map to pixels through the shared RulerX, and
 * PositionAtX inverts it, so both must keep the same 3-pixel inset and 12-pixel margin. The mouse
 * handlers never change fMarker: they emit MarkerRequest, and only SetMarker moves the marker.
 */
#include "recorder/ui/viewer/SignalTimeControl.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kelvor {

TcvSignalTimeControl::TcvSignalTimeControl(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(cHeight);
    // paintEvent covers every pixel with its image, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TcvSignalTimeControl::SetSource(TEcgSignal* source)
{
    fSource = source;
    update();
}

void TcvSignalTimeControl::SetStartTime(const QDateTime& start)
{
    fStart = start;
    update();
}

void TcvSignalTimeControl::SetMarker(std::int64_t position)
{
    // Skipping an unchanged position avoids repaints while a drag keeps requesting the same
    // sample.
    if (position == fMarker)
        return;
    fMarker = position;
    update();
}

std::int64_t TcvSignalTimeControl::Length() const
{
    // No source gives zero, and a negative length from the source counts as zero.
    return fSource ? std::max<std::int64_t>(0, fSource->EcgLength()) : 0;
}

QFont TcvSignalTimeControl::LabelFont() const
{
    QFont f = font();
    f.setPointSize(7);
    return f;
}

int TcvSignalTimeControl::XOfPosition(std::int64_t position) const
{
    // Example: at 500 Hz, a length of 300000 samples is 10 minutes, and an overview 612 px wide
    // gives (612-12)/10 = 60 px per minute. Position 150000 is 5 minutes, so RulerX gives 3+300 =
    // 303, and this returns 403.
    return cTimeFieldWidth + RulerX(position, Rate(), Length(), OverviewWidth());
}

std::int64_t TcvSignalTimeControl::PositionAtX(int x) const
{
    const double rate = Rate();
    double minutes = double(Length()) / (rate * 60.0);
    if (minutes <= 0)
        minutes = 1.0;
    // Must stay the same scale as RulerX; an overview 12 px wide or less gives no positive q, and
    // the result is position 0.
    const double q = (OverviewWidth() - 12) / minutes;
    if (!(q > 0))
        return 0;
    // Inverse of the example above: x 403 gives (403-100-3)/60 = 5 minutes, which is 5*60*500 =
    // 150000 samples.
    return RoundEven((x - cTimeFieldWidth - 3) / q * rate * 60.0);
}

QString TcvSignalTimeControl::TimeFieldText() const
{
    return TimeStrOfPosition(fStart, Rate(), fMarker, -3);
}

TRulerTicks TcvSignalTimeControl::Ticks() const
{
    const QFontMetrics fm(LabelFont());
    const std::int64_t lengthSec = std::int64_t(double(Length()) / Rate());
    return RulerTickPeriod(OverviewWidth(), lengthSec, fm.horizontalAdvance(QStringLiteral("00:00:00")),
                           fm.horizontalAdvance(QStringLiteral("00:00")));
}

std::vector<std::pair<std::int64_t, QString>> TcvSignalTimeControl::TickPositions() const
{
    std::vector<std::pair<std::int64_t, QString>> out;
    const TRulerTicks t = Ticks();
    if (t.PeriodSec <= 0)
        return out;
    const double rate = Rate();
    const std::int64_t startMs = fStart.isValid() ? fStart.time().msecsSinceStartOfDay() : 0;
    const std::int64_t periodMs = std::int64_t(t.PeriodSec) * 1000;
    const std::int64_t length = Length();
    // Ticks sit on wall-clock multiples of the period.
    for (std::int64_t wall = CeilDiv(startMs, periodMs) * periodMs;; wall += periodMs) {
        const std::int64_t pos = RoundEven(double(wall - startMs) * rate / 1000.0);
        // Stops past the signal's end, and also once the list holds more entries than the widget
        // has pixels, so a tiny period cannot run on.
        if (pos > length || out.size() > std::size_t(std::max(1, width())))
            break;
        out.emplace_back(pos, TimeStrOfPosition(fStart, rate, pos, t.WithSeconds ? 2 : 1));
    }
    return out;
}

void TcvSignalTimeControl::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    // Drawing into an RGB32 image of at least 1x1 lets the XOR raster operation below work and
    // gives a valid image even at zero size.
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Time field.
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(0, 0, cTimeFieldWidth - 1, h - 1);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, cTimeFieldWidth, h), Qt::AlignCenter, TimeFieldText());
    // Overview.
    const QRect ov(cTimeFieldWidth, 0, OverviewWidth(), h);
    p.fillRect(ov, QBrush(QColor(0xE0, 0xE0, 0xE0), Qt::BDiagPattern));
    if (fSource) {
        const QFont f = LabelFont();
        const QFontMetrics fm(f);
        p.setFont(f);
        for (const auto& [pos, text] : TickPositions()) {
            const int x = XOfPosition(pos);
            p.drawLine(x, 0, x, 3);
            const int tw = fm.horizontalAdvance(text);
            // The tick mark is always drawn, but its label only when it stays 5 px clear of both
            // overview edges.
            if (x - tw / 2 > ov.left() + 5 && x + tw / 2 < ov.right() - 5)
                p.drawText(QRect(x - tw, 3, 2 * tw, h - 3), Qt::AlignHCenter | Qt::AlignVCenter, text);
        }
        // The marker inverts what lies under it with yellow.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QColor(0xFF, 0xFF, 0x00));
        const int mx = XOfPosition(fMarker);
        if (mx >= ov.left() && mx < w)
            p.drawLine(mx, 0, mx, h - 1);
    }
    // The image painter must end before the image is copied to the widget.
    p.end();
    QPainter(this).drawImage(0, 0, img);
}

void TcvSignalTimeControl::mousePressEvent(QMouseEvent* e)
{
    // Presses in the time field, with other buttons or with no source start no drag.
    if (e->button() != Qt::LeftButton || !fSource || e->position().x() < cTimeFieldWidth)
        return;
    fDragging = true;
    // A press may request any position up to Length itself, while a drag stops at Length-1.
    emit MarkerRequest(std::clamp<std::int64_t>(PositionAtX(int(e->position().x())), 0, Length()));
}

void TcvSignalTimeControl::mouseMoveEvent(QMouseEvent* e)
{
    if (!fDragging)
        return;
    emit MarkerRequest(
        std::clamp<std::int64_t>(PositionAtX(int(e->position().x())), 0, std::max<std::int64_t>(0, Length() - 1)));
}

void TcvSignalTimeControl::mouseReleaseEvent(QMouseEvent*)
{
    // Releasing any button ends the drag.
    fDragging = false;
}

}  // namespace kelvor
