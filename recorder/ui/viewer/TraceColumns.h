#pragma once
// The pixel columns of one trace, kept between frames. A live screen moves a few
// pixels per frame; with columns fixed to absolute sample positions (column of sample
// i = floor(i x pixels per sample)) every finished column stays valid, so a frame
// reads and bins only the samples of its newest columns instead of the whole screen.
#include <cstdint>
#include <functional>
#include <vector>

namespace kelvor {

class TTraceColumns {
public:
    // One column's samples in pixel offsets from the baseline (trunc(value x units per pixel)).
    struct TColumn {
        bool HasData = false;
        bool LeadingGap = false;   // a gap before its first sample
        bool TrailingGap = false;  // a gap after its last sample
        int First = 0, Min = 0, Max = 0;
    };
    // The line runs from column a into the next column b only when no gap lies between.
    static bool Joined(const TColumn& a, const TColumn& b)
    {
        return a.HasData && b.HasData && !a.TrailingGap && !b.LeadingGap;
    }
    // Reads `length` samples from `start`; may return fewer (only what exists yet).
    using TFetch = std::function<std::vector<std::int32_t>(std::int64_t start, std::int64_t length)>;

    static std::int64_t ColumnOf(std::int64_t sample, double pixelsPerSample);
    // The column drawn at x = 0 for a screen that starts at `start`: x of sample i is
    // ColumnOf(i) - ScreenOrigin(start), so the newest sample of a live screen lands on
    // its last column.
    static std::int64_t ScreenOrigin(std::int64_t start, double pixelsPerSample)
    {
        return ColumnOf(start, pixelsPerSample);
    }

    // Anything that changes which column a sample falls in or its height starts over.
    void Reset(double pixelsPerSample, double pixelsPerUnit);
    bool Matches(double pixelsPerSample, double pixelsPerUnit) const
    {
        return fPps == pixelsPerSample && fPpu == pixelsPerUnit;
    }
    // Makes the columns of samples [from, from + length) current, reading only the
    // samples of columns not yet finished. Returns the number of samples read.
    std::int64_t Update(std::int64_t from, std::int64_t length, const TFetch& fetch);

    // Column `c` (absolute); a column without samples when it is not held.
    TColumn At(std::int64_t c) const;
    std::int64_t FirstColumn() const { return fFirst; }
    std::int64_t EndColumn() const { return fFirst + std::int64_t(fCols.size()); }
    std::int64_t FinishedEnd() const { return fFinishedEnd; }

private:
    void Bin(std::int64_t firstSample, const std::vector<std::int32_t>& v);
    double fPps = 0.0, fPpu = 0.0;
    std::int64_t fFromSample = 0;   // first sample binned: the first column may be partial
    std::int64_t fFirst = 0;        // column of fFromSample
    std::vector<TColumn> fCols;
    std::int64_t fFinishedEnd = 0;  // columns before it have all their samples
    bool fEmpty = true;
};

}  // namespace kelvor
