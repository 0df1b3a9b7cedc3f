#pragma once
// The NN interval series at the end of intake: artefact correction, the interval
// histograms and the time-domain HRV figures. Intervals are in ms.
#include <array>
#include <span>
#include <vector>

namespace strovel {

struct TMeanSd {
    double mean = 0.0;
    double sd = 0.0;  // sample deviation, divisor n - 1 (0 for fewer than two values)
};
TMeanSd meanAndSd(std::span<const double> v);

// `passes` times: every value outside mean +- sigmaCount * sd is replaced by the
// straight line between its nearest in-band neighbours (the mean stands in for a
// missing one, just outside the series). Returns true when anything was replaced.
bool correctArtefacts(std::vector<double>& v, double sigmaCount, int passes);

// Intervals from 300 ms up to (not including) 1700 ms fall into classes of 50 ms.
inline constexpr int kHistogramClasses = 28;
struct THistogram {
    std::array<double, kHistogramClasses> percent{};  // of the intervals in range
    double modeMs = 325.0;                            // middle of the fullest class
    double modeAmplitude = 0.0;                       // its percentage (AMo)
};
THistogram histogram50(std::span<const double> v);

// n divided by the fullest 8 ms class of the same range; 0 with no interval in range.
double triangularIndex(std::span<const double> v);

struct TTimeDomain {
    double mean = 0.0;
    double sd = 0.0;
    double heartRate = 0.0;  // 60000 / mean
    double rmssd = 0.0;
    double pnn50 = 0.0;  // percent of successive differences above 50 ms
    double cv = 0.0;     // percent
    double triangularIndex = 0.0;
    double variationRange = 0.0;  // MxDMn, max - min
};
// Needs at least two values.
TTimeDomain timeDomain(std::span<const double> v);

// AMo / (2 Mo MxDMn) with both in seconds; 0 unless both are positive.
double stressIndex(double amoPercent, double modeMs, double variationRangeMs);

}  // namespace strovel
