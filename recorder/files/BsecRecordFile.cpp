/*
 * Reads and writes a recording made of a metadata head followed by fixed-size data blocks, each
 * block holding typed, timed entries. Opening a file loads the head's tags and checks the ECG
 * information. It then either trusts the stored index or scans every block into in-memory cue
 * lists, and the per-type signal tables read samples through those lists. Writing buffers ECG,
 * respiration and beat data and packs the buffers into blocks in StoreData, recording a cue per
 * entry. UpdateHeader puts the index and conclusion after the last block. Lead count, lead system
 * and reconstruction method must be set before the first data arrive.
 */
#include "recorder/files/BsecRecordFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace kelvor {
namespace {

// Caps the beats in one beat entry; StoreData also limits them to what still fits in the block.
constexpr std::size_t kMaxBeatsPerEntry = 600;
// Once the beat buffer holds this many beats, AddBeatsData writes a block before buffering more.
constexpr std::size_t kBeatRing = 300;
// Entries whose time exceeds this are skipped when scanning, and written lengths are clipped so
// that time plus length stays within it.
constexpr std::int64_t kMaxTime = std::numeric_limits<std::int32_t>::max();  // cue times are int32
// The order must match the table arrays built in ScanBlocks and UpdateHeader, and diEcg must come
// first because DropDetachedEcg is given lists[0].
constexpr std::uint8_t kIndexedTypes[] = {diEcg, diResp, diBattery, diButton, diElQuality, diBeats};

// Every value handed to the writer is a received sample (gaps are jumps in time), so
// a live 32767 is 655 here like any other value; only a saturated sample is held one
// below the gap marker so that it never reads back as a gap.
std::int16_t ToFileSample(std::int32_t live)
{
    // The integer division truncates toward zero, so small negative values become 0 just as small
    // positive ones do.
    return static_cast<std::int16_t>(std::clamp(live / TBsecRecordFile::cSampleDivisor, -32768, cOutOfSignalValue - 1));
}

// A position already on a block boundary, or 0, is returned unchanged; one byte past a boundary
// moves to the next boundary.
std::uint64_t RoundUpToBlock(std::uint64_t pos) { return (pos + cDataBlockSize - 1) / cDataBlockSize * cDataBlockSize; }

}  // namespace

// rfmRead opens the file for reading, rfmWrite creates it, and any other mode opens it for update.
TBsecRecordFile::TBsecRecordFile(const std::filesystem::path& fileName, TRecordFileMode mode, TLogFn log)
    : TBsecRecordFile(std::make_unique<TFileByteStream>(fileName, mode == rfmRead    ? TFileByteStream::Mode::Read
                                                                   : mode == rfmWrite ? TFileByteStream::Mode::Create
                                                                                      : TFileByteStream::Mode::Update),
                      mode, std::move(log))
{
}

TBsecRecordFile::TBsecRecordFile(std::unique_ptr<TByteStream> stream, TRecordFileMode mode, TLogFn log)
    : fStream(std::move(stream)), fMode(mode), fLog(std::move(log))
{
    // A writer starts from a fresh head, while readers and updaters parse what the stream already
    // holds.
    if (mode == rfmWrite)
        CreateNew();
    else
        Open();
}

TBsecRecordFile::~TBsecRecordFile()
{
    // Close can write and fail, and an exception leaving a destructor would terminate the program,
    // so failures are only logged.
    try {
        Close();
    } catch (const std::exception& e) {
        Log(e.what());
    }
}

void TBsecRecordFile::Log(const std::string& text)
{
    // Without a callback, log text is dropped.
    if (fLog)
        fLog(text);
}

// ---------------------------------------------------------------- reading

void TBsecRecordFile::Open()
{
    const std::uint64_t size = fStream->Size();
    // A file too short to hold a head is treated as empty: no tables are built, the Get*Buf calls
    // return empty vectors, and StreamUpdated does nothing.
    if (size < cMinReadableSize) {
        fEmpty = true;
        return;
    }
    fContainer.Load(*fStream);
    // Load warnings are kept with the file's problems, and the first of them explains a missing
    // ECG information tag.
    fProblems = fContainer.LoadWarnings();
    if (!fContainer.FindTag(tiEcgInfo))
        fStream->Fail("ChannelCount not assigned (the ECG information tag is missing or damaged"
                      + (fProblems.empty() ? std::string() : ": " + fProblems.front()) + ")");
    const TEcgInfoRec& info = EcgInfoRec();
    if (info.SampleRate == 0)
        fStream->Fail("ECG information gives a sample rate of 0");
    if (info.ChannelCount == 0)
        fStream->Fail("ChannelCount not assigned (ECG information gives 0 channels)");
    // ChannelCodes holds one code per stored channel, so a larger count cannot be described.
    if (info.ChannelCount > info.ChannelCodes.size())
        fStream->Fail("ECG information gives " + std::to_string(info.ChannelCount) + " channels, at most 20 are possible");
    if (info.ReconstructionMethod > rmAdpcm)
        fStream->Fail("unknown reconstruction method " + std::to_string(info.ReconstructionMethod));
    fStoredChannels = info.ChannelCount;
    // With a reconstruction method, more leads can be output than are stored, the rest being
    // rebuilt from the stored channels.
    fOutputLeads = TEcgSignalTable::OutputLeads(fStoredChannels, ReconstructionMethod(), EcgLeadSystem());
    // Rebuilding extra leads needs at least two stored channels.
    if (fOutputLeads != fStoredChannels && fStoredChannels < 2)
        fStream->Fail("leads III, aVR, aVL and aVF cannot be rebuilt from " + std::to_string(fStoredChannels)
                      + " stored channel");
    // The first data block starts at offset cDataBlockSize, and its RecId follows the block's tag
    // header.
    if (size >= cDataBlockSize + cBlockHeadSize) {
        std::uint8_t id[2];
        fStream->ReadExact(cDataBlockSize + cTagHeaderSize, id, 2, "first data block");
        fRecId = LeU16(id);
    }

    // The stored index is used when its ends point at the entries they name and it
    // locates ECG data wherever the file holds blocks. Otherwise the recording was cut
    // short (a writer leaves an empty index at the start) or the index is damaged, and
    // the blocks are scanned.
    if (auto* cueing = fContainer.Find<TCueingData>()) {
        const std::string fault = StoredIndexFault(*cueing);
        if (fault.empty()) {
            BuildTables(true);
            return;
        }
        // The fault is kept as a problem, and the file is then read as if it had no index.
        fProblems.push_back(fStream->Name() + ": " + fault + "; blocks were scanned");
    }
    BuildCueingData();
}

// Returns an empty string when the index can be used, else the first reason it cannot. Only the
// first and last point of each non-empty list are checked against the file; the points between
// them are not.
std::string TBsecRecordFile::StoredIndexFault(const TCueingData& cueing)
{
    const std::uint64_t size = fStream->Size();
    bool ecg = false;
    for (const TCues& cues : cueing.Cues) {
        TStoredCueList list(*fStream, cues);
        if (!list.Count())
            continue;
        // Only a non-empty ECG list counts as locating ECG data.
        ecg = ecg || cues.DataType == diEcg;
        try {
            const TCuePoint first = list.At(0), last = list.At(list.Count() - 1);
            if (last.CueTime < first.CueTime)
                return "the stored index of data type " + std::to_string(cues.DataType) + " runs backwards";
            // The ends of the index give the signal's start and length: a time that
            // the entry it points at does not hold is damage.
            for (const TCuePoint& c : {first, last})
                if (const std::string why = CueFault(c, cues.DataType, size); !why.empty())
                    return "the stored index " + why;
        } catch (const EBsecError& e) {
            // Read errors become a fault rather than an exception, so Open falls back to scanning
            // the blocks.
            return std::string("the stored index cannot be read (") + e.what() + ")";
        }
    }
    // An index without ECG data is accepted only when the file holds no data blocks.
    if (!ecg && BlockCount() > 0)
        return "the stored index locates no ECG data, yet the file holds data blocks";
    return {};
}

// An entry can lie only in a data block (at or past cDataBlockSize), after that block's head, with
// its whole header inside both the block and the file. The header must then repeat the cue's type
// and time.
std::string TBsecRecordFile::CueFault(const TCuePoint& c, std::uint8_t type, std::uint64_t size)
{
    const std::string where = "points at offset " + std::to_string(c.CuePosition);
    const std::uint64_t inBlock = std::uint64_t(c.CuePosition) % cDataBlockSize;
    if (c.CuePosition < std::int64_t(cDataBlockSize) || std::uint64_t(c.CuePosition) + cEntryHeaderSize > size
        || inBlock < cBlockHeadSize || cDataBlockSize - inBlock < cEntryHeaderSize)
        return where + ", where no data entry can lie";
    if (c.CueTimeLength < 0)
        return where + " with a negative length";
    std::uint8_t h[cEntryHeaderSize];
    // Entry header layout: type in byte 0, the time as LE u32 from byte 1, the payload size as LE
    // u16 from byte 5.
    fStream->ReadExact(std::uint64_t(c.CuePosition), h, sizeof h, "data entry header");
    if (h[0] != type || LeU32(h + 1) != static_cast<std::uint32_t>(c.CueTime))
        return where + " for time " + std::to_string(c.CueTime) + ", the entry there holds type "
               + std::to_string(h[0]) + " time " + std::to_string(LeU32(h + 1));
    // A beat entry's time span is not checked here; for other types the span follows from the
    // payload size alone.
    if (type != diBeats) {
        const std::vector<std::uint8_t> sized(LeU16(h + 5));  // only its size counts for these types
        if (c.CueTimeLength > EntryTimeLength(type, sized, fStoredChannels, ReconstructionMethod()))
            return where + " for " + std::to_string(c.CueTimeLength) + " frames, more than the entry holds";
    }
    return {};
}

// When fromStoredIndex is set, a type with a list in the stored index reads its cues from it; any
// other type, and every type during a scan, starts with an empty TMemoryCueList that ScanBlocks
// fills.
void TBsecRecordFile::BuildTables(bool fromStoredIndex)
{
    auto listFor = [&](std::uint8_t type) -> std::unique_ptr<TCueList> {
        if (fromStoredIndex)
            if (const TCues* c = fContainer.Find<TCueingData>()->Find(type))
                return std::make_unique<TStoredCueList>(*fStream, *c);
        return std::make_unique<TMemoryCueList>();
    };
    fEcgTable = std::make_unique<TEcgSignalTable>(*fStream, fStoredChannels, ReconstructionMethod(), EcgLeadSystem(),
                                                  listFor(diEcg), fLog);
    fRespTable = std::make_unique<TSignalTable>(*fStream, diResp, 1, 2, listFor(diResp), fLog);
    fBatteryTable = std::make_unique<TSignalTable>(*fStream, diBattery, 1, 2, listFor(diBattery), fLog);
    fButtonTable = std::make_unique<TSignalTable>(*fStream, diButton, 1, 4, listFor(diButton), fLog);
    fQualityTable = std::make_unique<TSignalTable>(*fStream, diElQuality, cElQualityChannels, 2, listFor(diElQuality), fLog);
    fBeatTable = std::make_unique<TBeatTable>(*fStream, listFor(diBeats), fLog);
    // The length must follow the new ECG table, whether it was built from the index or is still
    // empty before a scan.
    RefreshLength();
}

void TBsecRecordFile::RefreshLength()
{
    // Only the ECG table sets the start and length; both are 0 before tables exist.
    fStartTime = fEcgTable ? fEcgTable->StartTime() : 0;
    fLength = fEcgTable ? fEcgTable->EndTime() : 0;
}

// Counts the blocks from offset cDataBlockSize up to the end of the file, or up to an index or
// conclusion tag written after the blocks, whichever comes first.
std::uint64_t TBsecRecordFile::BlockCount() const
{
    // The index and the conclusion, when written, follow the last block.
    std::uint64_t end = fStream->Size();
    for (std::uint8_t id : {tiCueingData, tiAdditionalInfo})
        if (const TTag* t = const_cast<TContainer&>(fContainer).FindTag(id); t && t->Position() >= cDataBlockSize)
            end = std::min(end, t->Position());
    // A trailing partial block counts as one. With an end at 3.5 blocks, (3.5B − B + B − 1) / B
    // rounds 2.5 up to 3 blocks.
    return end > cDataBlockSize ? (end - cDataBlockSize + cDataBlockSize - 1) / cDataBlockSize : 0;
}

void TBsecRecordFile::BuildCueingData()
{
    if (fEmpty)
        return;
    BuildTables(false);
    fScannedBlocks = 0;
    // The flag lets StreamUpdated rescan as the file grows, and makes an update write the scanned
    // index back to the file.
    fIndexRebuilt = true;
    ScanBlocks(0);
}

// Lets a reader follow a file that is still being written: only blocks from the first one not yet
// fully read are scanned again.
void TBsecRecordFile::StreamUpdated()
{
    if (fEmpty || fMode == rfmWrite)
        return;
    // A file with a stored index is complete; only a scanned one can have grown.
    if (fIndexRebuilt)
        ScanBlocks(fScannedBlocks);
}

void TBsecRecordFile::ScanBlocks(std::uint64_t firstBlock)
{
    // The casts below hold because scanning only runs on tables that BuildTables(false) gave
    // memory lists.
    TMemoryCueList* lists[std::size(kIndexedTypes)];
    TSignalTable* tables[] = {fEcgTable.get(), fRespTable.get(), fBatteryTable.get(),
                              fButtonTable.get(), fQualityTable.get(), fBeatTable.get()};
    for (std::size_t i = 0; i < std::size(kIndexedTypes); ++i)
        lists[i] = static_cast<TMemoryCueList*>(&tables[i]->Cues());

    // Block k lies at cDataBlockSize·(k+1), so this drops the cues of firstBlock and later blocks,
    // which are read again. For example, firstBlock 2 removes every cue at or past offset
    // 3·cDataBlockSize, so a block re-read after it grew adds no duplicates.
    for (TMemoryCueList* l : lists)
        std::erase_if(l->Points, [&](const TCuePoint& c) {
            return std::uint64_t(c.CuePosition) >= cDataBlockSize * (firstBlock + 1);
        });
    const std::uint64_t size = fStream->Size();
    const std::uint64_t count = BlockCount();
    std::vector<std::uint8_t> block(cDataBlockSize);
    // A resumed scan keeps the RecId adopted earlier; a scan from block 0 takes the RecId of the
    // first block it can parse.
    bool haveRecId = firstBlock > 0;
    for (std::uint64_t k = firstBlock; k < count; ++k) {
        const std::uint64_t pos = cDataBlockSize * (k + 1);
        // The last block may be cut short, so only the bytes present are read.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cDataBlockSize, size - pos));
        try {
            fStream->ReadExact(pos, block.data(), n, "data block");
            TParsedBlock parsed;
            try {
                parsed = ParseDataBlock(std::span(block.data(), n));
            } catch (const ELeShort& e) {
                // A block too short for the parser is reported with its offset, like any other
                // damaged block.
                fStream->Fail("data block at offset " + std::to_string(pos) + ": " + e.what());
            }
            if (!haveRecId) {
                fRecId = parsed.RecId;
                haveRecId = true;
            } else if (parsed.RecId != fRecId) {
                fStream->Fail("data block at offset " + std::to_string(pos) + " has RecId " + std::to_string(parsed.RecId)
                              + ", the record's is " + std::to_string(fRecId));
            }
            for (const TDataEntry& e : parsed.Entries) {
                const auto* slot = std::find(std::begin(kIndexedTypes), std::end(kIndexedTypes), e.DataId);
                if (slot == std::end(kIndexedTypes))
                    continue;
                // Cue times are int32, so a larger time cannot be indexed.
                if (e.DataTime > kMaxTime) {
                    Log("StreamUpdated error: " + fStream->Name() + ": entry at offset " + std::to_string(pos + e.Offset)
                        + " has time " + std::to_string(e.DataTime) + ", out of range");
                    continue;
                }
                const auto payload = std::span(block.data() + e.Offset + cEntryHeaderSize, e.DataSize);
                const std::int64_t length = EntryTimeLength(e.DataId, payload, fStoredChannels, ReconstructionMethod());
                auto& points = lists[slot - std::begin(kIndexedTypes)]->Points;
                // The cue holds the entry's time and frame length, the absolute offset of its
                // header, its type and its payload size.
                points.push_back({std::int32_t(e.DataTime), std::int32_t(length), std::int64_t(pos + e.Offset),
                                  e.DataId, e.DataSize});
            }
            // Entries parsed before the error have already been indexed.
            if (!parsed.Error.empty())
                fStream->Fail("data block at offset " + std::to_string(pos) + ": " + parsed.Error);
        } catch (const EBsecError& e) {
            // A bad block is logged and skipped, so the blocks after it are still indexed.
            Log(std::string("StreamUpdated error: ") + e.what());
        }
        // A block cut short (a crash, or a writer still at work) gives its whole
        // entries now and is read again on the next update.
        if (n == cDataBlockSize)
            fScannedBlocks = k + 1;
    }
    // Blocks need not be in time order; the stable sort keeps file order among equal times.
    for (TMemoryCueList* l : lists)
        std::stable_sort(l->Points.begin(), l->Points.end(),
                         [](const TCuePoint& a, const TCuePoint& b) { return a.CueTime < b.CueTime; });
    DropDetachedEcg(lists[0]->Points);
    RefreshLength();
}

// The stream never pauses for hours, so ECG entries set apart from the rest of the
// signal by more than kMaxPause hold times the recording cannot have reached (a
// damaged entry header): the run of entries holding the most frames is kept and
// the others are reported and skipped. Without this one bad time would stretch the
// signal to billions of samples.
void TBsecRecordFile::DropDetachedEcg(std::vector<TCuePoint>& points)
{
    // Splits the time-sorted entries into runs wherever an entry starts more than kMaxPause after
    // the furthest end reached so far. For entries at 0 and 1000 (1000 frames each) and at
    // 100000000 (500 frames), the gap exceeds 16777216, so the runs hold 2000 and 500 frames; the
    // first is kept and the last entry is dropped.
    constexpr std::int64_t kMaxPause = std::int64_t(1) << 24;  // samples; 4.6 h at 1000 Hz
    if (points.size() < 2)
        return;
    const auto end = [](const TCuePoint& c) { return std::int64_t(c.CueTime) + c.CueTimeLength; };
    std::size_t bestFirst = 0, bestLast = 0, first = 0;
    std::int64_t bestFrames = -1, frames = 0, reach = end(points[0]);
    for (std::size_t i = 0; i <= points.size(); ++i) {
        // The i > first test keeps a run's first entry from closing the run that it opens; i ==
        // size closes the last run.
        if (i == points.size() || (i > first && points[i].CueTime - reach > kMaxPause)) {
            // Only a strictly larger frame total replaces the best run, so on a tie the earlier
            // run is kept.
            if (frames > bestFrames)
                bestFirst = first, bestLast = i, bestFrames = frames;
            if (i == points.size())
                break;
            first = i, frames = 0, reach = end(points[i]);
        }
        frames += points[i].CueTimeLength;
        reach = std::max(reach, end(points[i]));
    }
    // All entries form one run, so nothing is dropped or reported.
    if (bestFirst == 0 && bestLast == points.size())
        return;
    const std::size_t dropped = points.size() - (bestLast - bestFirst);
    fProblems.push_back(fStream->Name() + ": " + std::to_string(dropped)
                        + " ECG entries lie hours away from the rest of the signal (first at time "
                        + std::to_string((bestFirst > 0 ? points.front() : points[bestLast]).CueTime)
                        + "); they were skipped");
    Log("StreamUpdated error: " + fProblems.back());
    points = std::vector<TCuePoint>(points.begin() + std::ptrdiff_t(bestFirst), points.begin() + std::ptrdiff_t(bestLast));
}

double TBsecRecordFile::OneMillivoltValue() const
{
    const TEcgInfoRec& i = EcgInfoRec();
    // A zero denominator gives 1.0 instead of a division by zero; numerator 12345 over 10000 gives
    // 1.2345.
    return i.UnitsPermVDenominator == 0 ? 1.0 : double(i.UnitsPermVNumerator) / i.UnitsPermVDenominator;
}

bool TBsecRecordFile::RespEnable() const
{
    // A writer reports what it will store; a reader reports the presence tag, or false when the
    // tag is absent.
    if (fMode == rfmWrite)
        return fRespEnable;
    auto* p = const_cast<TContainer&>(fContainer).Find<TDataPresence>();
    return p && p->Data.Presence[TDataPresenceRec::dpResp];
}

TCableID TBsecRecordFile::CableCode() const
{
    const int code = EcgInfoRec().CableCode;
    // Codes at or past the table's end are reported as ccNone.
    return code < cCableCount ? TCableID(code) : ccNone;
}

std::string TBsecRecordFile::Conclusion() const
{
    auto* t = const_cast<TContainer&>(fContainer).Find<TAdditionalInfo>();
    return t ? t->Text : std::string();
}

TPatientInfoRec TBsecRecordFile::PatientInfo() const
{
    auto* t = const_cast<TContainer&>(fContainer).Find<TPatientInfo>();
    return t ? t->Data : TPatientInfoRec{};
}

std::vector<std::int32_t> TBsecRecordFile::GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length)
{
    // Each Get*Buf call returns an empty vector while its table does not exist, as with an empty
    // file or a file being written.
    return fEcgTable ? fEcgTable->Read(channel, start, length) : std::vector<std::int32_t>{};
}
std::vector<std::int32_t> TBsecRecordFile::GetRespChannelBuf(std::int64_t start, std::int64_t length)
{
    return fRespTable ? fRespTable->Read(0, start, length) : std::vector<std::int32_t>{};
}
std::vector<std::int32_t> TBsecRecordFile::GetBatteryChannelBuf(std::int64_t start, std::int64_t length)
{
    return fBatteryTable ? fBatteryTable->Read(0, start, length) : std::vector<std::int32_t>{};
}
std::vector<std::int32_t> TBsecRecordFile::GetButtonChannelBuf(std::int64_t start, std::int64_t length)
{
    return fButtonTable ? fButtonTable->Read(0, start, length) : std::vector<std::int32_t>{};
}
std::vector<TBeat> TBsecRecordFile::GetBeatChannelBuf(std::int64_t start, std::int64_t length)
{
    return fBeatTable ? fBeatTable->ReadBeats(start, length) : std::vector<TBeat>{};
}
std::vector<std::int32_t> TBsecRecordFile::GetElQualityChannelBuf(int channel, std::int64_t start, std::int64_t length)
{
    return fQualityTable ? fQualityTable->Read(channel, start, length) : std::vector<std::int32_t>{};
}

// ---------------------------------------------------------------- writing

void TBsecRecordFile::CreateNew()
{
    // Every block written carries this RecId, and a scan reports blocks whose RecId differs from
    // the record's.
    fRecId = static_cast<std::uint16_t>(std::random_device{}() & 0xFFFF);
    fContainer.Build<TDataPresence>();
    fContainer.Build<TEcgInfo>();
    fContainer.Build<TRecorderInfo>();
    fContainer.Build<TExtendedInfo>();
    fContainer.Build<TPatientInfo>();
    fContainer.Build<TClusters>();
    SetOneMillivoltValue(fLiveUnitsPerMv);
    // The head is stored at once, so the data blocks can be placed after it.
    fContainer.Store(*fStream);
    fDataEnd = fContainer.HeadEnd();
}

void TBsecRecordFile::SetEcgChannelCount(int outputLeads)
{
    // Stored channels and the entry frame size follow the lead count, so it is fixed once any cue
    // exists or ECG is buffered. A negative count becomes 0, and AddEcgChannelData then refuses
    // all data.
    if (fWrittenCues.size() || fEcgBufTime >= 0)
        fStream->Fail("the number of leads cannot change after data were written");
    fOutputLeads = std::max(0, outputLeads);
}
// Out-of-range rates are clamped into the u16 field, from 0 to 65535.
void TBsecRecordFile::SetEcgMeasFreq(int hz) { EcgInfoRec().SampleRate = static_cast<std::uint16_t>(std::clamp(hz, 0, 65535)); }
void TBsecRecordFile::SetOneMillivoltValue(double liveUnitsPerMv)
{
    fLiveUnitsPerMv = liveUnitsPerMv;
    // Stored as a fraction over 10000 in file units, that is live units divided by cSampleDivisor;
    // 65.5 file units per mV are stored as 655000/10000.
    const double fileUnits = liveUnitsPerMv / cSampleDivisor;
    EcgInfoRec().UnitsPermVNumerator = static_cast<std::uint32_t>(std::clamp(std::nearbyint(fileUnits * 10000), 0.0, 4294967295.0));
    EcgInfoRec().UnitsPermVDenominator = 10000;
}
void TBsecRecordFile::SetEcgLeadSystem(TEcgLeadSystem system)
{
    if (fWrittenCues.size() || fEcgBufTime >= 0)
        fStream->Fail("the lead system cannot change after data were written");
    // Stored as 2 for monopolar and 1 for bipolar.
    EcgInfoRec().LeadSystem = system == esMonopolar ? 2 : 1;
}
void TBsecRecordFile::SetReconstructionMethod(TReconstructionMethod method)
{
    // Only an updater or reader may carry ADPCM in its header; a writer cannot encode it.
    if (fMode == rfmWrite && method == rmAdpcm)
        fStream->Fail("writing ADPCM blocks is not supported");
    if (fWrittenCues.size() || fEcgBufTime >= 0)
        fStream->Fail("the reconstruction method cannot change after data were written");
    EcgInfoRec().ReconstructionMethod = method;
}
void TBsecRecordFile::SetStartRecordTime(const TRecordStartTime& t)
{
    ExtendedRec().RecordDate = t.Date;
    ExtendedRec().RecordTime = t.Time;
}
void TBsecRecordFile::SetConclusion(const std::string& s) { fContainer.Build<TAdditionalInfo>().Text = s; }
void TBsecRecordFile::SetPatientInfo(const TPatientInfoRec& p) { fContainer.Build<TPatientInfo>().Data = p; }

// Returns false when nothing can be accepted. time is the frame time of element 0 of the arrays;
// frames before time 0, and frames before the buffered run's end, are skipped. Trace: 200 frames
// buffered from 1000 give next 1200, so a call at 1150 with 100 frames takes frames 1200–1249
// only.
bool TBsecRecordFile::AddEcgChannelData(const std::vector<std::vector<std::int32_t>>& leads, std::int64_t time,
                                        std::int64_t length)
{
    if (fMode != rfmWrite || fClosed || fOutputLeads == 0 || leads.size() != std::size_t(fOutputLeads))
        return false;
    // Which output leads are stored: with rmIiiAvDrop leads 2 to 5 are rebuilt on reading.
    const bool drop = ReconstructionMethod() == rmIiiAvDrop && EcgLeadSystem() == esMonopolar;
    if (drop && fOutputLeads < 6)
        fStream->Fail("leads III, aVR, aVL and aVF cannot be dropped from " + std::to_string(fOutputLeads) + " leads");
    std::vector<std::size_t> storedLeads;
    // With 12 leads and the drop, leads 0, 1 and 6–11 are stored, giving 8 channels; UpdateHeader
    // then writes 12 − 4 = 8.
    for (int l = 0; l < fOutputLeads; ++l)
        if (!drop || l < 2 || l > 5)
            storedLeads.push_back(std::size_t(l));
    fStoredChannels = int(storedLeads.size());

    // Only frames present in every lead are taken.
    for (const auto& lead : leads)
        length = std::min<std::int64_t>(length, std::int64_t(lead.size()));
    std::int64_t from = 0;  // first frame of the arrays to take
    if (time < 0)
        from = -time;
    if (fEcgBufTime >= 0) {
        const std::int64_t next = fEcgBufTime + std::int64_t(fEcgBuf.size()) / fStoredChannels;
        // A call starting after the run's end leaves a gap: the whole buffer is written out and a
        // new run starts at this call's first frame.
        if (time + from > next) {
            // A gap: an entry covers contiguous frames, so the buffered ones go first.
            while (!fEcgBuf.empty())
                StoreData();
            fEcgBufTime = -1;
        } else if (time + from < next) {
            from = next - time;  // frames already written are not written twice
        }
    }
    // Frames whose time would pass kMaxTime are dropped; at time kMaxTime − 10 at most 10 frames
    // are taken.
    length = std::min(length, kMaxTime - time);
    if (from >= length)
        return true;
    if (fEcgBufTime < 0)
        fEcgBufTime = time + from;

    // Filling by chunks lets blocks be written as the buffer passes a block's worth, instead of
    // buffering the whole call first.
    constexpr std::int64_t kChunk = 256;
    for (std::int64_t f = from; f < length; f += kChunk) {
        const std::int64_t to = std::min(length, f + kChunk);
        for (std::int64_t i = f; i < to; ++i)
            for (std::size_t l : storedLeads)
                fEcgBuf.push_back(ToFileSample(leads[l][std::size_t(i)]));
        while (BufferOverBlock())
            StoreData();
    }
    return true;
}

// Follows the same gap and overlap rules as ECG for one channel; values are clamped to int16 but
// not divided by cSampleDivisor.
void TBsecRecordFile::AddRespChannelData(const std::vector<std::int32_t>& samples, std::int64_t time,
                                         std::int64_t length)
{
    if (fMode != rfmWrite || fClosed)
        return;
    length = std::min<std::int64_t>(length, std::int64_t(samples.size()));
    std::int64_t from = time < 0 ? -time : 0;
    if (fRespBufTime >= 0) {
        const std::int64_t next = fRespBufTime + std::int64_t(fRespBuf.size());
        if (time + from > next) {
            while (!fRespBuf.empty())
                StoreData();
            fRespBufTime = -1;
        } else if (time + from < next) {
            from = next - time;
        }
    }
    length = std::min(length, kMaxTime - time);
    if (from >= length)
        return;
    if (fRespBufTime < 0)
        fRespBufTime = time + from;
    for (std::int64_t i = from; i < length; ++i) {
        fRespBuf.push_back(static_cast<std::int16_t>(std::clamp(samples[std::size_t(i)], -32768, 32767)));
        if (BufferOverBlock())
            StoreData();
    }
}

// Beats need not arrive in time order; StoreData sorts them before writing an entry.
void TBsecRecordFile::AddBeatsData(const TBeat* beats, std::size_t count)
{
    if (fMode != rfmWrite || fClosed || !beats)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        if (beats[i].Time < 0)
            continue;  // before the recording began
        if (fBeatBuf.size() >= kBeatRing)
            StoreData();
        fBeatBuf.push_back(beats[i]);
    }
    while (BufferOverBlock())
        StoreData();
}

bool TBsecRecordFile::BufferOverBlock() const
{
    // Counts payload bytes only: 2 per ECG or respiration value and cBeatRecSize per beat. Entry
    // headers are not counted, so a block can hold less than this test implies, and callers loop
    // on StoreData.
    return 2 * (fEcgBuf.size() + fRespBuf.size()) + cBeatRecSize * fBeatBuf.size() > cDataBlockSize;
}

void TBsecRecordFile::AddCue(std::uint8_t dataId, std::int64_t time, std::int64_t length, std::uint64_t pos,
                             std::uint16_t size)
{
    // Callers keep time within int32; the length is clipped to it.
    fWrittenCues.push_back({std::int32_t(time), std::int32_t(std::min(length, kMaxTime)), std::int64_t(pos), dataId, size});
}

// Writes one block at the first block boundary at or after the data end. Beats go in first, then
// respiration, then ECG, each as a single entry of whatever fits, and anything that does not fit
// stays buffered for the next call.
void TBsecRecordFile::StoreData()
{
    if (fMode != rfmWrite || (fEcgBuf.empty() && fRespBuf.empty() && fBeatBuf.empty()))
        return;
    if (fTagsAppended) {
        // The index and conclusion written at the end of the data are about to be
        // overwritten: take them out of the meta-seek first. The conclusion text is
        // kept and written again when the header is next updated.
        const std::string conclusion = Conclusion();
        fContainer.Remove(tiCueingData);
        fContainer.Remove(tiAdditionalInfo);
        StoreHead();
        if (!conclusion.empty())
            SetConclusion(conclusion);
        fTagsAppended = false;
    }
    // Before the first block is written the head can still grow, so the data end is taken again
    // from the head.
    if (fDataEnd < cDataBlockSize)
        fDataEnd = fContainer.HeadEnd();  // zeros follow the head up to the first block
    // The first block never starts before offset cDataBlockSize.
    const std::uint64_t blockPos = std::max<std::uint64_t>(RoundUpToBlock(fDataEnd), cDataBlockSize);
    if (blockPos > fDataEnd) {
        const std::vector<std::uint8_t> pad(blockPos - fDataEnd, 0);
        fStream->WriteAt(fDataEnd, pad.data(), pad.size());
    }

    std::vector<std::uint8_t> block(cDataBlockSize, 0);
    // Block head: magic byte, tag id, version, the block length as LE u32, then the RecId.
    block[0] = cTagMagic;
    block[1] = tiMultiDataBlock;
    block[2] = TTag::cVersion;
    PutLeU32(block.data() + 3, cDataBlockSize);
    PutLeU16(block.data() + cTagHeaderSize, fRecId);
    std::size_t pos = cBlockHeadSize;
    // Counts how many units fit after the next entry header; with 100 bytes left past that header,
    // room(2) is 50.
    const auto room = [&](std::size_t unit) { return (cDataBlockSize - pos - cEntryHeaderSize) / unit; };
    // Writes the entry header at pos, records its cue at the absolute offset, and moves pos past
    // the header.
    const auto entry = [&](std::uint8_t id, std::int64_t time, std::size_t bytes, std::int64_t length) {
        block[pos] = id;
        PutLeU32(block.data() + pos + 1, static_cast<std::uint32_t>(time));
        PutLeU16(block.data() + pos + 5, static_cast<std::uint16_t>(bytes));
        AddCue(id, time, length, blockPos + pos, static_cast<std::uint16_t>(bytes));
        pos += cEntryHeaderSize;
    };

    if (!fBeatBuf.empty() && cDataBlockSize - pos >= cEntryHeaderSize + cBeatRecSize) {
        // Sorting makes every offset from t0 non-negative. Beats at 500, 620 and 740 are written
        // as time 500 with offsets 0, 120 and 240, and a length of 241.
        std::stable_sort(fBeatBuf.begin(), fBeatBuf.end(), [](const TBeat& a, const TBeat& b) { return a.Time < b.Time; });
        const std::size_t nb = std::min({fBeatBuf.size(), kMaxBeatsPerEntry, room(cBeatRecSize)});
        const std::int32_t t0 = fBeatBuf[0].Time;
        entry(diBeats, t0, nb * cBeatRecSize, std::int64_t(fBeatBuf[nb - 1].Time) - t0 + 1);
        for (std::size_t i = 0; i < nb; ++i, pos += cBeatRecSize) {
            PutLeU32(block.data() + pos, static_cast<std::uint32_t>(fBeatBuf[i].Time - t0));
            PutLeU16(block.data() + pos + 4, static_cast<std::uint16_t>(fBeatBuf[i].Hr));
        }
        fBeatBuf.erase(fBeatBuf.begin(), fBeatBuf.begin() + std::ptrdiff_t(nb));
    }
    if (!fRespBuf.empty() && cDataBlockSize - pos >= cEntryHeaderSize + 2) {
        const std::size_t nr = std::min(fRespBuf.size(), room(2));
        entry(diResp, fRespBufTime, 2 * nr, std::int64_t(nr));
        for (std::size_t i = 0; i < nr; ++i, pos += 2)
            PutLeU16(block.data() + pos, static_cast<std::uint16_t>(fRespBuf[i]));
        fRespBuf.erase(fRespBuf.begin(), fRespBuf.begin() + std::ptrdiff_t(nr));
        // The rest of the buffer continues right after the frames written.
        fRespBufTime = fRespBuf.empty() ? -1 : fRespBufTime + std::int64_t(nr);
    }
    // At least 2 bytes, so the room test and room() never work with a zero-sized frame.
    const std::size_t frameBytes = 2 * std::size_t(std::max(1, fStoredChannels));
    if (!fEcgBuf.empty() && cDataBlockSize - pos >= cEntryHeaderSize + frameBytes) {
        // Only whole frames go in, and the buffer keeps only whole frames because values are
        // pushed a frame at a time.
        const std::size_t frames = std::min(fEcgBuf.size() / std::size_t(fStoredChannels), room(frameBytes));
        const std::size_t values = frames * std::size_t(fStoredChannels);
        entry(diEcg, fEcgBufTime, 2 * values, std::int64_t(frames));
        for (std::size_t i = 0; i < values; ++i, pos += 2)
            PutLeU16(block.data() + pos, static_cast<std::uint16_t>(fEcgBuf[i]));
        fEcgBuf.erase(fEcgBuf.begin(), fEcgBuf.begin() + std::ptrdiff_t(values));
        fEcgBufTime = fEcgBuf.empty() ? -1 : fEcgBufTime + std::int64_t(frames);
    }

    fStream->WriteAt(blockPos, block.data(), block.size());
    fDataEnd = blockPos + cDataBlockSize;
    auto& clusters = fContainer.Build<TClusters>();
    // The cluster is extended to the end of the block just written.
    clusters.ClusterLength = fDataEnd - clusters.Position();
}

// The cluster runs from its tag to the end of the last data block. The tag moves
// when the meta-seek gains entries, so its length is set again from that end.
template <class F>
void TBsecRecordFile::KeepClusterEnd(F store)
{
    // Takes the cluster's end before the store moves its tag, and sets its length again
    // afterwards. A cluster holding no more than its own tag has nothing to keep.
    auto* clusters = fContainer.Find<TClusters>();
    constexpr std::uint64_t kTagOnly = cTagHeaderSize + 4;
    const bool holdsBlocks = clusters && clusters->Position() > 0 && clusters->ClusterLength > kTagOnly;
    const std::uint64_t end = holdsBlocks ? clusters->Position() + clusters->ClusterLength : 0;
    store();
    if (!holdsBlocks || end < clusters->Position() + kTagOnly)
        return;
    // The second store runs only when the length changed.
    if (clusters->ClusterLength != end - clusters->Position()) {
        clusters->ClusterLength = end - clusters->Position();
        fContainer.Store(*fStream);  // same head size: nothing moves again
    }
}

void TBsecRecordFile::StoreHead()
{
    KeepClusterEnd([&] { fContainer.Store(*fStream); });
}

void TBsecRecordFile::StoreTail(std::uint64_t at, bool withIndex)
{
    KeepClusterEnd([&] { fContainer.StoreAdditional(*fStream, at, withIndex); });
}

void TBsecRecordFile::FlushAll()
{
    // Each StoreData call writes one block, so this loops until every buffer is empty.
    while (!fEcgBuf.empty() || !fRespBuf.empty() || !fBeatBuf.empty())
        StoreData();
}

// A reader cannot rewrite the header. An updater writes a rescanned index, or only the conclusion,
// after the data and reopens the file; a writer fills the ECG and presence fields and writes the
// index of its cues.
void TBsecRecordFile::UpdateHeader()
{
    if (fMode == rfmRead)
        fStream->Fail("opened for reading; the header cannot be rewritten");
    if (fMode == rfmUpdate) {
        if (fEmpty)
            fStream->Fail("the file holds no record to update");
        const bool blocks = fStream->Size() > cDataBlockSize;
        // With blocks present, the head cannot grow past the first block.
        if (blocks && fContainer.HeadSize() > cDataBlockSize)
            fStream->Fail("the metadata would not fit before the data blocks");
        // A rebuilt index is written so the next opening need not scan again.
        if (fIndexRebuilt) {
            auto& cueing = fContainer.Build<TCueingData>();
            cueing.Cues.clear();
            TSignalTable* tables[] = {fEcgTable.get(), fRespTable.get(), fBatteryTable.get(),
                                      fButtonTable.get(), fQualityTable.get(), fBeatTable.get()};
            for (std::size_t i = 0; i < std::size(kIndexedTypes); ++i) {
                auto& pts = static_cast<TMemoryCueList&>(tables[i]->Cues()).Points;
                if (pts.empty())
                    continue;
                TCues c;
                c.DataType = kIndexedTypes[i];
                c.Points = pts;
                cueing.Cues.push_back(std::move(c));
            }
        }
        // The tail goes at the end of the file, or at the first block boundary after the head when
        // the file holds no blocks.
        StoreTail(std::max(fStream->Size(), RoundUpToBlock(fContainer.HeadSize())), fIndexRebuilt);
        fIndexRebuilt = false;
        fStream->Flush();
        // Reopening checks the index just written and rebuilds the tables from it.
        Open();  // the tables now follow what is on disk
        return;
    }

    auto& presence = fContainer.Build<TDataPresence>().Data;
    presence.Presence[TDataPresenceRec::dpEcg] = 1;
    presence.Presence[TDataPresenceRec::dpResp] = fRespEnable;
    TEcgInfoRec& info = EcgInfoRec();
    const bool drop = ReconstructionMethod() == rmIiiAvDrop && EcgLeadSystem() == esMonopolar;
    // When leads are dropped, the four rebuilt ones are not stored, so they are not counted.
    info.ChannelCount = static_cast<std::uint8_t>(std::clamp(drop ? fOutputLeads - 4 : fOutputLeads, 0, 255));
    info.ChannelAmplification.fill(1.0f);
    SetOneMillivoltValue(fLiveUnitsPerMv);

    // With no cues and no conclusion, only the head is written.
    if (fWrittenCues.empty() && Conclusion().empty()) {
        StoreHead();  // nothing to index yet
        return;
    }
    auto& cueing = fContainer.Build<TCueingData>();
    cueing.Cues.clear();
    // The index groups the written cues by type in kIndexedTypes order, leaving out types that
    // have no cues.
    for (std::uint8_t type : kIndexedTypes) {
        TCues c;
        c.DataType = type;
        for (const TCuePoint& p : fWrittenCues)
            if (p.DataType == type)
                c.Points.push_back(p);
        if (!c.Points.empty())
            cueing.Cues.push_back(std::move(c));
    }
    if (Conclusion().empty())
        fContainer.Remove(tiAdditionalInfo);
    // Before the first block the head itself grows by the new meta-seek entries.
    StoreTail(std::max(fDataEnd, fContainer.HeadSize()), true);
    // Marks the tail as present, so the next StoreData removes it from the head before writing
    // over it.
    fTagsAppended = true;
}

void TBsecRecordFile::Close()
{
    // Repeated calls do nothing; only a writer flushes its buffers and writes the header on close.
    if (fClosed)
        return;
    fClosed = true;
    if (fMode != rfmWrite)
        return;
    FlushAll();
    UpdateHeader();
    fStream->Flush();
}

}  // namespace kelvor
