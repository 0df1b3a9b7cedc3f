/*
 * Stateless helpers for the signal viewer: rounding and integer division, the doubling step scale
 * behind gain, speed and measuring, pixel scales, paging of channels by view mode, wall-clock time
 * labels, the time ruler's tick spacing, and the heart-rate strip's bins and axes. The widgets
 * call them with their current sizes and the signal's rate. Most of them meet zero, negative or
 * non-finite input by returning 0, 1 or an empty result.
 */
#include "recorder/ui/viewer/SignalViewModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvor {

std::int64_t RoundEven(double x)
{
    // NaN and infinities give 0; the clamp keeps the cast inside the int64 range.
    if (!std::isfinite(x))
        return 0;
    x = std::clamp(x, -9.0e18, 9.0e18);
    // In the default rounding mode, halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int64_t>(std::nearbyint(x));
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b)
{
    if (b <= 0)
        return 0;
    // Ceiling division for positive b: 7/2 gives 4, and -7/2 gives -3, the ceiling of -3.5. A b
    // that is not positive gives 0.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

std::int64_t RoundUpTo(std::int64_t a, std::int64_t m)
{
    // Rounds up to a multiple of m, e.g. 7 and 5 give 10; an m that is not positive leaves a
    // unchanged.
    return m <= 0 ? a : CeilDiv(a, m) * m;
}

// Doubles with each step, with k clamped first: step 1 gives 1, step 2 gives 2, step 0 gives 0.5.
double StepFactor(int k) { return std::ldexp(1.0, std::clamp(k, cMinStep, cMaxStep) - 1); }
// Milliseconds covered by 25 mm: 1000 at 25 mm/s (step 1), 500 at step 2.
int LineTimeLengthOfSpeedStep(int k) { return int(RoundEven(1000.0 / StepFactor(k))); }
double SpeedMmPerSec(int k) { return 25.0 * StepFactor(k); }
double GainMmPerMv(int k) { return 10.0 * StepFactor(k); }
double TimeMeasureMsPerPixel(int k) { return 11.2 / StepFactor(k); }
double AmpMeasureUvPerPixel(int k) { return 28.0 / StepFactor(k); }

QString StepNumberText(double value)
{
    return QString::number(value, 'g', 6);
}

double EffectiveRate(const TEcgSignal* source)
{
    const double r = source ? source->EcgMeasFreq() : 0.0;
    return std::isfinite(r) && r > 0 ? r : 1.0;
}

std::int64_t SamplesPerScreen(int widthPx, double rate, int lineTimeLengthMs)
{
    if (widthPx <= 0 || rate <= 0 || lineTimeLengthMs <= 0)
        return 0;
    // Width in mm over 25 mm, times the ms per 25 mm, gives the time shown; times rate/1000 gives
    // samples. For 100 mm at 1000 ms and 500 Hz: 4000 ms, so 2000 samples.
    return RoundEven(widthPx * rate * cMmPerPixel * lineTimeLengthMs / 25.0 / 1000.0);
}

double PixelsPerSample(double rate, int lineTimeLengthMs)
{
    const double samplesPer25Mm = rate * lineTimeLengthMs / 1000.0;
    // Pixels in 25 mm divided by samples in 25 mm; 0 when the rate or line time is not positive.
    return samplesPer25Mm > 0 ? (25.0 / cMmPerPixel) / samplesPer25Mm : 0.0;
}

double PixelsPerUnit(int gainStep, double oneMillivoltValue)
{
    if (!std::isfinite(oneMillivoltValue) || oneMillivoltValue <= 0)
        return 0.0;
    // 10 mm per millivolt at step 1, scaled by the step and divided by the raw value of one
    // millivolt, gives pixels per raw unit.
    return (10.0 / cMmPerPixel) * StepFactor(gainStep) / oneMillivoltValue;
}

// ---------------------------------------------------------------- pages

static bool ModeAllowed(TEcgViewMode mode, int channels)
{
    switch (mode) {
    case evmAll: return channels >= 7;
    case evmSix: return channels >= 4;
    case evmThree: return channels >= 2;
    default: return true;
    }
}

TEcgViewMode EffectiveViewMode(TEcgViewMode asked, int channels)
{
    // The asked mode is clamped into range, then lowered until the channels fill it: evmAll with 5
    // channels gives evmSix, and 1 channel gives evmOne.
    for (int m = std::clamp(int(asked), int(evmOne), int(evmAll)); m > evmOne; --m)
        if (ModeAllowed(TEcgViewMode(m), channels))
            return TEcgViewMode(m);
    return evmOne;
}

bool ViewModeOffered(TEcgViewMode mode, int channels)
{
    // Same thresholds as ModeAllowed, but with no channels even evmOne is not offered.
    switch (mode) {
    case evmAll: return channels > 6;
    case evmSix: return channels > 3;
    case evmThree: return channels > 1;
    default: return channels > 0;
    }
}

int ChannelsPerPage(TEcgViewMode mode, int channels)
{
    switch (mode) {
    case evmOne: return 1;
    case evmThree: return 3;
    // Seven channels fit on one page in six mode.
    case evmSix: return channels == 7 ? 7 : 6;
    default: return std::max(0, channels);
    }
}

int PageCount(TEcgViewMode mode, int channels)
{
    const int n = ChannelsPerPage(mode, channels);
    // Only evmAll with no channels gets here; one page is still reported. Otherwise 12 channels in
    // evmThree give 4 pages.
    if (n <= 0)
        return 1;
    return std::max<int>(1, int(CeilDiv(std::max(0, channels), n)));
}

std::vector<Ttc12Channel> PageChannels(TEcgViewMode mode, int page, int channels, TEcgLeadSystem leads, bool resp)
{
    std::vector<Ttc12Channel> out;
    const bool monopolar = leads == esMonopolar;
    // The viewer has names for 12 monopolar leads and 5 bipolar channels.
    const int c = std::clamp(channels, 0, monopolar ? 12 : 5);
    const int n = ChannelsPerPage(mode, c);
    // A page past the end gives no lead channels, though respiration is still appended.
    const int first = std::max(0, page) * n;
    const int end = std::min(c, first + n);
    for (int i = first; i < end; ++i)
        out.push_back(Ttc12Channel((monopolar ? chI : ch1) + i));
    if (resp)
        out.push_back(chResp);
    return out;
}

QString ChannelName(Ttc12Channel ch, int shownChannels)
{
    static const char* const kNames[] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                         "V4", "V5", "V6",  "1",   "2",   "3",   "4",  "5",  "R",
                                         "L",  "C1", "C2",  "C3",  "C4",  "C5",  "C6", "Resp", "SpO2"};
    if (ch == chV1 && shownChannels == 7)
        return QStringLiteral("Vx");
    const int i = int(ch);
    // Channels outside the table get an empty name.
    return i >= 0 && i < int(std::size(kNames)) ? QString::fromLatin1(kNames[i]) : QString();
}

int SourceChannelIndex(Ttc12Channel ch)
{
    if (ch >= chI && ch <= chV6)
        return int(ch) - chI;
    if (ch >= ch1 && ch <= ch5)
        return int(ch) - ch1;
    return -1;
}

int GainIndex(Ttc12Channel ch)
{
    const int s = SourceChannelIndex(ch);
    if (s >= 0)
        return s;
    // Channels with no source index: respiration takes gain slot 12, any other channel slot 13.
    return ch == chResp ? 12 : 13;
}

// ---------------------------------------------------------------- time texts

QString TimeStrOfPosition(const QDateTime& start, double rate, std::int64_t position, int level)
{
    if (!(rate > 0))
        rate = 1.0;
    // An invalid start counts positions from midnight.
    const std::int64_t startUs = start.isValid() ? std::int64_t(start.time().msecsSinceStartOfDay()) * 1000 : 0;
    // Microseconds keep 0.6 s exact for the ordinary rates.
    const std::int64_t us = startUs + RoundEven(double(position) * 1.0e6 / rate);
    // Floor division, so negative times fall to the earlier second.
    std::int64_t sec = us >= 0 ? us / 1000000 : -CeilDiv(-us, 1000000);
    const std::int64_t fracUs = us - sec * 1000000;
    // More than 0.6 s past a second rounds it up: 05.7 shows as 06, while exactly 05.6 stays 05.
    if (fracUs > 600000)
        ++sec;
    const std::int64_t day = 86400;
    // Wraps into one day, including negative values: -1 s shows as 23:59:59.
    sec = ((sec % day) + day) % day;
    const int hh = int(sec / 3600), mm = int(sec / 60 % 60), ss = int(sec % 60);
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Level 0 gives hh, 1 hh:mm, -1 ss, -2 mm:ss, anything else hh:mm:ss.
    switch (level) {
    case 0: return two(hh);
    case 1: return two(hh) + ':' + two(mm);
    case -1: return two(ss);
    case -2: return two(mm) + ':' + two(ss);
    default: return two(hh) + ':' + two(mm) + ':' + two(ss);
    }
}

// ---------------------------------------------------------------- time ruler

TRulerTicks RulerTickPeriod(int overviewWidth, std::int64_t lengthSec, int longTextWidth, int shortTextWidth)
{
    TRulerTicks r;
    auto fit = [&](int w) -> std::int64_t {
        // Number of labels that fit, each with a gap of half its width, after the 12-px margin:
        // 612 px with a 40-px label gives 560/60, truncated to 9.
        return w > 0 ? std::int64_t(std::trunc((overviewWidth - 12 - w) / (1.5 * w))) : 0;
    };
    std::int64_t n = fit(longTextWidth);
    if (n < 1)
        return r;
    std::int64_t t = CeilDiv(std::max<std::int64_t>(0, lengthSec), n);
    if (t < 2) {
        r.PeriodSec = 1;
        return r;
    }
    if (t < 31) {
        // Short periods round up to a multiple of 2, 5, 10 or 30: t 4 gives 5, t 7 gives 10, t 12
        // gives 30.
        const std::int64_t m = t < 3 ? 2 : t < 6 ? 5 : t < 11 ? 10 : 30;
        r.PeriodSec = int(RoundUpTo(t, m));
        return r;
    }
    // Longer periods use labels without seconds, so the fit is redone with the short label width.
    r.WithSeconds = false;
    n = fit(shortTextWidth);
    if (n < 1)
        return r;
    t = CeilDiv(lengthSec, n);
    // The first row whose limit exceeds t gives the multiple: 600 s over 15 labels is 40, under
    // 61, so the period is 60 s.
    static const std::int64_t kLimits[][2] = {{61, 60},     {121, 120},   {301, 300},     {601, 600},
                                              {1801, 1800}, {3601, 3600}, {7201, 7200}, {14401, 14400}};
    // Beyond every row, periods round up to a multiple of 28800 s.
    std::int64_t m = 28800;
    for (const auto& l : kLimits)
        if (t < l[0]) {
            m = l[1];
            break;
        }
    r.PeriodSec = int(std::min<std::int64_t>(RoundUpTo(std::max<std::int64_t>(t, 1), m), std::numeric_limits<int>::max()));
    return r;
}

int RulerX(std::int64_t position, double rate, std::int64_t length, int overviewWidth)
{
    if (!(rate > 0))
        rate = 1.0;
    double minutes = double(length) / (rate * 60.0);
    if (minutes <= 0)
        minutes = 1.0;
    const double q = (overviewWidth - 12) / minutes;
    return 3 + int(RoundEven(double(position) / (rate * 60.0) * q));
}

// ---------------------------------------------------------------- heart-rate strip

std::int64_t HrAxisSpanMs(std::int64_t lengthMs)
{
    // Whole minutes, at least one: 90 s gives 120000 ms.
    return std::max<std::int64_t>(1, CeilDiv(std::max<std::int64_t>(0, lengthMs), 60000)) * 60000;
}

std::int64_t HrBinMs(std::int64_t spanMs, int plotWidthPx)
{
    const double w = std::max(1, plotWidthPx);
    // Bins about 2 px wide, rounded to whole seconds: 600000 ms over 300 px gives 4000 ms;
    // anything under half a second gives 1 ms.
    const std::int64_t b = 1000 * RoundEven(2.0 * double(spanMs) / w / 1000.0);
    return b > 0 ? b : 1;
}

std::vector<THrBin> HrBins(const std::vector<TBeat>& beats, std::int64_t binMs, std::int64_t spanMs)
{
    if (binMs <= 0 || spanMs < 0)
        return {};
    // One extra bin holds beats exactly at spanMs.
    std::vector<THrBin> bins(std::size_t(spanMs / binMs + 1));
    for (const TBeat& b : beats) {
        // Beats with a rate of 0 or outside the span are left out.
        if (b.Hr == 0 || b.Time < 0 || b.Time > spanMs)
            continue;
        THrBin& bin = bins[std::size_t(b.Time / binMs)];
        if (bin.Count == 0) {
            bin.Min = bin.Max = b.Hr;
        } else {
            bin.Min = std::min(bin.Min, b.Hr);
            bin.Max = std::max(bin.Max, b.Hr);
        }
        ++bin.Count;
        bin.Sum += b.Hr;
    }
    return bins;
}

int HrAxisMax(const std::vector<THrBin>& bins, bool withMinMax)
{
    int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
    auto use = [&](int v) {
        // Values outside 30 to 2000 do not set the axis range.
        if (v < 30 || v > 2000)
            return;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    for (const THrBin& b : bins) {
        if (const auto m = b.Mean())
            use(*m);
        if (withMinMax && b.Count > 0) {
            use(b.Min);
            use(b.Max);
        }
    }
    // With no usable value, the axis maximum is 0.
    if (hi < lo)
        return 0;
    // A nearly flat rate would fill the strip with noise; give it room above.
    const int m = hi - lo < 50 ? (hi + lo) / 2 + 25 : hi;
    // Adds 5%: lo 60 and hi 80 give 70+25 = 95, plus 5, so 100.
    return m + int(RoundEven(m * 0.05));
}

int HrTickMinutes(int plotWidthPx, int textWidth, std::int64_t spanMinutes)
{
    if (textWidth <= 0 || plotWidthPx <= 0)
        return 0;
    // Labels with a 10% gap: 600 px and 50-px text give 11; a 60-minute span then gives 6, rounded
    // up to 10 minutes.
    const std::int64_t n = RoundEven(plotWidthPx / (1.1 * textWidth));
    if (n < 1)
        return 0;
    const std::int64_t c = CeilDiv(std::max<std::int64_t>(1, spanMinutes), n);
    const std::int64_t m = c < 3 ? 1 : c < 5 ? 2 : c < 10 ? 5 : c < 30 ? 15 : c < 60 ? 30 : c < 120 ? 60 : c < 240 ? 120 : 240;
    return int(RoundUpTo(c, m));
}

int HrValueStep(int axisMax, int plotHeightPx, int textHeight)
{
    if (axisMax <= 0 || textHeight <= 0)
        return 0;
    const std::int64_t m = RoundEven(plotHeightPx / (1.5 * textHeight));
    if (m < 1)
        return 0;
    // Example: axis 158, height 200 and text 12 give 11 labels; 158/11 is 14, rounded up to 15.
    const std::int64_t step = RoundUpTo(axisMax / m, 5);
    if (step <= 0)
        return 0;
    const std::int64_t steps = axisMax / step;
    // Returns 0 instead of a step that gives no line or more than 100.
    return steps >= 1 && steps <= 100 ? int(step) : 0;
}

}  // namespace kelvor
