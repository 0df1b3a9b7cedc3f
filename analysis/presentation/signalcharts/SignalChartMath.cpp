/*
 * Holds the arithmetic of the signal charts, free of painters: which samples a view needs and how
 * densely to draw them, trace colours by cycle status, cycle lookup by sample, the spacing of
 * borders, isolines cut at cycle borders, the place of the calibration mark and the label texts.
 * The cycle functions expect cycles sorted by Start and use either binary search or a walk that
 * only moves forward. TCycleWalker therefore needs its samples in increasing order.
 */
#include "analysis/presentation/signalcharts/SignalChartMath.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace tessaryn::charts {

TSampleRange visibleSampleRange(double minSec, double maxSec, double samplePeriod, int count) {
    TSampleRange r;
    // The range comes back empty for no samples, a period that is not positive or is NaN, or a
    // view edge that is not finite.
    if (count <= 0 || !(samplePeriod > 0.0) || !std::isfinite(minSec) || !std::isfinite(maxSec)) return r;
    // Clamp in double first: a far view must not overflow the sample index.
    const double hi = count - 1;
    const double first = std::clamp(std::floor(minSec / samplePeriod) - 1.0, 0.0, hi);
    const double last = std::clamp(std::trunc(maxSec / samplePeriod) + 2.0, 0.0, hi);
    // This check uses the values before clamping; clamping alone would turn a view wholly before
    // or after the signal into a one-sample range at its edge.
    if (maxSec / samplePeriod + 2.0 < 0.0 || minSec / samplePeriod - 1.0 > hi) return r;  // view beside the signal
    r.first = static_cast<int>(first);
    r.last = static_cast<int>(last);
    return r;
}

int decimationStep(int visibleCount) {
    // The thresholds are strict, so exactly 600,000 visible samples still draw every sample.
    if (visibleCount > 6'000'000) return 100;
    if (visibleCount > 600'000) return 10;
    return 1;
}

std::uint32_t bgrOf(TTraceColour colour) {
    switch (colour) {
    case TTraceColour::Silver: return 0xC0C0C0;
    case TTraceColour::Red: return 0x0000FF;
    case TTraceColour::Blue: return 0xFF0000;
    case TTraceColour::Black: break;
    }
    // Black, and any value outside the enum, falls through to black.
    return 0x000000;
}

TTraceColour statusColour(std::uint8_t status) {
    switch (status) {
    case strovel::csReference: return TTraceColour::Red;
    case strovel::csDiscarded: return TTraceColour::Silver;
    default: return TTraceColour::Black;
    }
}

TTraceColour processedColour(bool inTransient, int cycle, std::uint8_t cycleStatus, int selectedCycle) {
    if (inTransient) return TTraceColour::Silver;
    // This comes before the selection test, so a selectedCycle of -1 cannot turn samples outside
    // every cycle blue.
    if (cycle < 0) return TTraceColour::Black;
    if (cycle == selectedCycle) return TTraceColour::Blue;
    return statusColour(cycleStatus);
}

int lastCycleStartingBy(const strovel::TCycle* cycles, int count, int sample) {
    if (cycles == nullptr || count <= 0) return -1;
    const strovel::TCycle* end = cycles + count;
    // upper_bound finds the first cycle that starts after the sample, and the answer is the one
    // before it. For example, starts of 100, 300 and 500 give index 1 for sample 300 and -1 for
    // sample 50.
    const auto it = std::upper_bound(cycles, end, sample,
                                     [](int s, const strovel::TCycle& c) { return s < c.Start; });
    return static_cast<int>(it - cycles) - 1;
}

TCycleWalker::TCycleWalker(const strovel::TCycle* cycles, int count, int firstSample)
    : cycles_(cycles), count_(cycles ? std::max(0, count) : 0), c_(lastCycleStartingBy(cycles, count, firstSample)) {}

int TCycleWalker::cycleOf(int sample) {
    while (c_ + 1 < count_ && cycles_[c_ + 1].Start <= sample) ++c_;
    // Before the first cycle, or in the newest one (no end yet).
    if (c_ < 0 || c_ + 1 >= count_) return -1;
    return c_;
}

std::vector<int> placeBorders(const std::vector<int>& startPixels, int minGapPx) {
    // Gaps are measured from the last drawn border, not from the last border: starts at 0, 10 and
    // 20 with a gap of 14 draw the borders at 0 and 20.
    std::vector<int> drawn;
    for (std::size_t i = 0; i < startPixels.size(); ++i)
        if (drawn.empty() || startPixels[i] - startPixels[static_cast<std::size_t>(drawn.back())] > minGapPx)
            drawn.push_back(static_cast<int>(i));
    return drawn;
}

std::optional<std::pair<int, int>> isolineSegment(int rFrom, int rTo, const strovel::TCycle* cycles, int count) {
    if (rTo <= rFrom) return std::nullopt;
    // right < 1 means rTo lies before every cycle or in the first one, so no earlier cycle can
    // border it.
    const int right = lastCycleStartingBy(cycles, count, rTo);  // the cycle of the second beat
    // When the second beat's cycle starts at or before the first beat, both beats lie in one
    // cycle.
    if (right < 1 || cycles[right].Start <= rFrom) return std::pair{rFrom, rTo};  // no border between them
    const int border = cycles[right].Start;
    auto accepted = [&](int c) {
        const std::uint8_t s = cycles[c].CycleStatus;
        return s == strovel::csReference || s == strovel::csAccepted;
    };
    // For example, with rFrom 100, rTo 400 and the border at 250, a discarded left cycle and an
    // accepted right one give [250, 400]; if both are discarded, a and b are both 250 and nothing
    // is returned.
    int a = accepted(right - 1) ? rFrom : border;
    int b = accepted(right) ? rTo : border;
    if (b <= a) return std::nullopt;
    return std::pair{a, b};
}

// For example, a plot left edge of 60 gives round(30 - 8) = 22.
int calibrationX(int plotLeft) { return static_cast<int>(std::nearbyint(plotLeft / 2.0 - 8.0)); }

double calibrationBaseMv(double axisMin, double axisMax, bool gain40) {
    const double middle = (axisMin + axisMax) / 2.0;
    // For example, an axis from -2 to 2 mV gives a base of 0, or -0.5 at 40 mm/mV, so the 1 mV
    // mark spans -0.5 to 0.5.
    return gain40 ? middle - 0.5 : middle;
}

QString secondsLabel(double seconds) {
    const bool negative = seconds < 0.0;
    // Rounding to thousandths comes before the split, so 1.9996 becomes 2 with no fraction; the
    // sign is left off when the rounded value is zero, so -0.0004 reads 0.
    const long long thousandths = std::llround(std::abs(seconds) * 1000.0);
    QString whole = QString::number(thousandths / 1000);
    // Separators are inserted from the right every three digits: 1234567 becomes 1 234 567 with
    // no-break spaces.
    for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QChar(0x00A0));
    QString text = (negative && thousandths != 0 ? QStringLiteral("-") : QString()) + whole;
    int frac = static_cast<int>(thousandths % 1000);
    if (frac != 0) {
        // The fraction is padded to three digits and its trailing zeros are then removed: 0.05
        // gives 50, then "050", then ",05".
        QString digits = QString::number(frac).rightJustified(3, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
        text += QLatin1Char(',') + digits;
    }
    return text;
}

QString clockLabel(TDateTime value, bool english) {
    if (!std::isfinite(value)) return {};
    // The value counts days from this epoch, with the fraction as the time of day, rounded to the
    // millisecond.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    const QDateTime t = epoch.addMSecs(std::llround(value * 86400000.0));
    const QLocale locale(english ? QLocale::English : QLocale::Russian);
    QString month = locale.monthName(t.date().month(), QLocale::ShortFormat);
    // Dots in the locale's short month name are dropped.
    month.remove(QLatin1Char('.'));
    return t.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char('\n') + t.toString(QStringLiteral("dd")) + month +
           t.toString(QStringLiteral("yy"));
}

QString threeDigits(double value, bool english) {
    // The 'g' format may switch to exponent form; for example, 12345 gives 1.23e+04.
    QString s = QString::number(value, 'g', 3);
    if (!english) s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

}  // namespace tessaryn::charts
