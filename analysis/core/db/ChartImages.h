#pragma once
// Byte images of the chart snapshots kept in the chart columns of EXP_ATTRIBUTES and
// drawn again by the comparison. Every image is a fixed little-endian header followed
// by its doubles; array references inside a header are written as zero (an address
// means nothing once stored). Readers apply the size tests of the comparison and
// check every count against the bytes that are left.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessaryn::db {

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMeanChartHeaderBytes = 101;
inline constexpr std::size_t kSTChartHeaderBytes = 41;
inline constexpr std::size_t kPhaseChartHeaderBytes = 24;
inline constexpr std::size_t kHistogramClasses = 28;

// The averaged cycle with what its drawer needs.
struct TMeanChartImage {
    std::int32_t tWaveMode = 0;  // 0 positive, 1 negative, 2 not found
    double samplePeriodSec = 0.0;
    bool isoBeforeFound = false;
    double isoBeforeMv = 0.0;
    double boundaryTimesSec[6] = {};       // P onset, P end, QRS onset, J point, T onset, T end
    std::int32_t wavePoints[6] = {-1, -1, -1, -1, -1, -1};  // P, Q, R, S, j, T sample offsets
    std::vector<double> samplesMv;
    bool operator==(const TMeanChartImage&) const = default;
};

// One cycle's S-T trajectory.
struct TSTChartImage {
    std::int32_t tPeakIndex = 0;
    bool isoValid = false;
    double isoLevelMv = 0.0;
    std::int32_t symmetryPoint1 = 0, symmetryPoint2 = 0;
    double symmetry = 0.0;
    std::vector<double> x, y;  // derivative, signal (mV); the shorter length is kept
    bool operator==(const TSTChartImage&) const = default;
};

// The last 10 seconds of the live phase trajectory.
struct TPhaseChartImage {
    std::int32_t newestThirdStart = 0, middleThirdStart = 0, oldestThirdStart = 0;
    std::vector<double> x, y;  // derivative, signal (mV); the shorter length is kept
    bool operator==(const TPhaseChartImage&) const = default;
};

TBytes meanChartBytes(const TMeanChartImage& image);
TBytes stChartBytes(const TSTChartImage& image);
TBytes phaseChartBytes(const TPhaseChartImage& image);
TBytes doublesBytes(std::span<const double> values);

// Nothing when the image fails its size test or its count does not fit the bytes.
std::optional<TMeanChartImage> meanChartFrom(std::span<const std::uint8_t> bytes);
std::optional<TSTChartImage> stChartFrom(std::span<const std::uint8_t> bytes);
std::optional<TPhaseChartImage> phaseChartFrom(std::span<const std::uint8_t> bytes);
// NN intervals: at least one double (9 bytes or more); a partial trailing double is dropped.
std::optional<std::vector<double>> nnIntervalsFrom(std::span<const std::uint8_t> bytes);
// Exactly `count` doubles (28 for the histogram, 3 for the power shares).
std::optional<std::vector<double>> fixedDoublesFrom(std::span<const std::uint8_t> bytes, std::size_t count);

}  // namespace tessaryn::db
