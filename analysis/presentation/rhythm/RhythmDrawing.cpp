/*
 * Pure scroll mappings and colour lookups for the rhythm charts, and the polyline of intervals
 * built from millisecond values.
 */
#include "analysis/presentation/rhythm/RhythmDrawing.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessaryn::charts::rhythm {

// With length 300 and window 60 the room is 240, so position 16384 gives a start of about 120.0. A
// window as long as the length, or a NaN room, gives 0.
double scrollToWindowStart(int position, double length, double window) {
    const double room = length - window;
    if (!(room > 0.0)) return 0.0;
    const int p = std::clamp(position, 0, kScrollMax);
    return double(p) / kScrollMax * room;
}

int windowStartToScroll(double start, double length, double window) {
    const double room = length - window;
    if (!(room > 0.0)) return 0;
    // Start 120 in a room of 240 gives 16383.5, which rounds to 16384.
    const double p = std::round(start / room * kScrollMax);
    return int(std::clamp(p, 0.0, double(kScrollMax)));
}

std::uint32_t rhythmBandColour(double sec) {
    // The first band whose upper bound exceeds sec wins, so 0.8 s takes the third band. A NaN
    // fails every test and gets the last band's colour.
    for (const TRhythmBand& b : kRhythmBands)
        if (sec < b.upper) return b.colour;
    return kRhythmBands[std::size(kRhythmBands) - 1].colour;
}

std::uint32_t spectrumLineColour(long long i, const std::int32_t (&bandEnds)[4]) {
    static constexpr std::uint32_t colours[] = {0x000000, 0xFF0000, 0x0000FF, 0x008000};
    for (int k = 0; k < 4; ++k)
        if (i <= bandEnds[k]) return colours[k];
    return 0x000000;
}

QPolygon intervalPolyline(const strovel::TDynArrDbl& ms, const TPixelMap& xm, const TPixelMap& ym) {
    QPolygon out;
    // The reservation is capped at 2^20 points; longer inputs still append every point.
    out.reserve(int(std::min<std::size_t>(ms.size(), 1u << 20)));
    for (std::size_t i = 0; i < ms.size(); ++i) {
        // 850 ms is plotted at y = 0.85.
        const QPoint pt(xm(double(i + 1)), ym(ms[i] / 1000.0));
        if (!out.isEmpty() && out.last() == pt) continue;
        out.append(pt);
    }
    return out;
}

}  // namespace tessaryn::charts::rhythm
