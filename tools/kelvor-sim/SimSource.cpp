/*
 * Implements the two sources behind MakeGeneratorSource and MakeRecordSource. The generator keeps
 * a growing list of beat times in seconds, drawn from a seeded generator, and sums Gaussian waves
 * around the nearest beats to give each lead's value; Beats reports that same list converted to
 * stream samples. The record source holds every channel in memory, finds R peaks on the first
 * channel once at construction, and maps stream samples to record samples through RecordIndex,
 * which plays the record once and then loops between two chosen R peaks. Its Beats replays the
 * peak positions through the same mapping, so events line up with the shown signal.
 */
#include "tools/kelvor-sim/SimSource.h"

#include "analysis/core/files/TsrFile.h"
#include "tools/ecgio/WfdbRecord.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kelvor::sim {

namespace {

constexpr const char* kGeneratorLeads[] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};

class TGeneratorSource : public TSimSource {
public:
    // Seeds the list with one beat at 0.4 s so Extend always has a back() to grow from.
    explicit TGeneratorSource(std::uint64_t seed) : fRng(seed) { fBeatSec.push_back(0.4); }
    int SignalCount() const override { return 8; }
    std::string SignalName(int s) const override { return kGeneratorLeads[s % 8]; }

    // Extend only ever appends and draws from the generator in order, so the beat list for a seed
    // is the same whatever order samples are asked for.
    double ValueMv(int s, std::int64_t n, int rateHz) override {
        const double t = double(n) / rateHz;
        Extend(t + 2.0);
        // upper_bound gives the first beat after t; the one before it is the last beat at or
        // before t.
        auto it = std::upper_bound(fBeatSec.begin(), fBeatSec.end(), t);
        double v = 0;
        // Beats are at least 0.7 s apart, so only the two around t reach it.
        if (it != fBeatSec.begin()) v += Beat(s, t - *(it - 1));
        if (it != fBeatSec.end()) v += Beat(s, t - *it);
        return v;
    }

    void Beats(std::int64_t from, std::int64_t to, int rateHz, std::vector<std::int64_t>& out) override {
        Extend(double(to) / rateHz + 2.0);
        for (double b : fBeatSec) {
            // Rounds to the nearest stream sample, e.g. a beat at 1.2345 s at 250 Hz gives 308.6
            // and so sample 309.
            const auto n = std::int64_t(std::llround(b * rateHz));
            // The list is ascending, so nothing later can fall below `to`.
            if (n >= to) break;
            if (n >= from) out.push_back(n);
        }
    }

private:
    // Each interval is 60/72 s plus up to 0.08 s either way, so about 0.753 to 0.913 s, i.e. 66 to
    // 80 bpm.
    void Extend(double untilSec) {
        std::uniform_real_distribution<double> jitter(-0.08, 0.08);
        while (fBeatSec.back() < untilSec) fBeatSec.push_back(fBeatSec.back() + 60.0 / 72.0 + jitter(fRng));
    }
    // One beat centred on its R peak (dt = 0), in mV.
    static double Beat(int s, double dt) {
        static const double kR[] = {0.9, 1.2, -0.5, 0.6, 1.0, 1.4, 1.3, 1.0};
        static const double kT[] = {0.2, 0.3, 0.1, 0.35, 0.4, 0.35, 0.3, 0.25};
        // A Gaussian of amplitude a mV, centred c seconds from the R peak, with width w seconds;
        // five are summed, and only the R and last wave's amplitudes differ by lead.
        auto g = [dt](double c, double w, double a) { return a * std::exp(-0.5 * (dt - c) * (dt - c) / (w * w)); };
        const int i = s % 8;
        return g(-0.16, 0.025, 0.12) + g(-0.025, 0.008, -0.1) + g(0, 0.011, kR[i]) + g(0.03, 0.009, -0.2) +
               g(0.26, 0.045, kT[i]);
    }
    std::mt19937_64 fRng;
    std::vector<double> fBeatSec;
};

class TRecordSource : public TSimSource {
public:
    TRecordSource(std::vector<std::string> names, std::vector<std::vector<double>> samples, double fs)
        : fNames(std::move(names)), fSamples(std::move(samples)), fFs(fs) {
        fLength = fSamples.empty() ? 0 : std::int64_t(fSamples[0].size());
        DetectBeats();
        // After the first pass the record repeats from its first R peak to its last, so the
        // seam joins two R peaks: no cut beat and no impossible heart rate where it loops.
        // A detection much closer to its neighbour than the record's usual interval is a cut
        // beat at the record's edge, not an R peak to join at.
        fLoopEnd = fLength;
        // With fewer than three peaks there is no useful median interval, so the whole record
        // loops from sample 0 to its end.
        if (fPeaks.size() >= 3) {
            std::vector<std::int64_t> rr;
            for (std::size_t i = 1; i < fPeaks.size(); ++i) rr.push_back(fPeaks[i] - fPeaks[i - 1]);
            // Median RR interval; a neighbour closer than 70 % of it is treated as a cut beat,
            // e.g. median 300 samples gives a 210 limit, so a last interval of 120 drops the last
            // peak.
            std::nth_element(rr.begin(), rr.begin() + std::ptrdiff_t(rr.size() / 2), rr.end());
            const double shortest = 0.7 * double(rr[rr.size() / 2]);
            std::size_t first = 0, last = fPeaks.size() - 1;
            while (last > first + 1 && double(fPeaks[last] - fPeaks[last - 1]) < shortest) --last;
            while (first + 1 < last && double(fPeaks[first + 1] - fPeaks[first]) < shortest) ++first;
            fLoopStart = fPeaks[first];
            fLoopEnd = fPeaks[last];
        }
    }
    int SignalCount() const override { return int(fSamples.size()); }
    std::string SignalName(int s) const override { return fNames[std::size_t(s)]; }
    double ValueMv(int s, std::int64_t n, int rateHz) override {
        if (fLength == 0) return 0;
        // Stream sample n maps to record time n·fs/rate, truncated: n = 1000 at 250 Hz on a 360 Hz
        // record reads record time 1440. Non-finite samples are sent as 0.
        const double v = fSamples[std::size_t(s)][std::size_t(RecordIndex(std::int64_t(double(n) * fFs / rateHz)))];
        return std::isfinite(v) ? v : 0.0;
    }
    void Beats(std::int64_t from, std::int64_t to, int rateHz, std::vector<std::int64_t>& out) override {
        if (fPeaks.empty() || fLength == 0) return;
        const double scale = rateHz / fFs;  // record samples to stream samples
        const auto emit = [&](double m) {
            // ceil gives the first stream sample whose record time reaches m, which is where
            // ValueMv first shows that peak.
            const auto n = std::int64_t(std::ceil(m * scale));
            if (n >= from && n < to) out.push_back(n);
        };
        // The peak at fLoopEnd is left out here because each loop reproduces it as the peak at
        // fLoopStart.
        for (std::int64_t p : fPeaks)
            if (p < fLoopEnd) emit(double(p));
        const double loop = double(fLoopEnd - fLoopStart);
        const double firstPass = double(fLoopEnd);
        const double toRecord = double(to) / scale;
        // Starts at the first loop that can reach `from`, clamped at 0, so a late window does not
        // walk every earlier loop; loop k begins at record time firstPass + k·loop.
        for (auto k = std::max<std::int64_t>(0, std::int64_t(std::floor((double(from) / scale - firstPass) / loop)));
             firstPass + double(k) * loop < toRecord; ++k)
            for (std::int64_t p : fPeaks)
                if (p >= fLoopStart && p < fLoopEnd) emit(firstPass + double(k) * loop + double(p - fLoopStart));
    }

private:
    // Steepest-slope search with a 250 ms refractory time; good enough to place the
    // recorder's heart-rate events.
    void DetectBeats() {
        // At least three samples are needed to form a difference and a percentile.
        if (fLength < 3) return;
        const auto& x = fSamples[0];
        std::vector<double> d(std::size_t(fLength), 0.0);
        for (std::size_t i = 1; i < d.size(); ++i) d[i] = std::abs(x[i] - x[i - 1]);
        std::vector<double> sorted = d;
        std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() * 98 / 100), sorted.end());
        // The threshold is half the 98th percentile of the absolute first difference, so it scales
        // with the record's own amplitude.
        const double thr = 0.5 * sorted[sorted.size() * 98 / 100];
        const auto refractory = std::int64_t(0.25 * fFs);
        // Starting at -refractory lets sample 0 trigger a detection.
        std::int64_t last = -refractory;
        for (std::int64_t i = 0; i < fLength; ++i) {
            if (d[std::size_t(i)] < thr || i - last < refractory) continue;
            std::int64_t best = i;
            // Within 80 ms of the steep slope, the sample of largest absolute amplitude is taken
            // as the peak.
            for (std::int64_t j = i; j < std::min(fLength, i + std::int64_t(0.08 * fFs)); ++j)
                if (std::abs(x[std::size_t(j)]) > std::abs(x[std::size_t(best)])) best = j;
            fPeaks.push_back(best);
            last = best;
            // Resuming after the peak makes the 250 ms refractory time count from the peak, not
            // from the slope.
            i = best;
        }
    }
    // The record sample shown at record time m (m >= 0).
    std::int64_t RecordIndex(std::int64_t m) const {
        // The first pass plays the record as is; negative times clamp to sample 0.
        if (m < fLoopEnd) return std::max<std::int64_t>(m, 0);
        // With fLoopStart 100 and fLoopEnd 1100, m = 1100 maps to 100 and m = 2150 to 150.
        return fLoopStart + (m - fLoopEnd) % (fLoopEnd - fLoopStart);
    }
    std::vector<std::string> fNames;
    std::vector<std::vector<double>> fSamples;
    double fFs;
    std::int64_t fLength = 0;
    std::int64_t fLoopStart = 0;
    std::int64_t fLoopEnd = 0;
    std::vector<std::int64_t> fPeaks;
};

}  // namespace

std::unique_ptr<TSimSource> MakeGeneratorSource(std::uint64_t seed) { return std::make_unique<TGeneratorSource>(seed); }

std::unique_ptr<TSimSource> MakeRecordSource(const std::string& path, std::string* error) {
    // A .tsr file is one channel named "1", its rate derived from the sample period.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".tsr") {
        auto r = tessaryn::readTsrFile(path);
        if (!r.ok()) {
            if (error) *error = r.message;
            return nullptr;
        }
        const double fs = 1.0 / r.value->header.samplePeriodSec;
        return std::make_unique<TRecordSource>(std::vector<std::string>{"1"},
                                               std::vector<std::vector<double>>{std::move(r.value->samplesMv)}, fs);
    }
    std::string rec = path;
    // The WFDB reader is given the record name, so a trailing ".hea" is stripped.
    if (rec.size() > 4 && rec.substr(rec.size() - 4) == ".hea") rec.resize(rec.size() - 4);
    auto r = ecgio::readWfdbRecord(rec);
    if (!r.ok()) {
        if (error) *error = r.error;
        return nullptr;
    }
    std::vector<std::string> names;
    for (const auto& s : r.value->header.signals) names.push_back(s.description);
    return std::make_unique<TRecordSource>(std::move(names), std::move(r.value->samplesMv), r.value->header.fsHz);
}

}  // namespace kelvor::sim
