#pragma once
// Records the live data of a data processor into a record file (.bse), or in the
// .tsr mode one lead into a .tsr signal file for the analysis application.
#include "recorder/data/DataProcessor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kelvor {

class TBsecRecordFile;
class TTsrRecordFile;

class TFileRecorder {
public:
    static constexpr std::uint32_t cTsrSettleSec = 6;  // the first seconds of a .tsr recording are dropped

    explicit TFileRecorder(bool tsrMode);
    ~TFileRecorder();
    TFileRecorder(const TFileRecorder&) = delete;
    TFileRecorder& operator=(const TFileRecorder&) = delete;

    bool TsrMode() const { return fTsrMode; }
    bool Recording() const { return fRecording; }
    std::uint32_t RecStartTime() const { return fRecStartTime; }
    TDataProcessor* EcgProcessor() const { return fProcessor; }
    void SetEcgProcessor(TDataProcessor* p) { fProcessor = p; }
    const std::string& RecPath() const { return fRecPath; }
    void SetRecPath(std::string path);  // a separator is added when missing
    const std::string& RecFileName() const { return fRecFileName; }
    const std::string& TsrFileName() const { return fTsrFileName; }
    // A .tsr recording exists and holds something to save.
    bool HasTsrFile() const;

    // Errors creating the files propagate; the recorder is then idle again.
    void StartRecording();
    void StopRecording();
    bool SaveTsr();   // writes the .tsr file and releases it; false when nothing was written
    void ClearTsr();  // drops the .tsr recording unsaved

    TBsecRecordFile* RecordFile() const { return fRecordFile.get(); }
    TTsrRecordFile* TsrFile() const { return fTsrFile.get(); }

    // System tick count in ms and the local wall clock in ms since 1970; tests replace them.
    std::function<std::uint32_t()> TickCount;
    std::function<std::int64_t()> LocalMsSinceEpoch;

private:
    void EcgData(const TLeadArrays& leads, std::int64_t position, std::int64_t count);
    void RespData(const std::vector<std::int32_t>& samples, std::int64_t time, std::int64_t length);

    bool fTsrMode;
    bool fRecording = false;
    std::uint32_t fRecStartTime = 0;
    TDataProcessor* fProcessor = nullptr;
    std::string fRecPath;
    std::string fRecFileName;
    std::string fTsrFileName;
    std::unique_ptr<TBsecRecordFile> fRecordFile;
    std::unique_ptr<TTsrRecordFile> fTsrFile;
    std::int64_t fEndBeatTime = 0;  // ms just after the last beat written
    std::int64_t fStartEcgTime = -1;
};

// The record file name of a recording started at `localMs` (ms since 1970, local time).
std::string RecordFileNameFor(std::int64_t localMs);

}  // namespace kelvor
