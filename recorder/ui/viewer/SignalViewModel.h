#pragma once
// The signal viewer's arithmetic without widgets: screen geometry of paper speed and
// gain, page modes and the channels of a page, wall-clock texts of positions, the tick
// periods of the time ruler and of the heart-rate strip, and the strip's bins and axis.
// The widgets only draw what these give.
#include "recorder/data/EcgSignal.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"  // TEcgViewMode only

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvor {

// Channels as the viewer addresses them.
enum Ttc12Channel {
    chI, chII, chIII, chaVR, chaVL, chaVF, chV1, chV2, chV3, chV4, chV5, chV6,
    ch1, ch2, ch3, ch4, ch5,
    chR, chL, chC1, chC2, chC3, chC4, chC5, chC6,
    chResp, chSpO2,
};
inline constexpr int cChannelGainCount = 14;

// One screen pixel is taken as this many millimetres of paper.
inline constexpr double cMmPerPixel = 0.28;
// Sample values marking a place without signal; they break a trace.
inline constexpr std::int32_t cViewOutOfSignal = 0x7FFF;
inline constexpr std::int32_t cViewOutOfSignalAlt = 0x7FFE;

// Paper speed and gain steps k = -1 .. 3 (25 mm/s and 10 mm/mV at k = 1).
inline constexpr int cMinStep = -1;
inline constexpr int cMaxStep = 3;
inline constexpr int cDefaultStep = 1;
double StepFactor(int k);                // 2^(k-1)
int LineTimeLengthOfSpeedStep(int k);    // ms of signal per 25 mm: round(1000 / 2^(k-1))
double SpeedMmPerSec(int k);             // 25 * 2^(k-1)
double GainMmPerMv(int k);               // 10 * 2^(k-1)
double TimeMeasureMsPerPixel(int k);     // 11.2 / 2^(k-1)
double AmpMeasureUvPerPixel(int k);      // 28 / 2^(k-1)
// "6.25", "12.5", "25": the number of a speed or gain label.
QString StepNumberText(double value);

// Round half to even, as every rounding of the program.
std::int64_t RoundEven(double x);

// The rate used for arithmetic: the source's, or 1 when there is none or it is not positive.
double EffectiveRate(const TEcgSignal* source);

// Samples per screen: round(width * rate * 0.28 * LineTimeLength / 25 / 1000).
std::int64_t SamplesPerScreen(int widthPx, double rate, int lineTimeLengthMs);
// Pixels per sample p = (25 / 0.28) / (rate * LineTimeLength / 1000).
double PixelsPerSample(double rate, int lineTimeLengthMs);
// Pixels per sample unit s = (10 / 0.28) * 2^(k-1) / OneMillivoltValue (0 for a bad scale).
double PixelsPerUnit(int gainStep, double oneMillivoltValue);

// ---------------------------------------------------------------- pages

// The largest mode not above `asked` that `channels` allow.
TEcgViewMode EffectiveViewMode(TEcgViewMode asked, int channels);
// Whether the pop-up menu offers a mode for this many channels.
bool ViewModeOffered(TEcgViewMode mode, int channels);
int ChannelsPerPage(TEcgViewMode mode, int channels);
// Never below 1, so paging has something to wrap around even without channels.
int PageCount(TEcgViewMode mode, int channels);
// The channels page `page` shows, in order, with chResp last when the source has it.
std::vector<Ttc12Channel> PageChannels(TEcgViewMode mode, int page, int channels, TEcgLeadSystem leads, bool resp);
// "I", "aVR", "V1", "1", "Resp"; chV1 is "Vx" in a row of exactly seven channels.
QString ChannelName(Ttc12Channel ch, int shownChannels);
// The source's channel index of a viewer channel, or -1 (respiration and others).
int SourceChannelIndex(Ttc12Channel ch);
// Index into the 14 channel gains.
int GainIndex(Ttc12Channel ch);

// ---------------------------------------------------------------- time texts

// Wall-clock text of a position: start + position / rate seconds; more than 600 ms of a
// second round up (carrying into minutes and hours, hours wrap at 24).
// level 0 "hh", 1 "hh:mm", 2 and -3 "hh:mm:ss", -1 "ss", -2 "mm:ss".
QString TimeStrOfPosition(const QDateTime& start, double rate, std::int64_t position, int level);

// ---------------------------------------------------------------- time ruler

struct TRulerTicks {
    int PeriodSec = 0;   // 0: no ticks
    bool WithSeconds = true;  // labels "hh:mm:ss", else "hh:mm"
};
// Tick period for an overview `overviewWidth` pixels wide showing `lengthSec` whole
// seconds, given the widths of "00:00:00" and "00:00" in the label font.
TRulerTicks RulerTickPeriod(int overviewWidth, std::int64_t lengthSec, int longTextWidth, int shortTextWidth);
// The x of a sample position in the overview (relative to the overview's left edge).
int RulerX(std::int64_t position, double rate, std::int64_t length, int overviewWidth);

// ---------------------------------------------------------------- heart-rate strip

struct THrBin {
    int Count = 0;
    std::int64_t Sum = 0;
    int Min = 0;
    int Max = 0;
    std::optional<int> Mean() const { return Count > 0 ? std::optional<int>(int(Sum / Count)) : std::nullopt; }
};

// Axis span: the signal's length in ms rounded up to whole minutes, at least one minute.
std::int64_t HrAxisSpanMs(std::int64_t lengthMs);
// Bin width B = 1000 * round(2 * span / plot width / 1000), 1 when that is 0.
std::int64_t HrBinMs(std::int64_t spanMs, int plotWidthPx);
// Beats grouped by Time div B over [0, span]; beats with heart-rate word 0 count nowhere.
std::vector<THrBin> HrBins(const std::vector<TBeat>& beats, std::int64_t binMs, std::int64_t spanMs);
// Top of the value axis from the drawn values (means, and minima and maxima when drawn):
// M + round(M * 0.05). Values outside 30..2000 are ignored; 0 when nothing is left.
int HrAxisMax(const std::vector<THrBin>& bins, bool withMinMax);
// Period in minutes of the strip's time labels.
int HrTickMinutes(int plotWidthPx, int textWidth, std::int64_t spanMinutes);
// Step of the value lines, or 0 when no lines are drawn.
int HrValueStep(int axisMax, int plotHeightPx, int textHeight);

// ceil(a / b) for positive b.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b);
// a rounded up to a multiple of m.
std::int64_t RoundUpTo(std::int64_t a, std::int64_t m);

}  // namespace kelvor
