#pragma once
// Per-sample filters of the intake: the low-pass sample filter, trend removal and
// the R detector. Each sizes its state at reset and then steps without allocating.
#include <deque>
#include <vector>

namespace strovel {

// Linear-phase FIR low-pass chosen by the sample rate.
class TSampleFilter {
public:
    enum class Kind { None, Taps39, Taps101 };

    // 480 Hz selects 39 taps, 500 and 512 Hz 101 taps, any other rate none.
    static Kind kindForPeriod(double dt);

    void reset(Kind kind);
    Kind kind() const { return kind_; }
    double step(double x);
    // Samples by which the output trails the input.
    int delay() const { return taps_ / 2; }

private:
    Kind kind_ = Kind::None;
    int taps_ = 1;
    std::vector<double> line_;  // doubled ring: the newest `taps_` samples are contiguous
    int pos_ = 0;
};

// Subtracts a triangular moving average (a mean of running means) from the sample
// N - 1 places back; the first N outputs are 0.
class TTrendRemover {
public:
    // Line length in samples for a window in ms: round(ms / 1000 / dt), made odd.
    static int lineLength(int windowMs, double dt);

    void reset(int length);
    int length() const { return n_; }
    double step(int index, double v);
    // Samples by which the output trails the input.
    int delay() const { return n_ - 1; }

private:
    int n_ = 1;
    std::vector<double> samples_;
    std::vector<double> means_;
    int pos_ = 0;  // oldest entry of both rings
    double sampleSum_ = 0.0;
    double meanSum_ = 0.0;
};

// Sliding maximum and sum over the newest `length` values of a line that starts full
// of zeros. The maximum is exact (monotonic queue); the sum runs and is recomputed
// from the line once per turn, so it stays within rounding of the direct sum.
class TSlidingLine {
public:
    void reset(int length);
    void push(double v);
    double max() const { return queue_.front().value; }
    double sum() const { return sum_; }
    double mean() const { return sum_ / static_cast<double>(values_.size()); }
    int length() const { return static_cast<int>(values_.size()); }
    // Oldest first.
    double at(int i) const { return values_[(pos_ + i) % values_.size()]; }

private:
    struct Entry {
        long long index;
        double value;
    };
    std::vector<double> values_;
    int pos_ = 0;
    long long count_ = 0;
    double sum_ = 0.0;
    std::deque<Entry> queue_;
};

struct TDetection {
    bool found = false;
    int rIndex = -1;
    double threshold = 0.0;
    double feature = 0.0;
};

// R detector: a 95 ms high-pass feature against an adaptive threshold taken from
// the last 2 s of features; the peak is the largest filtered sample of the last
// 120 ms when a run above the threshold ends.
class TRDetector {
public:
    void reset(double dt, int startDelaySamples);
    TDetection step(int index, double filtered, double scale);

private:
    double dt_ = 0.0;
    int startDelay_ = 0;
    int n_ = 0;
    int lastR_ = 0;
    int lastAbove_ = 0;
    double threshold_ = 0.0;
    std::vector<double> peakWindow_;  // ring of the latest filtered samples
    int peakPos_ = 0;                 // oldest entry
    int peakSearchEnd_ = 0;           // last window position searched, oldest = 0
    std::vector<double> featureLine_;
    int featurePos_ = 0;
    double featureSum_ = 0.0;
    TSlidingLine thresholdLine_;
};

}  // namespace strovel
