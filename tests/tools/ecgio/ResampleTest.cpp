/*
 * Checks ecgio::resample over five rate pairs, rising and falling, by integer and non-integer
 * ratios. A 5 Hz sine must match the analytic sine at the new rate, except near the ends. A narrow
 * Gaussian pulse must keep its peak time to within one output sample. Output lengths, the
 * same-rate case, empty input and invalid rates follow fixed rules.
 */
#include "tools/ecgio/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

using ecgio::resample;

namespace {

// Samples f at the times i / rateHz for round(duration × rate) points. For example, 4 s at 360 Hz
// gives 1440 samples.
std::vector<double> sampled(double rateHz, double durationSec, auto&& f)
{
    std::vector<double> out(static_cast<std::size_t>(std::llround(durationSec * rateHz)));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = f(i / rateHz);
    return out;
}

struct Rates {
    double inHz;
    double outHz;
};
const Rates kRatePairs[] = {{360, 512}, {360, 500}, {500, 250}, {250, 360}, {1000, 500}};

}  // namespace

TEST(Resample, SineMatchesAnalyticSineAtNewRate)
{
    const auto sine = [](double t) { return std::sin(2 * std::numbers::pi * 5.0 * t); };
    for (const Rates& r : kRatePairs) {
        SCOPED_TRACE(testing::Message() << r.inHz << " -> " << r.outHz);
        const std::vector<double> out = resample(sampled(r.inHz, 4.0, sine), r.inHz, r.outHz);
        // The output length is round(duration × outHz): for 4 s at 512 Hz that is 2048.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(std::llround(4.0 * r.outHz)));
        double worst = 0.0;
        // The filter needs a little signal on each side; the ends are not judged.
        for (std::size_t j = static_cast<std::size_t>(0.5 * r.outHz); j + 0.5 * r.outHz < out.size(); ++j)
            worst = std::max(worst, std::fabs(out[j] - sine(j / r.outHz)));
        // The bound applies only between half a second from each end, the stretch the loop above
        // walks.
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(Resample, NarrowPeakKeepsItsTime)
{
    const double peakSec = 1.2345;
    // A Gaussian with an 8 ms spread, about as narrow as a QRS peak. Its maximum lies between
    // sample times at every rate.
    const auto pulse = [&](double t) { return std::exp(-0.5 * std::pow((t - peakSec) / 0.008, 2)); };
    for (const Rates& r : kRatePairs) {
        SCOPED_TRACE(testing::Message() << r.inHz << " -> " << r.outHz);
        const std::vector<double> out = resample(sampled(r.inHz, 3.0, pulse), r.inHz, r.outHz);
        const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
        // Peak index over outHz gives seconds. One output period is the allowed error.
        EXPECT_NEAR(peak / r.outHz, peakSec, 1.0 / r.outHz);
    }
}

TEST(Resample, LengthsAndTrivialCases)
{
    const std::vector<double> in = {1, 2, 3, 4, 5, 6, 7};
    // At equal rates the input comes back unchanged.
    EXPECT_EQ(resample(in, 360, 360), in);
    EXPECT_EQ(resample(in, 360, 500).size(), 10u);  // 9.72 rounds up
    EXPECT_EQ(resample(in, 500, 360).size(), 5u);   // 5.04 rounds down
    // Empty input gives empty output and raises no error.
    EXPECT_TRUE(resample({}, 360, 500).empty());
    // A zero, negative or NaN rate is refused with std::invalid_argument.
    EXPECT_THROW(resample(in, 0, 500), std::invalid_argument);
    EXPECT_THROW(resample(in, 360, -1), std::invalid_argument);
    EXPECT_THROW(resample(in, 360, std::nan("")), std::invalid_argument);
}
