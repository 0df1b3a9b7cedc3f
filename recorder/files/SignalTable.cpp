/*
 * Reads timed signal data from the data blocks of a record file through a per-type cue index.
 * TSignalTable binary-searches the cues for the first entry overlapping a request. It loads each
 * entry, checks it against its block, decodes it into interleaved frames and keeps the result in a
 * small least-recently-used cache. Gaps and damaged entries read as 0x7FFF. TEcgSignalTable
 * overrides decoding for ADPCM and for rebuilding dropped leads, TBeatTable returns beat lists
 * instead of samples, and TStoredCueList loads a large index from disk one page at a time.
 */
#include "recorder/files/SignalTable.h"

#include "recorder/files/ImaAdpcm.h"

#include <algorithm>
#include <limits>

namespace kelvor {
namespace {

// Number of decoded entries Decoded keeps before it overwrites the least recently used one.
constexpr std::size_t kCacheEntries = 48;  // a 10 s window of 12 leads at 1000 Hz needs 16

std::int32_t ClampSample(std::int64_t v)
{
    // 0x7FFF is the out-of-signal marker, so a computed sample stops one below it.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -32768, cOutOfSignalValue - 1));
}

// round(x / 2), ties to even.
std::int64_t HalfRoundEven(std::int64_t x)
{
    // Division rounded toward minus infinity; for x = -3, -((3 + 1) / 2) gives -2.
    const std::int64_t f = x >= 0 ? x / 2 : -((-x + 1) / 2);
    if (x % 2 == 0)
        return f;
    // Odd x is an exact half: keep the floor or add one, whichever is even. x = 3 gives 2, x = 5
    // gives 2, x = -1 gives 0.
    return f % 2 == 0 ? f : f + 1;
}

}  // namespace

TStoredCueList::TStoredCueList(TByteStream& s, const TCues& tag)
    : fStream(s), fFirst(tag.FirstCuePos), fCount(tag.CuesCount), fType(tag.DataType)
{
}

TCuePoint TStoredCueList::At(std::size_t i)
{
    // Start of the 64-cue page holding i; i = 130 gives 128. fPageStart starts at SIZE_MAX, so the
    // first call always loads.
    const std::size_t page = i / cPage * cPage;
    if (page != fPageStart) {
        // The last page may be short: with 150 cues, page 128 holds 22.
        const std::size_t n = std::min(cPage, fCount - page);
        std::vector<std::uint8_t> buf(n * cCuePointSize);
        fStream.ReadExact(fFirst + page * cCuePointSize, buf.data(), buf.size(), "cue points");
        TLeReader r(buf);
        fPage.resize(n);
        for (TCuePoint& c : fPage) {
            c.CueTime = r.I32();
            c.CueTimeLength = r.I32();
            c.CuePosition = r.I64();
            // The data type comes from the cues tag, since stored points do not hold it.
            c.DataType = fType;
            c.DataSize = 0;  // read from the entry header when the entry is loaded
        }
        fPageStart = page;
    }
    // Returned by value, so a later page load does not change a caller's copy.
    return fPage[i - page];
}

TSignalTable::TSignalTable(TByteStream& s, std::uint8_t dataType, int channels, int sampleBytes,
                           std::unique_ptr<TCueList> cues, TLogFn log)
    : fStream(s), fType(dataType), fChannels(channels), fSampleBytes(sampleBytes), fCues(std::move(cues)),
      fLog(std::move(log))
{
    // Without an index, an empty in-memory list makes Read return only out-of-signal values.
    if (!fCues)
        fCues = std::make_unique<TMemoryCueList>();
}

std::int64_t TSignalTable::StartTime()
{
    return fCues->Count() ? fCues->At(0).CueTime : 0;
}

std::int64_t TSignalTable::EndTime()
{
    if (!fCues->Count())
        return 0;
    const TCuePoint last = fCues->At(fCues->Count() - 1);
    // A negative length counts as zero, so the end is never before the last cue's start.
    return std::int64_t(last.CueTime) + std::max(0, last.CueTimeLength);
}

std::size_t TSignalTable::FirstEndingAfter(std::int64_t time)
{
    // The binary search assumes cue end times rise with the index; it returns Count() when no cue
    // ends after time.
    std::size_t lo = 0, hi = fCues->Count();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const TCuePoint c = fCues->At(mid);
        if (std::int64_t(c.CueTime) + c.CueTimeLength > time)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void TSignalTable::Report(const std::string& what)
{
    fLastError = "GetChannelBuf Exception " + what;
    if (fLog)
        fLog(fLastError);
}

std::vector<std::uint8_t> TSignalTable::LoadEntry(const TCuePoint& cue)
{
    const std::string where = "entry of data type " + std::to_string(fType) + " at offset "
                              + std::to_string(cue.CuePosition);
    if (cue.CuePosition < std::int64_t(cDataBlockSize))
        fStream.Fail(where + " lies outside the data blocks");
    const auto pos = static_cast<std::uint64_t>(cue.CuePosition);
    // The entry header must lie after the block head and fit before the end of the block that
    // holds it.
    const std::uint64_t blockStart = pos / cDataBlockSize * cDataBlockSize;
    if (pos - blockStart < cBlockHeadSize || cDataBlockSize - (pos - blockStart) < cEntryHeaderSize)
        fStream.Fail(where + " is not where a block holds entries");
    std::uint8_t h[cEntryHeaderSize];
    fStream.ReadExact(pos, h, sizeof h, "data entry header");
    // Entry header: type at byte 0, 32-bit little-endian time at 1, 16-bit payload size at 5. The
    // time is compared in 32 bits, as stored.
    const std::uint32_t time = LeU32(h + 1);
    const std::uint16_t size = LeU16(h + 5);
    if (h[0] != fType || time != static_cast<std::uint32_t>(cue.CueTime))
        fStream.Fail(where + " holds type " + std::to_string(h[0]) + " time " + std::to_string(time)
                     + ", the index says time " + std::to_string(cue.CueTime));
    // The payload must end inside the same block.
    if (pos + cEntryHeaderSize + size > blockStart + cDataBlockSize)
        fStream.Fail(where + " claims " + std::to_string(size) + " bytes, past the end of its block");
    std::vector<std::uint8_t> data(size);
    fStream.ReadExact(pos + cEntryHeaderSize, data.data(), data.size(), "data entry");
    return data;
}

void TSignalTable::Decode(std::span<const std::uint8_t> data, TDecoded& out)
{
    const std::size_t frameBytes = std::size_t(fChannels) * std::size_t(fSampleBytes);
    // Bytes short of a whole frame are dropped: 14 bytes of 3 two-byte channels give 2 frames.
    out.Frames = std::int64_t(data.size() / frameBytes);
    out.Values.resize(std::size_t(out.Frames) * std::size_t(fChannels));
    for (std::size_t i = 0; i < out.Values.size(); ++i) {
        const std::uint8_t* p = data.data() + i * std::size_t(fSampleBytes);
        // 4-byte samples are read as int32, all others as sign-extended int16.
        out.Values[i] = fSampleBytes == 4 ? static_cast<std::int32_t>(LeU32(p)) : static_cast<std::int16_t>(LeU16(p));
    }
}

const TSignalTable::TDecoded& TSignalTable::Decoded(std::size_t cueIndex)
{
    const TCuePoint cue = fCues->At(cueIndex);
    // Cache lookup by file offset, a linear scan over at most kCacheEntries entries.
    for (TDecoded& d : fCache)
        if (d.CuePosition == cue.CuePosition) {
            d.Used = ++fClock;
            return d;
        }
    TDecoded fresh;
    fresh.CuePosition = cue.CuePosition;
    fresh.Time = cue.CueTime;
    // On failure the entry is cached empty, so later reads give 0x7FFF without reloading it, and
    // fReported keeps the log to one message per offset.
    try {
        Decode(LoadEntry(cue), fresh);
    } catch (const EBsecError& e) {
        fresh.Frames = 0;  // remembered as empty, so the fault is reported once
        fresh.Values.clear();
        if (fReported.insert(cue.CuePosition).second)
            Report(e.what());
    }
    fresh.Used = ++fClock;
    if (fCache.size() < kCacheEntries) {
        fCache.push_back(std::move(fresh));
        return fCache.back();
    }
    // With the cache full, the entry with the smallest Used stamp (the least recently touched) is
    // overwritten.
    auto oldest = std::min_element(fCache.begin(), fCache.end(),
                                   [](const TDecoded& a, const TDecoded& b) { return a.Used < b.Used; });
    *oldest = std::move(fresh);
    return *oldest;
}

std::vector<std::int32_t> TSignalTable::Read(int channel, std::int64_t start, std::int64_t length)
{
    if (length <= 0 || channel < 0 || channel >= fChannels)
        return {};
    // Pre-filled with the out-of-signal marker, so any time no entry covers keeps it.
    std::vector<std::int32_t> out(static_cast<std::size_t>(length), cOutOfSignalValue);
    const std::int64_t end = start + length;
    try {
        for (std::size_t i = FirstEndingAfter(start); i < fCues->Count(); ++i) {
            // Cues are in time order, so the first cue starting at or after end ends the scan.
            if (fCues->At(i).CueTime >= end)
                break;
            const TDecoded& d = Decoded(i);
            // Overlap of entry and request: start 1000, length 500 and an entry at 900 with 200
            // frames copy times 1000..1099 into out[0..99].
            const std::int64_t from = std::max(start, d.Time);
            const std::int64_t to = std::min(end, d.Time + d.Frames);
            for (std::int64_t t = from; t < to; ++t)
                out[std::size_t(t - start)] = d.Values[std::size_t((t - d.Time) * fChannels + channel)];
        }
    } catch (const EBsecError& e) {
        // Samples copied before the failure are kept; the rest stay 0x7FFF.
        Report(e.what());
    }
    return out;
}

int TEcgSignalTable::OutputLeads(int stored, TReconstructionMethod method, TEcgLeadSystem leads)
{
    // Four leads are added only when they were dropped and the system is monopolar, so 8 stored
    // channels give 12 output leads.
    return method != rmDirect && leads == esMonopolar ? stored + 4 : stored;
}

TEcgSignalTable::TEcgSignalTable(TByteStream& s, int storedChannels, TReconstructionMethod method,
                                 TEcgLeadSystem leads, std::unique_ptr<TCueList> cues, TLogFn log)
    : TSignalTable(s, diEcg, OutputLeads(storedChannels, method, leads), 2, std::move(cues), std::move(log)),
      fStored(storedChannels), fMethod(method), fRebuild(method != rmDirect && leads == esMonopolar)
{
}

void TEcgSignalTable::Decode(std::span<const std::uint8_t> data, TDecoded& out)
{
    const auto n = std::size_t(fStored);
    if (n == 0)
        Stream().Fail("ChannelCount not assigned");
    std::vector<std::int32_t> stored;
    std::size_t frames = 0;
    // ADPCM gives one vector per channel, interleaved here into frames.
    if (fMethod == rmAdpcm) {
        const auto channels = DecodeImaAdpcmMultiBlock(data, fStored);
        frames = channels.empty() ? 0 : channels[0].size();
        stored.resize(frames * n);
        for (std::size_t c = 0; c < n; ++c)
            for (std::size_t f = 0; f < frames; ++f)
                stored[f * n + c] = channels[c][f];
    } else {
        // Plain blocks are interleaved int16 frames; a trailing partial frame is dropped.
        frames = data.size() / (2 * n);
        stored.resize(frames * n);
        for (std::size_t i = 0; i < stored.size(); ++i)
            stored[i] = static_cast<std::int16_t>(LeU16(data.data() + 2 * i));
    }
    out.Frames = std::int64_t(frames);
    if (!fRebuild) {
        out.Values = std::move(stored);
        return;
    }
    const auto m = std::size_t(ChannelCount());
    out.Values.resize(frames * m);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::int32_t* s = stored.data() + f * n;
        std::int32_t* o = out.Values.data() + f * m;
        const std::int64_t i = s[0], ii = n > 1 ? s[1] : cOutOfSignalValue;
        // If either source lead is out of signal, every computed lead is too, so the marker never
        // enters the arithmetic.
        const bool gap = i == cOutOfSignalValue || ii == cOutOfSignalValue;
        o[0] = s[0];
        o[1] = std::int32_t(ii);
        // III = II - I, aVR = -(I + II)/2, aVL = (2I - II)/2, aVF = (2II - I)/2, halves rounded to
        // even and clamped below the marker; I = 100 and II = 301 give aVR = -200.
        o[2] = gap ? cOutOfSignalValue : ClampSample(ii - i);
        o[3] = gap ? cOutOfSignalValue : ClampSample(HalfRoundEven(-(i + ii)));
        o[4] = gap ? cOutOfSignalValue : ClampSample(HalfRoundEven(2 * i - ii));
        o[5] = gap ? cOutOfSignalValue : ClampSample(HalfRoundEven(2 * ii - i));
        for (std::size_t lead = 6; lead < m; ++lead)
            o[lead] = s[lead - 4];
    }
}

TBeatTable::TBeatTable(TByteStream& s, std::unique_ptr<TCueList> cues, TLogFn log)
    : TSignalTable(s, diBeats, 1, 4, std::move(cues), std::move(log))
{
}

std::vector<TBeat> TBeatTable::ReadBeats(std::int64_t start, std::int64_t length)
{
    std::vector<TBeat> out;
    // A negative length gives nothing; a zero length still returns beats exactly at start.
    if (length < 0)
        return out;
    const std::int64_t last = start + length;
    try {
        // The entries lie one in each block, far apart: told of them all first, the file
        // fetches them together instead of waiting for the disk once per entry. An index
        // may not give an entry's size: its page is announced, within its block.
        for (std::size_t i = FirstEndingAfter(start); i < Cues().Count(); ++i) {
            const TCuePoint c = Cues().At(i);
            if (c.CueTime > last)
                break;
            // Negative offsets are clamped to 0 for the read-ahead hint only.
            const auto pos = static_cast<std::uint64_t>(std::max<std::int64_t>(0, c.CuePosition));
            const std::uint64_t blockEnd = (pos / cDataBlockSize + 1) * cDataBlockSize;
            // The hint covers header and payload, at least 4096 bytes, and never runs past the
            // block end.
            const std::uint64_t size = std::max<std::uint64_t>(cEntryHeaderSize + c.DataSize, 4096);
            Stream().WillNeed(pos, std::size_t(std::min(size, blockEnd - pos)));
        }
        // The second pass repeats the same search, now loading each entry.
        for (std::size_t i = FirstEndingAfter(start); i < Cues().Count(); ++i) {
            const TCuePoint cue = Cues().At(i);
            if (cue.CueTime > last)
                break;
            std::vector<std::uint8_t> data;
            try {
                data = LoadEntry(cue);
            } catch (const EBsecError& e) {
                Report(e.what());
                // A damaged entry is reported and skipped; later entries are still read.
                continue;
            }
            const auto dataTime = static_cast<std::uint32_t>(cue.CueTime);
            for (std::size_t k = 0; k + cBeatRecSize <= data.size(); k += cBeatRecSize) {
                // Each record holds a 32-bit offset from the entry time, then a 16-bit value;
                // times above the int32 maximum are dropped because the beat stores an int32.
                const std::int64_t time = std::int64_t(dataTime) + LeU32(data.data() + k);
                if (time >= start && time <= last && time <= std::numeric_limits<std::int32_t>::max())
                    out.push_back({std::int32_t(time), LeU16(data.data() + k + 4)});
            }
        }
    } catch (const EBsecError& e) {
        Report(e.what());
    }
    return out;
}

std::int64_t EntryTimeLength(std::uint8_t dataId, std::span<const std::uint8_t> payload, int storedEcgChannels,
                             TReconstructionMethod method)
{
    const std::size_t size = payload.size();
    switch (dataId) {
    case diEcg: {
        const auto n = std::size_t(storedEcgChannels);
        if (n == 0)
            throw ELeShort("ChannelCount not assigned");
        if (method == rmAdpcm)
            return size > 4 * n ? std::int64_t(2 * ((size - 4 * n) / n)) : 0;
        return std::int64_t(size / (2 * n));
    }
    case diResp:
    case diBattery: return std::int64_t(size / 2);
    case diButton: return std::int64_t(size / 4);
    case diElQuality: return std::int64_t(size / (2 * cElQualityChannels));
    case diBeats: {
        const std::size_t beats = size / cBeatRecSize;
        if (beats == 0)
            return 0;
        const std::int64_t lastOffset = LeU32(payload.data() + (beats - 1) * cBeatRecSize);
        // Capped so the length fits the 32-bit cue length field.
        return std::min<std::int64_t>(lastOffset + 1, std::numeric_limits<std::int32_t>::max());
    }
    // Unknown data types get a zero length.
    default: return 0;
    }
}

}  // namespace kelvor
