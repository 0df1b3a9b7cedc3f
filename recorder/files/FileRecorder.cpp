/*
 * TFileRecorder hooks a data processor's ECG and respiration callbacks in StartRecording, and
 * EcgData and RespData append each delivered chunk to the open .bse record file, or in .tsr mode
 * to the .tsr file. fRecording gates both callbacks. fStartEcgTime and fEndBeatTime carry the
 * first sample position and the beat window from one chunk to the next. StopRecording and SaveTsr
 * move each file out of its member before finishing it.
 */
#include "recorder/files/FileRecorder.h"

#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/TsrRecordFile.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace kelvor {

namespace {

std::uint32_t SystemTicks()
{
    using namespace std::chrono;
    // The count is cut to 32 bits and wraps after about 49.7 days. The unsigned subtraction in
    // EcgData still gives the right elapsed time across one wrap.
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t LocalNowMs()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Adds the UTC offset so that the count, read back as UTC by LocalFields, yields local
    // wall-clock fields; at UTC+3 that is 10 800 000 ms more.
    return now.toMSecsSinceEpoch() + std::int64_t(now.offsetFromUtc()) * 1000;
}

// The wall-clock fields of a local millisecond count.
QDateTime LocalFields(std::int64_t localMs)
{
    return QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
}

}  // namespace

std::string RecordFileNameFor(std::int64_t localMs)
{
    char buf[32];
    // Uppercase hex padded to at least 8 digits: 4096 gives "00001000.bse". Larger counts print in
    // full.
    std::snprintf(buf, sizeof buf, "%08llX.bse", static_cast<unsigned long long>(localMs));
    return buf;
}

TFileRecorder::TFileRecorder(bool tsrMode) : TickCount(SystemTicks), LocalMsSinceEpoch(LocalNowMs), fTsrMode(tsrMode) {}

TFileRecorder::~TFileRecorder()
{
    if (fRecording) {
        try {
            StopRecording();
        } catch (...) {
            // A file that cannot be completed here keeps what was written.
        }
    }
}

void TFileRecorder::SetRecPath(std::string path)
{
    // An empty path stays empty, so the file name is used alone and lands in the current
    // directory.
    if (!path.empty() && path.back() != '/' && path.back() != std::filesystem::path::preferred_separator)
        path += '/';
    fRecPath = std::move(path);
}

bool TFileRecorder::HasTsrFile() const
{
    return fTsrFile && fTsrFile->EcgLength() > 0;
}

void TFileRecorder::StartRecording()
{
    if (!fProcessor)
        return;
    fRecording = true;
    fEndBeatTime = 0;
    try {
        if (!fRecPath.empty())
            std::filesystem::create_directories(fRecPath);
        // StopRecording leaves these callbacks installed, which is why EcgData and RespData check
        // fRecording themselves.
        fProcessor->OnEcgData = [this](TDataProcessor*, const TLeadArrays& l, std::int64_t t, std::int64_t n) {
            EcgData(l, t, n);
        };
        fProcessor->OnRespData = [this](TDataProcessor*, const std::vector<std::int32_t>& s, std::int64_t t,
                                        std::int64_t n) { RespData(s, t, n); };
        const std::int64_t nowMs = LocalMsSinceEpoch();
        const QDateTime now = LocalFields(nowMs);
        // -1 marks that no ECG chunk has arrived yet; the first chunk sets the real position.
        fStartEcgTime = -1;
        if (!fTsrMode) {
            fRecFileName = fRecPath + RecordFileNameFor(nowMs);
            fRecordFile.reset();
            auto file = std::make_unique<TBsecRecordFile>(fRecFileName, rfmWrite);
            // The record id is the low 32 bits of the local start time in ms.
            file->SetRecordId(std::uint64_t(nowMs) & 0xFFFFFFFFu);
            file->SetEcgChannelCount(fProcessor->EcgChannelCount());
            file->SetEcgMeasFreq(int(fProcessor->EcgMeasFreq()));
            file->SetOneMillivoltValue(fProcessor->OneMillivoltValue());
            file->SetEcgLeadSystem(fProcessor->EcgLeadSystem());
            if (fProcessor->EcgLeadSystem() == esMonopolar)
                file->SetReconstructionMethod(rmIiiAvDrop);
            TRecordStartTime start;
            start.Date = {std::uint8_t(now.date().day()), std::uint8_t(now.date().month()),
                          std::uint16_t(now.date().year())};
            start.Time = {std::uint8_t(now.time().hour()), std::uint8_t(now.time().minute()),
                          std::uint8_t(now.time().second()), std::uint16_t(now.time().msec())};
            file->SetStartRecordTime(start);
            file->SetRecorderModel(fProcessor->RecorderModel().toStdString());
            file->SetRecorderSerialNo(fProcessor->RecorderSerialNo().toStdString());
            file->SetRecorderFwVersionCode(fProcessor->RecorderFwVersionCode());
            file->UpdateHeader();
            fRecordFile = std::move(file);
        } else {
            fTsrFile = std::make_unique<TTsrRecordFile>(fRecPath + "F_1.tsr", true);
            fTsrFile->SetEcgMeasFreq(int(fProcessor->EcgMeasFreq()));
            fTsrFile->SetOneMillivoltValue(fProcessor->OneMillivoltValue());
            fTsrFile->SetStartRecordTime({now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                          now.time().minute(), now.time().second()});
        }
    } catch (...) {
        // Marks the recorder idle again before passing the error on; a file already created is not
        // kept in its member.
        fRecording = false;
        throw;
    }
    // Elapsed time for the .tsr settle period counts from here, after the files exist.
    fRecStartTime = TickCount();
}

void TFileRecorder::EcgData(const TLeadArrays& leads, std::int64_t position, std::int64_t count)
{
    // Data that still arrive after the recording stopped belong to no file.
    if (!fRecording || !fProcessor)
        return;
    const std::int64_t rate = std::int64_t(fProcessor->EcgMeasFreq());
    if (rate <= 0)
        return;
    if (fStartEcgTime < 0) {
        fStartEcgTime = position;
        // Converts the first sample position to ms so that no earlier beats are requested: at 500
        // Hz, position 1000 gives 2000 ms.
        fEndBeatTime = position * 1000 / rate;
    }
    // Whole seconds since the start; the first cTsrSettleSec of them are not written to a .tsr
    // file in .tsr mode.
    const std::uint32_t elapsed = (TickCount() - fRecStartTime) / 1000;
    if (fRecordFile) {
        const std::int64_t end = fProcessor->EcgLength() * 1000 / rate;
        auto beats = fProcessor->GetBeatChannelBuf(fEndBeatTime, end - fEndBeatTime);
        if (!beats.empty()) {
            // The next request starts 1 ms after the last beat, so no beat is written twice.
            fEndBeatTime = std::int64_t(beats.back().Time) + 1;
            // Beat times become relative to the first sample: with the first position 1000 at 500
            // Hz, a beat at 2500 ms is written as 500.
            const std::int64_t shift = fStartEcgTime * 1000 / rate;
            for (auto& b : beats)
                b.Time = std::int32_t(b.Time - shift);
            fRecordFile->AddBeatsData(beats.data(), beats.size());
        }
        fRecordFile->AddEcgChannelData(leads, position, count);
    }
    if (fTsrFile && (!fTsrMode || elapsed >= cTsrSettleSec))
        fTsrFile->AddEcgChannelData(leads, position, count);
}

void TFileRecorder::RespData(const std::vector<std::int32_t>& samples, std::int64_t time, std::int64_t length)
{
    if (fRecording && fRecordFile)
        fRecordFile->AddRespChannelData(samples, time, length);
}

void TFileRecorder::StopRecording()
{
    fRecording = false;
    if (fRecordFile) {
        // The member is null before StoreData runs, so a later chunk or a second StopRecording
        // finds no file.
        auto file = std::move(fRecordFile);
        file->StoreData();
        file->Close();
    }
    if (fTsrFile) {
        auto file = std::move(fTsrFile);
        // The .tsr name is only recorded when saving succeeds.
        if (file->Save())
            fTsrFileName = file->FileName().string();
    }
}

bool TFileRecorder::SaveTsr()
{
    if (!fTsrFile)
        return false;
    fRecording = false;
    auto file = std::move(fTsrFile);
    if (!file->Save())
        return false;
    fTsrFileName = file->FileName().string();
    return true;
}

void TFileRecorder::ClearTsr()
{
    fTsrFile.reset();
    // Only in .tsr mode is that file the whole recording; otherwise the record file keeps
    // recording.
    if (fTsrMode)
        fRecording = false;
}

}  // namespace kelvor
