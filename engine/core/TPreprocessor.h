#pragma once
// Turns each incoming sample into the filtered sample and the detector's verdict,
// and block by block into the smoothed, scaled processed signal.
#include <utility>
#include <vector>

#include "engine/core/EngineSettings.h"
#include "engine/core/Filters.h"

namespace strovel {

class TPreprocessor {
public:
    explicit TPreprocessor(const TPreprocessorSettings& settings = {}) : settings_(settings) {}

    const TPreprocessorSettings& settings() const { return settings_; }
    void setSettings(const TPreprocessorSettings& s) { settings_ = s; }

    void reset(int startDelaySamples, double dt);
    double dt() const { return dt_; }

    // Sample filter, then trend removal.
    double filter(int index, double sample);
    TDetection detect(int index, double filtered, double scale) { return detector_.step(index, filtered, scale); }
    // Samples by which the filtered signal trails the input.
    int filterDelay() const { return sampleFilter_.delay() + trend_.delay(); }
    TSampleFilter::Kind sampleFilterKind() const { return sampleFilter_.kind(); }
    int trendLength() const { return trend_.length(); }

    // Adaptive smoothing block sizes in samples: window W, kept zone Z, margin M.
    int window() const { return window_; }
    int zone() const { return zone_; }
    int margin() const { return (window_ - zone_) / 2; }
    bool adaptiveBlockDue(int samplesCount) const;

    // Smooths the last W filtered samples and appends their middle Z, scaled, to
    // `processed` at `processedUpTo`, which grows by Z.
    void adaptiveBlock(const double* filtered, int samplesCount, int& processedUpTo, double* processed,
                       double scale);
    // Smooths between two R peaks outside their QRS complexes; returns the zone.
    std::pair<int, int> heuristicBlock(const double* filtered, int samplesCount, int currentR, int previousR,
                                       int& processedUpTo, double* processed, double scale);

private:
    TPreprocessorSettings settings_;
    double dt_ = 1.0 / 512;
    int startDelay_ = 0;
    int window_ = 0;
    int zone_ = 0;
    TSampleFilter sampleFilter_;
    TTrendRemover trend_;
    TRDetector detector_;
    std::vector<double> work_;
    std::vector<double> pass_;
};

}  // namespace strovel
