#include "engine/core/Filters.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/Numeric.h"

namespace strovel {
namespace {

// 480 Hz: centre and one half of the symmetric 39-tap kernel; the divisor is 1080
// although the taps sum to 1073, so the pass band gain is slightly below 1.
constexpr std::array<double, 20> kTaps39 = {153, 147, 131, 107, 78, 48, 21, 0, -14, -21,
                                            -22, -18, -12, -5, 0,   4,  5,  5, 4,   2};
constexpr double kDivisor39 = 1080.0;

// 500/512 Hz: h0..h50 of the symmetric 101-tap kernel (h50 is the centre), sum 32768.
constexpr std::array<double, 51> kTaps101 = {
    0,    0,    0,    0,    0,    0,    -1,   -1,   -1,   -2,   -1,   0,    2,
    5,    8,    12,   14,   13,   9,    0,    -15,  -32,  -50,  -64,  -68,  -58,
    -31,  14,   73,   138,  195,  230,  228,  176,  70,   -85,  -272, -461, -616,
    -693, -653, -464, -110, 402,  1045, 1770, 2511, 3192, 3743, 4100, 4224};
constexpr double kDivisor101 = 32768.0;

// A feature below a nanovolt is rounding residue of the running sums (a held, flat
// input leaves about 1e-16), not a signal: far below any ECG wave and below the
// finest converter step of the sensors (1.2 uV). No beat is taken from it.
constexpr double kFeatureFloorMv = 1e-6;

}  // namespace

TSampleFilter::Kind TSampleFilter::kindForPeriod(double dt) {
    const long micro = std::lround(std::nearbyint(dt * 1000000.0));
    if (micro == 2083) return Kind::Taps39;
    if (micro == 1953 || micro == 2000) return Kind::Taps101;
    return Kind::None;
}

void TSampleFilter::reset(Kind kind) {
    kind_ = kind;
    taps_ = kind == Kind::Taps39 ? 39 : kind == Kind::Taps101 ? 101 : 1;
    line_.assign(2 * static_cast<std::size_t>(taps_), 0.0);
    pos_ = 0;
}

double TSampleFilter::step(double x) {
    if (kind_ == Kind::None) return x;
    line_[pos_] = x;
    line_[pos_ + taps_] = x;
    pos_ = (pos_ + 1) % taps_;
    const double* w = &line_[pos_];  // w[0] oldest .. w[taps-1] newest
    const int c = taps_ / 2;
    if (kind_ == Kind::Taps39) {
        double acc = kTaps39[0] * w[c];
        for (int k = 1; k <= c; ++k) acc += kTaps39[k] * (w[c - k] + w[c + k]);
        return acc / kDivisor39;
    }
    double acc = kTaps101[50] * w[50];
    for (int j = 0; j < 50; ++j) acc += kTaps101[j] * (w[j] + w[100 - j]);
    return acc / kDivisor101;
}

int TTrendRemover::lineLength(int windowMs, double dt) {
    int n = roundInt(windowMs / 1000.0 / dt);
    if (n % 2 == 0) ++n;
    return n < 1 ? 1 : n;
}

void TTrendRemover::reset(int length) {
    n_ = length < 1 ? 1 : length;
    samples_.assign(n_, 0.0);
    means_.assign(n_, 0.0);
    pos_ = 0;
    sampleSum_ = 0.0;
    meanSum_ = 0.0;
}

double TTrendRemover::step(int index, double v) {
    const double leaving = samples_[pos_];
    samples_[pos_] = v;
    const double mOld = means_[pos_];
    pos_ = (pos_ + 1) % n_;
    if (pos_ == 0) {
        // Once per turn the sum restarts from the line itself so rounding cannot drift.
        double s = 0.0;
        for (int k = 0; k < n_; ++k) s += samples_[k];
        sampleSum_ = s;
    } else {
        sampleSum_ += v - leaving;
    }
    const double m = sampleSum_ / n_;
    means_[(pos_ + n_ - 1) % n_] = m;
    if (index < n_) {
        meanSum_ += m;
        return 0.0;
    }
    meanSum_ = meanSum_ + m - mOld;
    return samples_[pos_] - meanSum_ / n_;
}

void TSlidingLine::reset(int length) {
    values_.assign(length < 1 ? 1 : length, 0.0);
    pos_ = 0;
    count_ = 0;
    sum_ = 0.0;
    queue_.clear();
    queue_.push_back({0, 0.0});  // the zero-filled line's maximum
}

void TSlidingLine::push(double v) {
    const int len = static_cast<int>(values_.size());
    const double leaving = values_[pos_];
    values_[pos_] = v;
    pos_ = (pos_ + 1) % len;
    if (pos_ == 0) {
        double s = 0.0;
        for (int k = 0; k < len; ++k) s += values_[k];
        sum_ = s;
    } else {
        sum_ += v - leaving;
    }
    // Entry index counts pushes; the initial zeros all carry index 0, which leaves
    // the queue exactly when the first real value falls out of the line.
    ++count_;
    while (!queue_.empty() && queue_.back().value <= v) queue_.pop_back();
    queue_.push_back({count_, v});
    while (queue_.front().index <= count_ - len) queue_.pop_front();
}

void TRDetector::reset(double dt, int startDelaySamples) {
    dt_ = dt;
    startDelay_ = startDelaySamples;
    n_ = 0;
    lastR_ = 0;
    lastAbove_ = 0;
    threshold_ = 0.0;
    peakWindow_.assign(std::max(1, samplesOf(0.12, dt)), 0.0);
    peakPos_ = 0;
    const int len = static_cast<int>(peakWindow_.size());
    peakSearchEnd_ = std::clamp(roundInt(len - 1 - 0.01 / dt), 0, len - 1);
    featureLine_.assign(std::max(1, samplesOf(0.095, dt)), 0.0);
    featurePos_ = 0;
    featureSum_ = 0.0;
    thresholdLine_.reset(samplesOf(2.0, dt));
}

TDetection TRDetector::step(int i, double f, double scale) {
    TDetection out;
    const int plen = static_cast<int>(peakWindow_.size());
    peakWindow_[peakPos_] = f;
    peakPos_ = (peakPos_ + 1) % plen;
    if (i < 2.0 / dt_ + startDelay_) return out;

    // Feature: the filtered sample in the middle of the 95 ms line minus the line's mean.
    const int flen = static_cast<int>(featureLine_.size());
    const double leaving = featureLine_[featurePos_];
    featureLine_[featurePos_] = f;
    featurePos_ = (featurePos_ + 1) % flen;
    featureSum_ += f - leaving;
    double feature = 0.0;
    if (n_ >= flen) {
        feature = featureLine_[(featurePos_ + flen / 2) % flen] - featureSum_ / flen;
        if (feature < 0) feature *= -1.2;
    }

    // Threshold follows mean + 0.491 (max - mean) of the last 2 s of features, by at
    // most 100 mV/s.
    if (n_ == 0) threshold_ = 0.2 / scale;
    thresholdLine_.push(feature);
    const double mean = thresholdLine_.mean();
    const double candidate = mean + 0.491 * (thresholdLine_.max() - mean);
    const double maxStep = 100.0 * dt_ / scale;
    if (std::fabs(candidate - threshold_) > maxStep)
        threshold_ += candidate > threshold_ ? maxStep : -maxStep;
    else
        threshold_ = candidate;

    if (i >= 4.0 / dt_ + startDelay_) {
        bool above = feature > threshold_ && feature > kFeatureFloorMv / std::fabs(scale);
        if (above) {
            // A new crossing within 1/3 s of the last R is refractory, unless it
            // continues the run that is already above the threshold.
            if ((i - lastR_) * dt_ < 1.0 / 3.0 && i - lastAbove_ != 1)
                above = false;
            else
                lastAbove_ = i;
        }
        if (!above && i - lastAbove_ == 1) {
            int best = 0;
            double bestValue = peakWindow_[peakPos_];
            for (int p = 1; p <= peakSearchEnd_; ++p) {
                const double v = peakWindow_[(peakPos_ + p) % plen];
                if (v > bestValue) {
                    bestValue = v;
                    best = p;
                }
            }
            out.found = true;
            out.rIndex = i - (plen - 1 - best);
            lastR_ = out.rIndex;
        }
    }
    ++n_;
    out.threshold = threshold_;
    out.feature = feature;
    return out;
}

}  // namespace strovel
