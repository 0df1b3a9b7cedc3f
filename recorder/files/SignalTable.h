#pragma once
// Per-stream access to the data blocks of a record file: the index of one data
// type, and reads of a time range that load only the blocks overlapping it.
#include "recorder/data/EcgSignal.h"
#include "recorder/files/DataBlock.h"

#include <functional>
#include <memory>
#include <set>

namespace kelvor {

inline constexpr std::int32_t cOutOfSignalValue = 0x7FFF;

enum TReconstructionMethod : std::uint8_t { rmDirect = 0, rmIiiAvDrop = 1, rmAdpcm = 2 };

// Cue points of one data type, ordered by time.
class TCueList {
public:
    virtual ~TCueList() = default;
    virtual std::size_t Count() const = 0;
    virtual TCuePoint At(std::size_t i) = 0;
};

class TMemoryCueList : public TCueList {
public:
    std::vector<TCuePoint> Points;
    std::size_t Count() const override { return Points.size(); }
    TCuePoint At(std::size_t i) override { return Points[i]; }
};

// The cue points of a TCues tag, read from the file a page at a time so a long
// record's index stays on disk.
class TStoredCueList : public TCueList {
public:
    TStoredCueList(TByteStream& s, const TCues& tag);
    std::size_t Count() const override { return fCount; }
    TCuePoint At(std::size_t i) override;

private:
    static constexpr std::size_t cPage = 64;
    TByteStream& fStream;
    std::uint64_t fFirst;
    std::size_t fCount;
    std::uint8_t fType;
    std::size_t fPageStart = SIZE_MAX;
    std::vector<TCuePoint> fPage;
};

using TLogFn = std::function<void(const std::string&)>;

class TSignalTable {
public:
    // sampleBytes 2 (int16) or 4 (int32); channels per frame.
    TSignalTable(TByteStream& s, std::uint8_t dataType, int channels, int sampleBytes, std::unique_ptr<TCueList> cues,
                 TLogFn log);
    virtual ~TSignalTable() = default;

    std::uint8_t DataType() const { return fType; }
    int ChannelCount() const { return fChannels; }
    TCueList& Cues() { return *fCues; }
    std::int64_t StartTime();
    std::int64_t EndTime();
    // Samples [start, start + length) of a channel; times no block covers, or
    // that lie in a damaged block, read as 0x7FFF.
    std::vector<std::int32_t> Read(int channel, std::int64_t start, std::int64_t length);
    const std::string& LastError() const { return fLastError; }

protected:
    struct TDecoded {
        std::int64_t CuePosition = -1;
        std::int64_t Time = 0;
        std::int64_t Frames = 0;
        std::vector<std::int32_t> Values;  // frames x channels, interleaved
        std::uint64_t Used = 0;
    };
    // Entry payload -> frames of ChannelCount() values.
    virtual void Decode(std::span<const std::uint8_t> data, TDecoded& out);
    void SetChannelCount(int channels) { fChannels = channels; }
    TByteStream& Stream() { return fStream; }
    // Index of the first cue whose time range ends after `time`.
    std::size_t FirstEndingAfter(std::int64_t time);
    // Reads the entry a cue points at after checking it against its block.
    std::vector<std::uint8_t> LoadEntry(const TCuePoint& cue);
    void Report(const std::string& what);

private:
    const TDecoded& Decoded(std::size_t cueIndex);
    TByteStream& fStream;
    std::uint8_t fType;
    int fChannels;
    int fSampleBytes;
    std::unique_ptr<TCueList> fCues;
    TLogFn fLog;
    std::string fLastError;
    std::vector<TDecoded> fCache;
    std::set<std::int64_t> fReported;  // damaged entries, reported once
    std::uint64_t fClock = 0;
};

// ECG frames: stored channels, rebuilt into the output leads when III, aVR, aVL
// and aVF were dropped, and decoded first when the blocks are ADPCM.
class TEcgSignalTable : public TSignalTable {
public:
    TEcgSignalTable(TByteStream& s, int storedChannels, TReconstructionMethod method, TEcgLeadSystem leads,
                    std::unique_ptr<TCueList> cues, TLogFn log);
    int StoredChannels() const { return fStored; }
    static int OutputLeads(int stored, TReconstructionMethod method, TEcgLeadSystem leads);

protected:
    void Decode(std::span<const std::uint8_t> data, TDecoded& out) override;

private:
    int fStored;
    TReconstructionMethod fMethod;
    bool fRebuild;
};

// Beats: times are ms and every entry is read whole when its range overlaps.
class TBeatTable : public TSignalTable {
public:
    TBeatTable(TByteStream& s, std::unique_ptr<TCueList> cues, TLogFn log);
    // Beats with Time in [start, start + length] ms, oldest first.
    std::vector<TBeat> ReadBeats(std::int64_t start, std::int64_t length);
};

// Frame length of an entry for the index: ECG, respiration, battery, button,
// electrode quality frames; beats: the last beat's offset + 1.
std::int64_t EntryTimeLength(std::uint8_t dataId, std::span<const std::uint8_t> payload, int storedEcgChannels,
                             TReconstructionMethod method);

}  // namespace kelvor
