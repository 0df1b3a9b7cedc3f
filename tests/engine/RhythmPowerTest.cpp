// The rhythmogram's spectrum: FFT, interpolation grid, bands and balance of powers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/core/FftReal.h"
#include "engine/core/RhythmPower.h"

using namespace strovel;

namespace {

struct Rhythm {
    std::vector<double> timesMs, intervalsMs;
};

// Beats whose intervals follow 800 ms + a sine of `hz` (amplitude `amp` ms).
Rhythm sineRhythm(double hz, double seconds, double amp = 40.0) {
    Rhythm r;
    for (double t = 1000; t < seconds * 1000;) {
        const double iv = 800 + amp * std::sin(2 * std::numbers::pi * hz * t / 1000);
        r.timesMs.push_back(t);
        r.intervalsMs.push_back(iv);
        t += iv;
    }
    return r;
}

double peakHz(const TRhythmSpectrum& s) {
    const auto& p = s.spectrum;
    return static_cast<double>(std::max_element(p.begin(), p.end()) - p.begin()) * s.binWidthHz;
}

}  // namespace

TEST(RhythmSpectrum, FftGivesAllNComplexValuesOfTheDft) {
    for (const auto& in : {std::vector<double>{1, -2, 3.5, 0, 7, -1},
                          std::vector<double>{0.5, 2, -3, 4, 1, 1, -6}}) {
        std::vector<double> out;
        fftForward(in, out);
        const auto n = in.size();
        ASSERT_EQ(out.size(), 2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> x;
            for (std::size_t j = 0; j < n; ++j)
                x += in[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(j * k) / n);
            EXPECT_NEAR(out[2 * k], x.real(), 1e-12) << n << ":" << k;
            EXPECT_NEAR(out[2 * k + 1], x.imag(), 1e-12) << n << ":" << k;
        }
    }
}

// A rhythm swinging at 0.03, 0.1 or 0.3 Hz puts its spectral peak there and nearly
// all power into the band of that frequency.
TEST(RhythmSpectrum, SineRhythmPeaksInItsBand) {
    const std::vector<std::pair<double, int>> cases{{0.03, 0}, {0.1, 1}, {0.3, 2}};
    for (const auto& [hz, band] : cases) {
        const Rhythm r = sineRhythm(hz, 600);
        const TRhythmSpectrum s = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, false);
        const double resolutionHz = s.binWidthHz * 10;
        EXPECT_NEAR(peakHz(s), hz, resolutionHz) << hz;
        EXPECT_GT(s.shares[band], 90.0) << hz;
        EXPECT_NEAR(s.shares[0] + s.shares[1] + s.shares[2], 100.0, 1e-9);
    }
}

// Amplitudes are scaled by M div 2: a swing of 40 ms carries a power near 40^2
// at its bin (spread a little over the refined bins between the grid's bins).
TEST(RhythmSpectrum, PowerIsTheSquaredAmplitudeOfTheSwing) {
    const Rhythm r = sineRhythm(0.25, 512);
    const TRhythmSpectrum s = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, false);
    const double peak = *std::max_element(s.spectrum.begin(), s.spectrum.end());
    EXPECT_GT(peak, 0.5 * 40 * 40);
    EXPECT_LT(peak, 1.1 * 40 * 40);
}

TEST(RhythmSpectrum, GridRunsFromTheFirstBeatOneStepPastTheLast) {
    const std::vector<double> t{1000, 1800, 2600, 3450, 4250}, iv{800, 800, 850, 800, 790};
    const TRhythmSpectrum s = rhythmSpectrum(t, iv, 250, false);
    // (4250 - 1000) / 250 = 13 whole steps: the extra node sits at step 14, 15 points.
    ASSERT_EQ(s.nodeX.size(), 6u);
    EXPECT_DOUBLE_EQ(s.nodeX[5], 1000 + 14 * 250);
    EXPECT_DOUBLE_EQ(s.nodeY[5], 790);
    ASSERT_EQ(s.interpolated.size(), 15u);
    double sum = 0;
    for (double v : s.interpolated) sum += v;
    EXPECT_NEAR(sum, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.interpolated[0] + s.interpolatedMean, 800);
    EXPECT_DOUBLE_EQ(s.interpolated[14] + s.interpolatedMean, 790);
    // 7 bins refined tenfold; bin width 1 / (10 * 15 * 0.25 s).
    EXPECT_EQ(s.spectrum.size(), 61u);
    EXPECT_DOUBLE_EQ(s.binWidthHz, 1.0 / 37.5);
}

TEST(RhythmSpectrum, LowestBinsAreClearedAfterThePowerAxisIsTaken) {
    const Rhythm r = sineRhythm(0.1, 300, 40);
    const TRhythmSpectrum s = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, false);
    const int cleared = std::max(s.bands[bdVlfStart], 4);
    for (int i = 0; i <= cleared; ++i) EXPECT_EQ(s.spectrum[i], 0.0) << i;
    EXPECT_GT(s.spectrum[cleared + 1], 0.0);
    EXPECT_DOUBLE_EQ(s.powerAxisMax,
                     *std::max_element(s.spectrum.begin() + s.bands[bdLfStart], s.spectrum.end()));
    EXPECT_GT(s.bands[bdLfStart], s.bands[bdVlfStart]);
    EXPECT_GT(s.bands[bdHfEnd], s.bands[bdHfStart]);
}

TEST(RhythmSpectrum, TwoBandModeSharesLfAndHfAndMarksVlfMinusOne) {
    const Rhythm r = sineRhythm(0.1, 300, 40);
    const TRhythmSpectrum three = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, false);
    const TRhythmSpectrum two = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, true);
    EXPECT_EQ(two.shares[0], -1.0);
    EXPECT_NEAR(two.shares[1] + two.shares[2], 100.0, 1e-9);
    EXPECT_NEAR(two.shares[1] / two.shares[2], three.shares[1] / three.shares[2], 1e-9);
}

// A 2 s step puts the Nyquist frequency at 0.25 Hz: the HF band runs past the
// spectrum and its missing bins count as 0.
TEST(RhythmSpectrum, CoarseGridEndsBeforeTheHfBand) {
    const Rhythm r = sineRhythm(0.1, 300, 40);
    const TRhythmSpectrum s = rhythmSpectrum(r.timesMs, r.intervalsMs, 2000, false);
    EXPECT_GT(s.bands[bdHfEnd], static_cast<int>(s.spectrum.size()));
    EXPECT_NEAR(s.shares[0] + s.shares[1] + s.shares[2], 100.0, 1e-9);
    EXPECT_GT(s.shares[1], 80.0);
}

// Fewer than three spectrum bins leave the spline without an interior node: two
// bins are refined along their straight line, one bin stays alone.
TEST(RhythmSpectrum, VeryShortRhythmsStillGiveASpectrum) {
    const std::vector<std::pair<std::vector<double>, std::size_t>> cases{
        {{1000, 1800}, 11},  // 800 ms: 3 steps + 2 = 5 grid points, 2 bins
        {{1000, 1200}, 1},   // 200 ms: 0 steps + 2 = 2 grid points, 1 bin
    };
    for (const auto& [t, size] : cases) {
        const std::vector<double> iv{t[1] - t[0], 900};
        const TRhythmSpectrum s = rhythmSpectrum(t, iv, 250, false);
        EXPECT_EQ(s.spectrum.size(), size);
        for (double v : s.spectrum) EXPECT_TRUE(std::isfinite(v) && v >= 0);
    }
}
