#include "tools/ecgio/BeatCompare.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ecgio {
namespace {

// Time of the position after the last beat: later than any real sample.
constexpr std::int64_t kAfterLast = std::numeric_limits<std::int64_t>::max() / 4;

// One side of the comparison: the beat under consideration and a look-ahead to
// the one after it. The walk begins on a placeholder at sample 0 that is not a
// beat (a match with it is not counted) and ends on kAfterLast.
class BeatCursor {
public:
    explicit BeatCursor(std::span<const std::int64_t> beats) : beats_(beats) {}

    void advance()
    {
        if (position_ <= beats_.size())
            ++position_;
    }
    std::int64_t time() const { return timeAt(position_); }
    std::int64_t nextTime() const { return timeAt(position_ + 1); }
    bool isBeat() const { return position_ >= 1 && position_ <= beats_.size(); }
    bool exhausted() const { return position_ > beats_.size(); }

private:
    // Position 0 is the placeholder, beat k is at position k + 1.
    std::int64_t timeAt(std::size_t position) const
    {
        if (position == 0)
            return 0;
        return position <= beats_.size() ? beats_[position - 1] : kAfterLast;
    }

    std::span<const std::int64_t> beats_;
    std::size_t position_ = 0;
};

// `early` precedes `late` (the other side's beat) by no more than the window.
// They pair up unless the beat after `early` is closer to `late`, except when
// that beat is itself closer still to the beat after `late`: then `late`'s
// successor takes it and `early` keeps `late`.
bool pairs(std::int64_t early, std::int64_t earlyNext, std::int64_t late, std::int64_t lateNext,
           std::int64_t window)
{
    const std::int64_t gap = late - early;
    return gap <= window
        && (gap < std::llabs(late - earlyNext) || std::llabs(lateNext - earlyNext) < std::llabs(late - earlyNext));
}

}  // namespace

double BeatComparison::sensitivity() const
{
    const std::int64_t all = truePositives + falseNegatives;
    return all > 0 ? static_cast<double>(truePositives) / all : 0.0;
}

double BeatComparison::positivePredictivity() const
{
    const std::int64_t all = truePositives + falsePositives;
    return all > 0 ? static_cast<double>(truePositives) / all : 0.0;
}

BeatComparison compareBeats(std::span<const std::int64_t> referenceSamples,
                            std::span<const std::int64_t> testSamples, double fsHz,
                            double matchWindowSec, double startSec, std::int64_t endSample)
{
    const std::int64_t window = std::llround(matchWindowSec * fsHz);
    const std::int64_t start = std::llround(startSec * fsHz);
    BeatComparison result;
    BeatCursor ref(referenceSamples);
    BeatCursor test(testSamples);
    const auto countMatch = [&] {
        if (ref.isBeat() && test.isBeat())
            ++result.truePositives;
        ref.advance();
        test.advance();
    };

    // Reference beats count from the start on. The test side stops on its last
    // beat before the start, which may still be the partner of the first
    // reference beat.
    while (ref.time() < start)
        ref.advance();
    while (test.nextTime() < start)
        test.advance();

    if (ref.time() - test.time() <= window
        && ref.time() - test.time() < std::llabs(ref.time() - test.nextTime())) {
        countMatch();
    } else {
        // A detection within the window after the start whose successor fits
        // the first reference beat better belongs to a beat before the start:
        // it is dropped uncounted.
        test.advance();
        if (test.time() - start <= window
            && std::llabs(ref.time() - test.nextTime()) < std::llabs(ref.time() - test.time()))
            test.advance();
    }

    const auto running = [&] {
        if (ref.exhausted() && test.exhausted())
            return false;
        if (endSample < 0)
            return !ref.exhausted();
        return ref.time() <= endSample || test.time() <= endSample;
    };
    while (running()) {
        if (test.time() < ref.time()) {
            if (pairs(test.time(), test.nextTime(), ref.time(), ref.nextTime(), window)) {
                countMatch();
            } else {
                result.falsePositives += test.isBeat() ? 1 : 0;
                test.advance();
            }
        } else {
            if (pairs(ref.time(), ref.nextTime(), test.time(), test.nextTime(), window)) {
                countMatch();
            } else {
                result.falseNegatives += ref.isBeat() ? 1 : 0;
                ref.advance();
            }
        }
    }
    return result;
}

}  // namespace ecgio
