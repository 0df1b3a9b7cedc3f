/*
 * Filters each sample (sample filter, then trend removal) and passes it to the R detector. It
 * builds the processed signal either in adaptive blocks or in heuristic blocks between two R
 * peaks. reset() must run before any other call, since it sets the filters, window, zone and work
 * buffer from dt.
 */
#include "engine/core/TPreprocessor.h"

#include <algorithm>
#include <span>

#include "engine/core/Numeric.h"
#include "engine/core/Smoothing.h"

namespace strovel {

// The window is workWindowSec in samples, at least 1. The zone is its workZonePercent share,
// clamped to 1..window. For example, 2 s at dt = 1/500 with 20% gives window 1000, zone 200 and
// margin 400.
void TPreprocessor::reset(int startDelaySamples, double dt) {
    dt_ = dt;
    startDelay_ = startDelaySamples;
    sampleFilter_.reset(TSampleFilter::kindForPeriod(dt));
    trend_.reset(TTrendRemover::lineLength(settings_.trendWindowMs, dt));
    detector_.reset(dt, startDelaySamples);
    window_ = std::max(1, samplesOf(settings_.workWindowSec, dt));
    zone_ = std::clamp(roundInt(settings_.workWindowSec * settings_.workZonePercent / 100.0 / dt), 1, window_);
    work_.assign(std::max(0, samplesOf(2.0, dt)), 0.0);
}

double TPreprocessor::filter(int index, double sample) {
    return trend_.step(index, sampleFilter_.step(sample));
}

// The first block is due when the count reaches the window, then every zone samples after that:
// 1000, 1200, 1400 in the example above.
bool TPreprocessor::adaptiveBlockDue(int samplesCount) const {
    return samplesCount == window_ || (samplesCount > window_ && (samplesCount - window_) % zone_ == 0);
}

void TPreprocessor::adaptiveBlock(const double* filtered, int samplesCount, int& processedUpTo,
                                  double* processed, double scale) {
    const std::span<const double> source(filtered + (samplesCount - window_), window_);
    const auto [mn, mx] = std::minmax_element(source.begin(), source.end());
    // The absolute threshold is divided by scale to bring it into filtered units. Otherwise it is
    // a percentage of the window's range. Below 1e-6 no pass runs, and the window is copied
    // unsmoothed.
    const double threshold = settings_.useAbsThreshold ? settings_.absThresholdMv / scale
                                                       : (*mx - *mn) * settings_.thresholdPercent / 100.0;
    work_.assign(source.begin(), source.end());
    if (threshold >= 0.000001) {
        for (int it = 0; it < settings_.iterations; ++it) {
            // A failed pass leaves zeros, which the next pass and the block then carry.
            variableWindowPass(work_, settings_.maxWindow, threshold, pass_);
            work_.swap(pass_);
        }
    }
    const int m = margin();
    // Only the middle zone, from margin m, is kept and appended contiguously at processedUpTo.
    for (int k = 0; k < zone_; ++k) processed[processedUpTo + k] = work_[m + k] * scale;
    processedUpTo += zone_;
}

std::pair<int, int> TPreprocessor::heuristicBlock(const double* filtered, int samplesCount, int cR, int pR,
                                                  int& processedUpTo, double* processed, double scale) {
    const int d = samplesOf(settings_.heuristicIndentSec, dt_);
    const int w = samplesOf(settings_.heuristicWindowSec, dt_);
    std::pair<int, int> zone{-1, -1};
    if (settings_.autoSearchSmoothPoints)
        zone = findSmoothZone(std::span<const double>(filtered, samplesCount), pR, cR);
    // Without an automatic zone, the indent d is kept clear of each R peak. For example, an indent
    // of 0.1 s at dt = 1/500 smooths pR + 50 .. cR - 50.
    if (zone.first < 0) zone = {pR + d, cR - d};
    const auto [first, last] = zone;

    // The whole span between the peaks is copied first, so samples outside the smoothed zone keep
    // their filtered values.
    std::copy(filtered + pR, filtered + cR, processed + pR);
    const int len = last - first;
    if (len > 0 && first >= pR && first + len <= cR) {
        work_.assign(filtered + first, filtered + first + len);
        const std::span<double> target(processed + first, len);
        for (int it = 0; it < settings_.heuristicIterations; ++it) {
            if (!centredMovingAverage(work_, w, target).empty()) break;
            // Feeding the result back makes each iteration smooth the previous pass. The loop
            // stops early once centredMovingAverage returns a non-empty result.
            std::copy(target.begin(), target.end(), work_.begin());
        }
    }
    // Scaling covers the whole span, so the count grows by cR - pR even when no smoothing ran. The
    // chosen zone is returned either way.
    for (int k = pR; k < cR; ++k) processed[k] *= scale;
    processedUpTo += cR - pR;
    return zone;
}

}  // namespace strovel
