#include "recorder/ui/viewer/TraceColumns.h"

#include "recorder/ui/viewer/SignalViewModel.h"

#include <algorithm>
#include <cmath>

namespace kelvor {

std::int64_t TTraceColumns::ColumnOf(std::int64_t sample, double pixelsPerSample)
{
    return std::int64_t(std::floor(double(sample) * pixelsPerSample));
}

void TTraceColumns::Reset(double pixelsPerSample, double pixelsPerUnit)
{
    fPps = pixelsPerSample;
    fPpu = pixelsPerUnit;
    fCols.clear();
    fEmpty = true;
    fFirst = fFinishedEnd = 0;
}

TTraceColumns::TColumn TTraceColumns::At(std::int64_t c) const
{
    if (c < fFirst || c >= EndColumn())
        return {};
    return fCols[std::size_t(c - fFirst)];
}

std::int64_t TTraceColumns::Update(std::int64_t from, std::int64_t length, const TFetch& fetch)
{
    if (length <= 0 || !(fPps > 0))
        return 0;
    const std::int64_t to = from + length;  // exclusive
    // Columns are only extended to the right; a view that starts left of what is held,
    // or leaves a hole after it, starts over.
    if (!fEmpty && (from < fFromSample || ColumnOf(from, fPps) > fFinishedEnd)) {
        fCols.clear();
        fEmpty = true;
    }
    std::int64_t readFrom = from;
    if (fEmpty) {
        fFromSample = from;
        fFirst = fFinishedEnd = ColumnOf(from, fPps);
    } else {
        // Unfinished columns are binned again from their first sample.
        if (fFinishedEnd < EndColumn())
            fCols.resize(std::size_t(fFinishedEnd - fFirst));
        readFrom = std::max(fFromSample, std::int64_t(std::ceil(double(fFinishedEnd) / fPps)) - 1);
        while (ColumnOf(readFrom, fPps) < fFinishedEnd)
            ++readFrom;
        while (readFrom > fFromSample && ColumnOf(readFrom - 1, fPps) >= fFinishedEnd)
            --readFrom;
    }
    fEmpty = false;
    if (readFrom >= to)
        return 0;
    const std::vector<std::int32_t> v = fetch(readFrom, to - readFrom);
    Bin(readFrom, v);
    // Everything before the column of the newest sample read is final.
    const std::int64_t lastRead = readFrom + std::int64_t(v.size()) - 1;
    const std::int64_t newest = v.empty() ? fFinishedEnd : ColumnOf(lastRead, fPps);
    // A column is finished when a sample of a later column exists, or the read ended
    // exactly at the column's last sample within a fully delivered request.
    std::int64_t finished = newest;
    if (std::int64_t(v.size()) == to - readFrom && ColumnOf(lastRead + 1, fPps) > newest)
        finished = newest + 1;
    fFinishedEnd = std::max(fFinishedEnd, finished);
    // Keep a bounded history: a few screens left of the view are enough.
    const std::int64_t keepFrom = ColumnOf(from, fPps) - 4096;
    if (keepFrom > fFirst && keepFrom < fFinishedEnd) {
        fCols.erase(fCols.begin(), fCols.begin() + (keepFrom - fFirst));
        fFirst = keepFrom;
        fFromSample = std::int64_t(std::ceil(double(keepFrom) / fPps)) - 1;
        while (ColumnOf(fFromSample, fPps) < keepFrom)
            ++fFromSample;
    }
    return std::int64_t(v.size());
}

void TTraceColumns::Bin(std::int64_t firstSample, const std::vector<std::int32_t>& v)
{
    for (std::size_t k = 0; k < v.size(); ++k) {
        const std::int32_t value = v[k];
        const std::int64_t c = ColumnOf(firstSample + std::int64_t(k), fPps);
        if (c >= EndColumn())
            fCols.resize(std::size_t(c - fFirst + 1));
        TColumn& col = fCols[std::size_t(c - fFirst)];
        if (value == cViewOutOfSignal || value == cViewOutOfSignalAlt) {
            (col.HasData ? col.TrailingGap : col.LeadingGap) = true;
            continue;
        }
        const int dy = int(std::clamp(std::trunc(double(value) * fPpu), -32000.0, 32000.0));
        if (!col.HasData) {
            col.HasData = true;
            col.First = col.Min = col.Max = dy;
        } else {
            // A gap narrower than the column does not show at this scale.
            col.TrailingGap = false;
            col.Min = std::min(col.Min, dy);
            col.Max = std::max(col.Max, dy);
        }
    }
}

}  // namespace kelvor
