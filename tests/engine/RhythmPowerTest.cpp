// The rhythmogram's spectrum: FFT, interpolation grid, bands and balance of powers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

namespace {

// `pairs` pairs of intervals of 450 and 550 ms, then `extraMs`, then 450 ms: the
// first beat to the last spans pairs * 1000 + extraMs, which sets the grid.
Rhythm onGrid(int pairs, double extraMs) {
    std::vector<double> iv;
    for (int i = 0; i < pairs; ++i) {
        iv.push_back(450);
        iv.push_back(550);
    }
    iv.push_back(extraMs);
    iv.push_back(450);
    Rhythm r;
    double t = 1000;
    for (double v : iv) {
        r.timesMs.push_back(t);
        r.intervalsMs.push_back(v);
        t += v;
    }
    return r;
}

}  // namespace

// With M grid points of 250 ms the bin width is 1 / (2.5 M) Hz, so the band edges
// fall on bins 0.0375 M, 0.1 M, 0.375 M and M: halves come often and go to even.
TEST(RhythmSpectrum, BandIndicesRoundHalvesToEven) {
    struct Case {
        int pairs;
        double extraMs;
        std::size_t gridPoints;
        std::array<int, 4> bands;
    } cases[] = {
        {5, 750, 25, {1, 2, 9, 25}},        // LF start 2.5
        {6, 500, 28, {1, 3, 10, 28}},       // HF start 10.5
        {10, 500, 44, {2, 4, 16, 44}},      // HF start 16.5
        {69, 500, 280, {10, 28, 105, 280}},  // VLF start 10.5
    };
    for (const auto& c : cases) {
        const Rhythm r = onGrid(c.pairs, c.extraMs);
        const TRhythmSpectrum s = rhythmSpectrum(r.timesMs, r.intervalsMs, 250, false);
        ASSERT_EQ(s.interpolated.size(), c.gridPoints);
        EXPECT_EQ(s.bands, c.bands) << c.gridPoints;
    }
}

// The lowest bins are cleared up to the VLF start, but never fewer than bins 0..4;
// the power axis is taken before that.
TEST(RhythmSpectrum, BinsUpToTheVlfStartAndAtLeastUpToFourAreCleared) {
    struct Case {
        Rhythm rhythm;
        int lastCleared;
    };
    const Case cases[] = {
        {onGrid(6, 500), 4},             // 28 grid points: VLF start 1
        {sineRhythm(0.1, 300, 40), 45},  // 1199 grid points: VLF start 45
    };
    for (const auto& c : cases) {
        const TRhythmSpectrum s = rhythmSpectrum(c.rhythm.timesMs, c.rhythm.intervalsMs, 250, false);
        ASSERT_GT(s.spectrum.size(), static_cast<std::size_t>(c.lastCleared + 1));
        for (int i = 0; i <= c.lastCleared; ++i) EXPECT_EQ(s.spectrum[i], 0.0) << c.lastCleared << ": " << i;
        EXPECT_GT(s.spectrum[c.lastCleared + 1], 0.0) << c.lastCleared;
        EXPECT_GE(s.powerAxisMax,
                  *std::max_element(s.spectrum.begin() + s.bands[bdLfStart], s.spectrum.end()));
    }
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

namespace {

// Intervals alternating 700 and 800 ms from 1000 ms on.
Rhythm alternating(int intervals) {
    Rhythm r;
    double t = 1000;
    for (int i = 0; i < intervals; ++i) {
        const double iv = i % 2 ? 800 : 700;
        r.timesMs.push_back(t);
        r.intervalsMs.push_back(iv);
        t += iv;
    }
    return r;
}

Rhythm regular(int intervals) {
    Rhythm r;
    for (int i = 0; i < intervals; ++i) {
        r.timesMs.push_back(1000 + 800.0 * i);
        r.intervalsMs.push_back(800);
    }
    return r;
}

// R peaks every 0.8 s written in seconds (1.0, 1.8, 2.6 ...) and turned into ms:
// the intervals differ from 800 ms only in the last bits of the doubles.
Rhythm regularFromSeconds(int intervals) {
    Rhythm r;
    for (int i = 0; i < intervals; ++i) {
        const double s0 = 1.0 + 0.8 * i, s1 = 1.0 + 0.8 * (i + 1);
        r.timesMs.push_back(s0 * 1000.0);
        r.intervalsMs.push_back((s1 - s0) * 1000.0);
    }
    return r;
}

}  // namespace

// Shares are given only when every band of the total holds a bin of the spectrum
// itself (not one interpolated by the refinement) and the series varies beyond
// rounding noise; otherwise all three are absent (-1).
TEST(RhythmSpectrum, SharesAreAbsentWithoutEvidence) {
    const double absent = -1.0;
    struct Case {
        const char* name;
        Rhythm rhythm;
        bool twoBands;
        bool given;
    };
    const std::vector<Case> cases{
        // Three R peaks: 5 grid points, spectrum bins at 0 and 0.8 Hz, nothing between.
        {"three peaks", {{1000, 1800}, {800, 900}}, false, false},
        {"three peaks, two bands", {{1000, 1800}, {800, 900}}, true, false},
        {"every interval exactly 800 ms", regular(300), false, false},
        {"every interval 800 ms from decimal seconds", regularFromSeconds(300), false, false},
        {"every interval 800 ms from decimal seconds, two bands", regularFromSeconds(300), true, false},
        // 12 intervals, 34 grid points, df = 1/85 Hz: bands 1, 3, 13, 34, bins up to
        // 4 cleared. The spectrum's own bins (every tenth) at 10, 20, 30 fall in LF
        // and HF but none in VLF (after 4 up to 3).
        {"8 s: no bin of VLF", alternating(12), false, false},
        {"8 s, two bands: LF and HF hold bins", alternating(12), true, true},
        // 40 intervals, 118 grid points: VLF runs after 4 up to 12 and holds bin 10.
        {"30 s", alternating(40), false, true},
    };
    for (const Case& c : cases) {
        const TRhythmSpectrum s = rhythmSpectrum(c.rhythm.timesMs, c.rhythm.intervalsMs, 250, c.twoBands);
        if (!c.given) {
            EXPECT_EQ(s.shares[0], absent) << c.name;
            EXPECT_EQ(s.shares[1], absent) << c.name;
            EXPECT_EQ(s.shares[2], absent) << c.name;
            continue;
        }
        EXPECT_EQ(s.shares[0] == absent, c.twoBands) << c.name;
        EXPECT_GT(s.shares[1], 0.0) << c.name;
        EXPECT_GT(s.shares[2], 0.0) << c.name;
        EXPECT_NEAR((c.twoBands ? 0.0 : s.shares[0]) + s.shares[1] + s.shares[2], 100.0, 1e-9) << c.name;
    }
}
