#pragma once
// Pieces the rhythm charts share: the scroll mapping of the rhythmogram, the colour
// rules (heart-rate bands, spectrum bands), the pixel polyline and the panning hook-up.
// The mapping and colour functions are pure so they are checked with exact numbers.
#include <QPolygon>
#include <QString>

#include <cstdint>

#include "analysis/presentation/chart/ChartPaint.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "engine/records/DynArr.h"

class QPainter;

namespace tessaryn::charts::rhythm {

// Scroll bar of the rhythmogram: thumb range and steps.
inline constexpr int kScrollMax = 32767;
inline constexpr int kScrollSmallStep = kScrollMax / 20;  // 1638
inline constexpr int kScrollLargeStep = kScrollMax / 10;  // 3276

// Thumb position 0..kScrollMax -> window start 0..(length - window), linearly;
// 0 when the window holds the whole length.
double scrollToWindowStart(int position, double length, double window);
// The inverse, rounded and kept inside the thumb range.
int windowStartToScroll(double start, double length, double window);

// Vertical range of the rhythmogram and the scatterogram, seconds.
inline constexpr double kIntervalAxisMin = 3.0 / 7.0;
inline constexpr double kIntervalAxisMax = 1.5;

// Background colour (0xBBGGRR) of the rhythmogram at an interval of `sec` seconds:
// red for a fast or slow pulse, yellow near the limits, green for 60..90 per minute.
std::uint32_t rhythmBandColour(double sec);
// The bands as drawn, from the bottom up: [lower, upper) in seconds and colour.
struct TRhythmBand {
    double lower, upper;
    std::uint32_t colour;
};
inline constexpr TRhythmBand kRhythmBands[] = {
    {-1e9, 0.6, 0xB0B5FF},
    {0.6, 2.0 / 3.0, 0xB0FFFF},
    {2.0 / 3.0, 1.0, 0xB0FFB5},
    {1.0, 1.2, 0xB0FFFF},
    {1.2, 1e9, 0xB0B5FF},
};

// Colour of spectrum bin i: black up to and including the first boundary, then blue
// (VLF), red (LF), green (HF) each up to and including its last bin, black beyond.
std::uint32_t spectrumLineColour(long long i, const std::int32_t (&bandEnds)[4]);

// Intervals in ms as pixels at x = beat number (from 1), y = seconds. A point that falls
// on the pixel of the last kept point is left out, so no zero-length segments are drawn.
QPolygon intervalPolyline(const strovel::TDynArrDbl& ms, const TPixelMap& xm, const TPixelMap& ym);

}  // namespace tessaryn::charts::rhythm
