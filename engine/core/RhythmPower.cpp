#include "engine/core/RhythmPower.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/FftReal.h"
#include "engine/core/Numeric.h"
#include "engine/core/Spline.h"

namespace strovel {

namespace {

constexpr int kRefinement = 10;
constexpr int kLowestKeptBin = 4;  // bins up to here (or the VLF start) are cleared
// Total band power at or below this share of the squared mean interval is rounding
// noise of the interpolation and the FFT (doubles keep about 1e-16 of a value), not
// variability: a real series differs by at least one sample period, some 1e-4 of an
// interval, which leaves its powers many orders of magnitude above this.
constexpr double kNoiseShareOfMeanSquared = 1e-20;

TDynArrDbl toDynArr(const std::vector<double>& v) {
    TDynArrDbl a(v.size());
    std::copy(v.begin(), v.end(), a.begin());
    return a;
}

// Power per bin refined tenfold over the bin index. With fewer than three bins the
// spline has no interior node; the refinement is then a straight line (or the one
// bin alone), which is all such a short rhythmogram can say anyway.
std::vector<double> refine(const std::vector<double>& power) {
    const int bins = static_cast<int>(power.size());
    const int points = (bins - 1) * kRefinement + 1;
    std::vector<double> out;
    if (bins >= 3) {
        std::vector<double> index(power.size());
        for (int k = 0; k < bins; ++k) index[k] = k;
        out = TShapeSpline(index, power).evaluate(points);
    } else if (bins == 2) {
        out.resize(static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i) out[i] = power[0] + (power[1] - power[0]) * i / kRefinement;
    } else {
        out = power;
    }
    for (double& v : out) v = std::max(v, 0.0);
    return out;
}

// Bins after `lo` up to and including `hi`; bins beyond the spectrum count as 0.
double bandPower(const std::vector<double>& spectrum, int lo, int hi) {
    double sum = 0.0;
    const int last = std::min(hi, static_cast<int>(spectrum.size()) - 1);
    for (int i = std::max(lo + 1, 0); i <= last; ++i) sum += spectrum[i];
    return sum;
}

// Whether bins lo + 1 .. hi of the refined spectrum hold one of the spectrum's own
// bins (every kRefinement-th) that was neither cleared nor past its end. A band
// without one has only values interpolated from bins outside it.
bool bandHoldsOwnBin(int lo, int hi, int clearedUpTo, int refinedSize) {
    const int from = std::max(lo, clearedUpTo) + 1;
    const int to = std::min(hi, refinedSize - 1);
    if (from > to) return false;
    const int firstOwn = (from + kRefinement - 1) / kRefinement * kRefinement;
    return firstOwn <= to;
}

}  // namespace

TRhythmSpectrum rhythmSpectrum(std::span<const double> timesMs, std::span<const double> intervalsMs, int quantMs,
                               bool twoBands) {
    if (intervalsMs.size() < 2 || timesMs.size() != intervalsMs.size())
        throw EEngineError("rhythm spectrum: at least two intervals are needed");
    TRhythmSpectrum r;
    const std::size_t n = intervalsMs.size();
    const double quant = quantMs;

    // The grid ends one step past the last beat, where the last interval is repeated.
    const auto steps = static_cast<long long>((timesMs[n - 1] - timesMs[0]) / quant);
    std::vector<double> x(timesMs.begin(), timesMs.end()), y(intervalsMs.begin(), intervalsMs.end());
    x.push_back(timesMs[0] + static_cast<double>(steps + 1) * quant);
    y.push_back(intervalsMs[n - 1]);
    // Counted, not recomputed from x: (x_last - x_0) / quant may fall a hair short of
    // the whole number it stands for.
    const auto gridPoints = static_cast<int>(steps + 2);
    std::vector<double> grid = TShapeSpline(x, y).evaluate(gridPoints);
    double sum = 0.0;
    for (double v : grid) sum += v;
    r.interpolatedMean = sum / gridPoints;
    for (double& v : grid) v -= r.interpolatedMean;

    std::vector<double> fft;
    fftForward(grid, fft);
    const int half = gridPoints / 2;
    std::vector<double> power(static_cast<std::size_t>(half));
    for (int k = 0; k < half; ++k) {
        const double amplitude = std::hypot(fft[2 * k], fft[2 * k + 1]) / half;
        power[k] = amplitude * amplitude;
    }
    std::vector<double> spectrum = refine(power);
    r.binWidthHz = 1.0 / (kRefinement * gridPoints * quant / 1000.0);

    const double df = r.binWidthHz;
    r.bands = {roundInt(0.015 / df), roundInt(0.04 / df), roundInt(0.15 / df), roundInt(0.4 / df)};
    const int size = static_cast<int>(spectrum.size());
    for (int i = std::max(r.bands[bdLfStart], 0); i < size; ++i) r.powerAxisMax = std::max(r.powerAxisMax, spectrum[i]);
    const int cleared = std::min(std::max(r.bands[bdVlfStart], kLowestKeptBin), size - 1);
    for (int i = 0; i <= cleared; ++i) spectrum[i] = 0.0;

    const double vlf = bandPower(spectrum, r.bands[bdVlfStart], r.bands[bdLfStart]);
    const double lf = bandPower(spectrum, r.bands[bdLfStart], r.bands[bdHfStart]);
    const double hf = bandPower(spectrum, r.bands[bdHfStart], r.bands[bdHfEnd]);
    const double total = bandPower(spectrum, r.bands[twoBands ? bdLfStart : bdVlfStart], r.bands[bdHfEnd]);
    // Too short a rhythm resolves no band (three R peaks at a usual rate give two
    // bins, at 0 and beyond 0.4 Hz, and every band value lies on the line between
    // them); a rhythm without variability has only noise to share out.
    const int firstBand = twoBands ? bdLfStart : bdVlfStart;
    bool resolved = true;
    for (int b = firstBand; b < bdHfEnd; ++b)
        resolved = resolved && bandHoldsOwnBin(r.bands[b], r.bands[b + 1], cleared, size);
    const double noise = kNoiseShareOfMeanSquared * r.interpolatedMean * r.interpolatedMean;
    if (resolved && total > noise)
        r.shares = {vlf * 100.0 / total, lf * 100.0 / total, hf * 100.0 / total};
    else
        r.shares = {kAbsentShare, kAbsentShare, kAbsentShare};
    if (twoBands) r.shares[0] = kAbsentShare;

    r.nodeX = toDynArr(x);
    r.nodeY = toDynArr(y);
    r.interpolated = toDynArr(grid);
    r.spectrum = toDynArr(spectrum);
    return r;
}

}  // namespace strovel
