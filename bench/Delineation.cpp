// Delineation of the averaged cycle against hand-marked references: the engine's
// P-Q(R) interval, QRS complex and Q-T interval, each compared with the mean over
// the record's annotated beats. QT Database (.q1c, lead 0) and LUDB (lead II).
//
// The engine measures P-Q(R) from the start of P to the Q peak, QRS from the Q peak
// to the S peak and Q-T from the Q peak to the end of T; the references use the
// onset and offset of QRS. A systematic difference of a few tens of milliseconds is
// therefore expected; the spread of the errors shows how well the marks follow the
// waves from record to record.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/core/Morphology.h"
#include "tools/ecgio/WfdbAnnotation.h"

namespace {

using ecgio::WfdbAnnotation;
namespace code = ecgio::wfdbcode;

struct Intervals {
    std::optional<double> pq, qrs, qt;  // ms
};

double mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return s / v.size();
}

// Mean intervals of the annotated beats: "(" p ")" "(" N ")" "(" t ")" sequences.
Intervals referenceIntervals(const std::vector<WfdbAnnotation>& a, double fs) {
    std::vector<double> pq, qrs, qt;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (!ecgio::isBeatAnnotation(a[k].code)) continue;
        if (k == 0 || a[k - 1].code != code::WaveOnset) continue;
        const double qrsOn = a[k - 1].sample;
        std::optional<double> qrsOff, pOn, tOff;
        if (k + 1 < a.size() && a[k + 1].code == code::WaveOffset) qrsOff = a[k + 1].sample;
        // The P wave of this beat: the last "p" before its QRS onset, after the previous beat.
        for (std::size_t j = k - 1; j-- > 0;) {
            if (ecgio::isBeatAnnotation(a[j].code) || a[j].code == code::TWave) break;
            if (a[j].code == code::PWave) {
                if (j > 0 && a[j - 1].code == code::WaveOnset) pOn = a[j - 1].sample;
                break;
            }
        }
        // The T wave: the first "t" after this beat, before the next one.
        for (std::size_t j = k + 1; j < a.size(); ++j) {
            if (ecgio::isBeatAnnotation(a[j].code) || a[j].code == code::PWave) break;
            if (a[j].code == code::TWave) {
                if (j + 1 < a.size() && a[j + 1].code == code::WaveOffset) tOff = a[j + 1].sample;
                break;
            }
        }
        if (pOn) pq.push_back((qrsOn - *pOn) * 1000.0 / fs);
        if (qrsOff) qrs.push_back((*qrsOff - qrsOn) * 1000.0 / fs);
        if (tOff) qt.push_back((*tOff - qrsOn) * 1000.0 / fs);
    }
    Intervals out;
    if (!pq.empty()) out.pq = mean(pq);
    if (!qrs.empty()) out.qrs = mean(qrs);
    if (!qt.empty()) out.qt = mean(qt);
    return out;
}

Intervals engineIntervals(const std::filesystem::path& record, int signal) {
    Intervals out;
    auto lead = bench::readLeadAtEngineRate(record, signal);
    if (!lead.ok()) {
        std::fprintf(stderr, "%s\n", lead.error.c_str());
        std::exit(1);
    }
    const double dt = 1.0 / bench::kEngineRateHz;
    strovel::TEngine engine;
    strovel::TStreamData data;
    strovel::TRitmStruc rhythm;
    bench::analyse(engine, lead.value->mv, dt, data, rhythm);
    if (!engine.doer.additionalParametersAvailable() || data.RRCount < 2) return out;
    const double meanRR = 1000.0 * dt * (data.RRs[data.RRCount - 1].RPos - data.RRs[0].RPos) / (data.RRCount - 1);
    const auto m = strovel::computeMorphology(engine.marker.averagedCycle(), dt, meanRR, engine.doer.analyseNegT());
    const auto& v = m.values.Values;
    if (v[strovel::apPQInterval]) out.pq = *v[strovel::apPQInterval] * 1000.0;
    if (v[strovel::apQRS]) out.qrs = *v[strovel::apQRS] * 1000.0;
    if (v[strovel::apQTInterval]) out.qt = *v[strovel::apQTInterval] * 1000.0;
    return out;
}

struct Errors {
    std::vector<double> pq, qrs, qt;
};

std::string cell(const std::optional<double>& x) {
    if (!x) return "     -";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6.0f", *x);
    return buf;
}

void row(const std::string& name, const Intervals& ref, const Intervals& eng, Errors& errors) {
    auto err = [](const std::optional<double>& e, const std::optional<double>& r, std::vector<double>& sink) {
        std::optional<double> d;
        if (e && r) {
            d = *e - *r;
            sink.push_back(*d);
        }
        return d;
    };
    const auto dpq = err(eng.pq, ref.pq, errors.pq), dqrs = err(eng.qrs, ref.qrs, errors.qrs),
               dqt = err(eng.qt, ref.qt, errors.qt);
    std::printf("| %-9s | %s %s %s | %s %s %s | %s %s %s |\n", name.c_str(), cell(ref.pq).c_str(),
                cell(eng.pq).c_str(), cell(dpq).c_str(), cell(ref.qrs).c_str(), cell(eng.qrs).c_str(),
                cell(dqrs).c_str(), cell(ref.qt).c_str(), cell(eng.qt).c_str(), cell(dqt).c_str());
}

void summary(const char* title, const std::vector<double>& e) {
    if (e.empty()) {
        std::printf("%-6s no record with both values\n", title);
        return;
    }
    const double m = mean(e);
    double ss = 0;
    for (double x : e) ss += (x - m) * (x - m);
    const double sd = e.size() > 1 ? std::sqrt(ss / (e.size() - 1)) : 0.0;
    std::printf("%-6s error %+6.1f ms +- %5.1f ms over %zu records\n", title, m, sd, e.size());
}

void header() {
    std::printf("| record    |  PQ ref    eng    err | QRS ref    eng    err |  QT ref    eng    err |\n");
    std::printf("|-----------|----------------------|----------------------|----------------------|\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? std::filesystem::path(argv[1]) : bench::defaultEcgOpenDir();
    Errors all;
    std::printf("QT Database, lead 0, annotator 1 (.q1c); intervals in ms\n\n");
    header();
    for (const char* rec : {"sel100", "sel102", "sel114", "sel116", "sel14046", "sel16265", "sel803", "sele0104"}) {
        const auto path = dir / "qtdb" / rec;
        auto ann = ecgio::readWfdbAnnotations(path.string() + ".q1c");
        if (!ann.ok()) {
            std::fprintf(stderr, "%s\n", ann.error.c_str());
            return 1;
        }
        row(rec, referenceIntervals(*ann.value, 250.0), engineIntervals(path, 0), all);
    }
    std::printf("\nLUDB, lead II (.ii annotations); intervals in ms\n\n");
    header();
    Errors ludb;
    for (int r = 1; r <= 50; ++r) {
        const auto path = dir / "ludb" / std::to_string(r);
        auto ann = ecgio::readWfdbAnnotations(path.string() + ".ii");
        if (!ann.ok()) {
            std::fprintf(stderr, "%s\n", ann.error.c_str());
            return 1;
        }
        row(std::to_string(r), referenceIntervals(*ann.value, 500.0), engineIntervals(path, 1), ludb);
    }
    for (double x : ludb.pq) all.pq.push_back(x);
    for (double x : ludb.qrs) all.qrs.push_back(x);
    for (double x : ludb.qt) all.qt.push_back(x);
    std::printf("\nAll records (engine minus reference, mean +- standard deviation):\n\n");
    summary("P-Q", all.pq);
    summary("QRS", all.qrs);
    summary("Q-T", all.qt);
    return 0;
}
