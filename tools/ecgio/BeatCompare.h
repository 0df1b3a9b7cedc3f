#pragma once
// Beat-by-beat comparison of a QRS detector with reference beats, counted the
// way the AAMI method (and WFDB's bxb) counts QRS detection.
#include <cstdint>
#include <span>

namespace ecgio {

struct BeatComparison {
    std::int64_t truePositives = 0;
    std::int64_t falseNegatives = 0;
    std::int64_t falsePositives = 0;

    double sensitivity() const;           // TP / (TP + FN); 0 when there is nothing to find
    double positivePredictivity() const;  // TP / (TP + FP); 0 when nothing was detected

    bool operator==(const BeatComparison&) const = default;
};

// Compare until the reference beats run out rather than to a record length.
inline constexpr std::int64_t kToLastReferenceBeat = -1;

// Both inputs are sorted sample numbers of beats only (see isBeatAnnotation).
// A test beat matches a reference beat within matchWindowSec unless a
// neighbouring beat is the better partner. Counting starts at startSec (300 s,
// the standard learning period; 0 compares the whole record) and goes on while
// either side still has beats at or before endSample (usually the record length).
BeatComparison compareBeats(std::span<const std::int64_t> referenceSamples,
                            std::span<const std::int64_t> testSamples, double fsHz,
                            double matchWindowSec = 0.15, double startSec = 300.0,
                            std::int64_t endSample = kToLastReferenceBeat);

}  // namespace ecgio
