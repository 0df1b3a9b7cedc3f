#pragma once
// A record file (.bse): written block by block while recording, and read back as
// a signal source whose samples are loaded from the blocks on demand.
#include "recorder/files/Container.h"
#include "recorder/files/SignalTable.h"

#include <filesystem>
#include <optional>

namespace kelvor {

enum TRecordFileMode { rfmRead, rfmWrite, rfmUpdate };

struct TRecordStartTime {
    TDateRec Date;
    TTimeRec Time;
    bool operator==(const TRecordStartTime&) const = default;
};

class TBsecRecordFile : public TEcgSignal {
public:
    static constexpr int cSampleDivisor = 50;     // live units per file unit
    static constexpr std::uint64_t cMinReadableSize = 4096;

    TBsecRecordFile(const std::filesystem::path& fileName, TRecordFileMode mode, TLogFn log = {});
    TBsecRecordFile(std::unique_ptr<TByteStream> stream, TRecordFileMode mode, TLogFn log = {});
    // A recording is completed (rest of the data, header, index) when the file is closed.
    ~TBsecRecordFile() override;
    TBsecRecordFile(const TBsecRecordFile&) = delete;
    TBsecRecordFile& operator=(const TBsecRecordFile&) = delete;

    // TEcgSignal
    int EcgChannelCount() const override { return fOutputLeads; }
    std::int64_t EcgStartTime() const override { return fStartTime; }
    std::int64_t EcgLength() const override { return fLength; }
    double OneMillivoltValue() const override;
    double EcgMeasFreq() const override { return EcgInfoRec().SampleRate; }
    TEcgLeadSystem EcgLeadSystem() const override { return EcgInfoRec().LeadSystem == 2 ? esMonopolar : esBipolar; }
    bool RespEnable() const override;
    bool Flip() const override { return ExtendedRec().Flip != 0; }
    TCableID CableCode() const override;
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override;
    std::vector<std::int32_t> GetRespChannelBuf(std::int64_t start, std::int64_t length) override;
    std::vector<std::int32_t> GetBatteryChannelBuf(std::int64_t start, std::int64_t length) override;
    std::vector<std::int32_t> GetButtonChannelBuf(std::int64_t start, std::int64_t length) override;
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override;
    std::vector<std::int32_t> GetElQualityChannelBuf(int channel, std::int64_t start, std::int64_t length) override;

    // Header fields, read from a file or set before writing.
    TReconstructionMethod ReconstructionMethod() const { return TReconstructionMethod(EcgInfoRec().ReconstructionMethod); }
    TRecordStartTime StartRecordTime() const { return {ExtendedRec().RecordDate, ExtendedRec().RecordTime}; }
    std::string RecorderModel() const { return RecorderRec().Model; }
    std::string RecorderSerialNo() const { return RecorderRec().SerialNo; }
    std::int64_t RecorderFwVersionCode() const { return RecorderRec().FirmwareVerion; }
    std::uint64_t RecordId() const { return ExtendedRec().RecordId; }
    std::uint8_t RecordPriority() const { return ExtendedRec().RecordPriority; }
    std::uint8_t StartCode() const { return ExtendedRec().StartCode; }
    std::string SenderAddress() const { return ExtendedRec().SenderAddress; }
    std::string Comment() const { return ExtendedRec().Comment; }
    std::string Conclusion() const;
    TLocationRec Location() const { return ExtendedRec().Location; }
    TPatientInfoRec PatientInfo() const;
    std::uint16_t RecId() const { return fRecId; }

    void SetEcgChannelCount(int outputLeads);
    void SetEcgMeasFreq(int hz);
    void SetOneMillivoltValue(double liveUnitsPerMv);
    void SetEcgLeadSystem(TEcgLeadSystem system);
    void SetReconstructionMethod(TReconstructionMethod method);
    void SetRespEnable(bool on) { fRespEnable = on; }
    void SetStartRecordTime(const TRecordStartTime& t);
    void SetRecorderModel(const std::string& s) { RecorderRec().Model = s; }
    void SetRecorderSerialNo(const std::string& s) { RecorderRec().SerialNo = s; }
    void SetRecorderFwVersionCode(std::int64_t v) { RecorderRec().FirmwareVerion = v; }
    void SetRecordId(std::uint64_t id) { ExtendedRec().RecordId = id; }
    void SetRecordPriority(std::uint8_t p) { ExtendedRec().RecordPriority = p; }
    void SetStartCode(std::uint8_t c) { ExtendedRec().StartCode = c; }
    void SetSenderAddress(const std::string& s) { ExtendedRec().SenderAddress = s; }
    void SetComment(const std::string& s) { ExtendedRec().Comment = s; }
    void SetConclusion(const std::string& s);
    void SetLocation(const TLocationRec& l) { ExtendedRec().Location = l; }
    void SetFlip(bool inverted) { ExtendedRec().Flip = inverted ? 0xFFFF : 0; }
    void SetCableCode(TCableID cable) { EcgInfoRec().CableCode = static_cast<std::uint8_t>(cable); }
    void SetPatientInfo(const TPatientInfoRec& p);

    // Writing. Lead arrays hold received samples in live units (204800 per mV); each
    // value is stored divided by 50. Missing samples are a jump in `time`, never a value
    // in the arrays. Returns false for a list whose lead count is not the configured one.
    bool AddEcgChannelData(const std::vector<std::vector<std::int32_t>>& leads, std::int64_t time,
                           std::int64_t length);
    void AddRespChannelData(const std::vector<std::int32_t>& samples, std::int64_t time, std::int64_t length);
    void AddBeatsData(const TBeat* beats, std::size_t count);
    void StoreData();     // one block from what is buffered
    void UpdateHeader();  // metadata, then the index and the conclusion at the end
    void Close();         // rest of the data, header and index; idempotent

    // Reading a file that grows: index blocks appended by the writer since the last look.
    void StreamUpdated();
    // Rebuilds the index by scanning every block (a file whose index was never written).
    void BuildCueingData();
    bool IndexRebuilt() const { return fIndexRebuilt; }
    const std::vector<std::string>& Problems() const { return fProblems; }  // damage found while opening
    std::uint64_t BlockCount() const;
    TByteStream& Stream() { return *fStream; }

private:
    void Open();
    void CreateNew();
    void BuildTables(bool fromStoredIndex);
    // Why the stored index cannot be used, or nothing.
    std::string StoredIndexFault(const TCueingData& cueing);
    std::string CueFault(const TCuePoint& c, std::uint8_t type, std::uint64_t size);
    void ScanBlocks(std::uint64_t firstBlock);
    void DropDetachedEcg(std::vector<TCuePoint>& points);
    void Log(const std::string& text);
    bool BufferOverBlock() const;
    void FlushAll();
    template <class F>
    void KeepClusterEnd(F store);
    void StoreHead();
    void StoreTail(std::uint64_t at, bool withIndex);
    void AddCue(std::uint8_t dataId, std::int64_t time, std::int64_t length, std::uint64_t pos, std::uint16_t size);
    void RefreshLength();

    TEcgInfoRec& EcgInfoRec() { return fContainer.Build<TEcgInfo>().Data; }
    const TEcgInfoRec& EcgInfoRec() const { return const_cast<TBsecRecordFile*>(this)->EcgInfoRec(); }
    TExtendedInfoRec& ExtendedRec() { return fContainer.Build<TExtendedInfo>().Data; }
    const TExtendedInfoRec& ExtendedRec() const { return const_cast<TBsecRecordFile*>(this)->ExtendedRec(); }
    TRecorderInfoRec& RecorderRec() { return fContainer.Build<TRecorderInfo>().Data; }
    const TRecorderInfoRec& RecorderRec() const { return const_cast<TBsecRecordFile*>(this)->RecorderRec(); }

    std::unique_ptr<TByteStream> fStream;
    TRecordFileMode fMode;
    TLogFn fLog;
    TContainer fContainer;
    std::vector<std::string> fProblems;
    bool fClosed = false;
    bool fEmpty = false;

    // Signal shape.
    int fOutputLeads = 0;
    int fStoredChannels = 0;
    bool fRespEnable = false;
    double fLiveUnitsPerMv = 204800.0;
    std::int64_t fStartTime = 0;
    std::int64_t fLength = 0;

    // Reading.
    std::unique_ptr<TEcgSignalTable> fEcgTable;
    std::unique_ptr<TSignalTable> fRespTable, fBatteryTable, fButtonTable, fQualityTable;
    std::unique_ptr<TBeatTable> fBeatTable;
    bool fIndexRebuilt = false;
    std::uint64_t fScannedBlocks = 0;
    std::uint16_t fRecId = 0;

    // Writing.
    std::uint64_t fDataEnd = 0;  // end of the last block written
    bool fTagsAppended = false;  // index and conclusion lie past the data and must be moved
    std::vector<std::int16_t> fEcgBuf;  // stored channels, interleaved
    std::int64_t fEcgBufTime = -1;      // frame index of fEcgBuf[0]
    std::vector<std::int16_t> fRespBuf;
    std::int64_t fRespBufTime = -1;
    std::vector<TBeat> fBeatBuf;
    std::vector<TCuePoint> fWrittenCues;
};

}  // namespace kelvor
