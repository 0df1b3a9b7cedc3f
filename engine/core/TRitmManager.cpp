/*
 * Computes rhythm and heart-rate variability from R peaks. compute() takes the first rrCount
 * stored peaks, and computeFromPeaks() turns peaks into millisecond intervals and start times.
 * computeFromIntervals() validates them, corrects artefacts, and builds the histogram, spectrum,
 * time-domain values, three graded conclusions and the HRV parameter table. The debug data are
 * kept for debugData(), and the debug hook is called last.
 */
#include "engine/core/TRitmManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Numeric.h"
#include "engine/core/RhythmConclusions.h"
#include "engine/core/RhythmSeries.h"
#include "engine/core/RhythmPower.h"

namespace strovel {

namespace {

// The settings dialog's range for "Quant"; a file may hold anything, and a step
// of 0 would never reach the end of the grid.
constexpr int kQuantMinMs = 1;
constexpr int kQuantMaxMs = 10000;

// Copies the values into a fresh array of the same length.
TDynArrDbl toDynArr(std::span<const double> v) {
    TDynArrDbl a(v.size());
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

// 0.1 steps of a percentage (or 0.01 steps of a ratio), ties to even.
double roundTo(double v, double scale) { return std::nearbyint(v * scale) / scale; }

}  // namespace

// A negative rrCount gives no peaks and so an empty result.
void TRitmManager::compute(const TDynArrRR& rrs, int rrCount, double dt, TRitmStruc& out) {
    if (rrCount > static_cast<int>(rrs.size()))
        throw EEngineError(english_ ? "Rhythm: more R peaks counted than stored" : "Ритм: R-пиков больше, чем записей");
    std::vector<std::int64_t> peaks(static_cast<std::size_t>(std::max(rrCount, 0)));
    for (std::size_t i = 0; i < peaks.size(); ++i) peaks[i] = rrs[i].RPos;
    computeFromPeaks(peaks, dt, out);
}

// n peaks give n - 1 intervals, each timed at its starting peak. Peaks 1000 and 1400 at dt = 1/500
// give an 800 ms interval starting at 2000 ms.
void TRitmManager::computeFromPeaks(std::span<const std::int64_t> peaks, double dt, TRitmStruc& out) {
    const std::size_t n = peaks.size() < 2 ? 0 : peaks.size() - 1;
    std::vector<double> times(n), intervals(n);
    for (std::size_t i = 0; i < n; ++i) {
        intervals[i] = static_cast<double>(peaks[i + 1] - peaks[i]) * dt * 1000.0;
        times[i] = static_cast<double>(peaks[i]) * dt * 1000.0;
    }
    computeFromIntervals(times, intervals, out);
}

void TRitmManager::computeFromIntervals(std::span<const double> timesMs, std::span<const double> intervalsMs,
                                        TRitmStruc& out) {
    // The result and debug data are reset before any check, so an early return leaves defaults.
    out = TRitmStruc{};
    out.FreqAxis[1] = 0.0;
    debug_ = TRitmDebugData{};
    const std::size_t n = intervalsMs.size();
    // Fewer than two intervals (three peaks) return with nothing computed.
    if (n < 2) return;
    if (timesMs.size() != n)
        throw EEngineError(english_ ? "Rhythm: interval times do not match the intervals"
                                    : "Ритм: времена интервалов не соответствуют интервалам");
    // Written as !(x > 0) so that NaN values are rejected as well.
    for (std::size_t i = 0; i < n; ++i)
        if (!(intervalsMs[i] > 0) || (i > 0 && !(timesMs[i] > timesMs[i - 1])))
            throw EEngineError(english_ ? "Rhythm: R peaks do not increase" : "Ритм: R-пики не возрастают");

    const TRhythmSettings& st = settings_;
    // The corrections are made on this copy. NNRaw keeps the intervals as given.
    std::vector<double> nn(intervalsMs.begin(), intervalsMs.end());
    out.NNRaw = toDynArr(intervalsMs);
    if (st.correction) out.Corrected = correctArtefacts(nn, st.sigmaCount, st.corrNum) ? 1 : 0;
    out.NN = toDynArr(nn);

    const THistogram hist = histogram50(nn);
    std::copy(hist.percent.begin(), hist.percent.end(), out.Histogram);

    // The clamp keeps a step of 0 or a huge value from reaching the spectrum grid.
    const int quant = std::clamp(st.quantMs, kQuantMinMs, kQuantMaxMs);
    const TRhythmSpectrum sp = rhythmSpectrum(timesMs, nn, quant, st.twoBands);
    out.Spectrum = sp.spectrum;
    out.BinWidth = sp.binWidthHz;
    std::copy(sp.bands.begin(), sp.bands.end(), out.BandIndex);
    out.PowerAxis[0] = 0.0;
    out.PowerAxis[1] = sp.powerAxisMax;
    out.FreqAxis[0] = 0.0;
    out.FreqAxis[1] = 0.4;
    std::copy(sp.shares.begin(), sp.shares.end(), out.Shares);

    const TTimeDomain td = timeDomain(nn);
    // SDNN is rounded to whole milliseconds before it enters the grading and the table.
    const double sdnn = roundInt(td.sd);
    const double si = stressIndex(hist.modeAmplitude, hist.modeMs, td.variationRange);
    const double lfShare = sp.shares[1], hfShare = sp.shares[2];
    // Absent shares leave LFn, HFn and LF/HF absent too, rather than a ratio of -1s.
    const bool balanceAbsent = lfShare < 0 || hfShare < 0;
    // The ratio is rounded to 0.01, so LF 60.0 and HF 40.0 give 1.5. A zero HF share gives 0.
    const double lfhf = balanceAbsent ? kAbsentShare : hfShare > 0 ? roundTo(lfShare / hfShare, 100.0) : 0.0;

    // The time-domain values are in ms and are passed to the grading in seconds.
    const int levels[3] = {
        pulseLevel(td.heartRate),
        variabilityLevel(st.automatMode, sdnn / 1000.0, td.variationRange / 1000.0, td.mean / 1000.0, td.cv),
        vegetativeLevel(st.gomeoMode, td.variationRange / 1000.0, hist.modeAmplitude, si),
    };
    out.Diagnoses = TDynArr<TDiagnStruc>(3);
    for (int k = 0; k < 3; ++k) out.Diagnoses[k] = conclusion(static_cast<TConclusionKind>(k), levels[k], english_);

    // The order must follow the THrvParam indices, since entry p is named by hrvParamName(p).
    const double values[hpCount] = {
        td.heartRate,
        static_cast<double>(roundInt(td.mean)),
        sdnn,
        td.rmssd,
        td.pnn50,
        td.cv,
        td.triangularIndex,
        hist.modeMs,
        hist.modeAmplitude,
        td.variationRange,
        si,
        balanceAbsent ? kAbsentShare : roundTo(lfShare, 10.0),
        balanceAbsent ? kAbsentShare : roundTo(hfShare, 10.0),
        lfhf,
    };
    out.Params = TDynArr<TParamStruc>(hpCount);
    for (int p = 0; p < hpCount; ++p) {
        out.Params[p].Value = values[p];
        out.Params[p].Name = hrvParamName(static_cast<THrvParam>(p), english_);
    }
    // The vegetative grade rests on the time domain and stays; an absent ratio is
    // not painted with it.
    if (!balanceAbsent) out.Params[hpLFHF].Colour = out.Diagnoses[ckVegetative].Colour;

    debug_.nodeX = sp.nodeX;
    debug_.nodeY = sp.nodeY;
    debug_.interpolated = sp.interpolated;
    debug_.spectrum = sp.spectrum;
    debug_.meanIntervalMs = sp.interpolatedMean;
    // The reciprocal of the bin width.
    debug_.binsPerHz = 1.0 / sp.binWidthHz;
    debug_.quantMs = quant;

    // The hook runs only after the result and debug data are complete.
    if (st.showDbgWindow && debugHook_) debugHook_(*this, out);
}

}  // namespace strovel
