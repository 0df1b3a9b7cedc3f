#pragma once
// A noiseless synthetic ECG (P, QRS, T as Gaussian waves) with known beat times.
#include <cmath>
#include <vector>

namespace testecg {

struct Beat {
    double timeSec;      // R peak
    double rAmplitude;   // mV
};

struct Synthetic {
    std::vector<double> mv;
    std::vector<double> rTimes;
};

inline double gauss(double t, double centre, double sigma) {
    const double x = (t - centre) / sigma;
    return std::exp(-0.5 * x * x);
}

// Beats at the given R-R intervals (s), starting at firstR; `shape` scales the T wave.
inline Synthetic makeEcg(double rateHz, double durationSec, const std::vector<double>& rrSec, double firstR = 1.0,
                         double tScale = 1.0) {
    Synthetic s;
    double t = firstR;
    for (std::size_t k = 0; t < durationSec; ++k) {
        s.rTimes.push_back(t);
        t += rrSec[k % rrSec.size()];
    }
    const auto n = static_cast<std::size_t>(durationSec * rateHz);
    s.mv.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = i / rateHz;
        double v = 0.0;
        for (double r : s.rTimes) {
            if (std::fabs(ti - r) > 0.6) continue;
            v += 0.15 * gauss(ti, r - 0.16, 0.02);
            v += -0.10 * gauss(ti, r - 0.025, 0.006);
            v += 1.20 * gauss(ti, r, 0.009);
            v += -0.25 * gauss(ti, r + 0.025, 0.007);
            v += 0.30 * tScale * gauss(ti, r + 0.26, 0.04);
        }
        s.mv[i] = v;
    }
    return s;
}

}  // namespace testecg
