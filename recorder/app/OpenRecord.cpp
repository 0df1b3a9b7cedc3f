/*
 * Opens a record file for the viewer and wraps it so that callers see sample positions counted
 * from the record's first sample. Open tries update mode first and falls back to read-only; it
 * keeps the file together with a TFromFirstSample view that holds a reference into that file, so
 * the file must outlive the view. Header fields, the polarity write-back and the EDF+ export all
 * go straight to the open file.
 */
#include "recorder/app/OpenRecord.h"

#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/EdfExport.h"

namespace kelvor {

namespace {

// Positions from the record's first sample.
class TFromFirstSample : public TEcgSignal {
public:
    // fStart is the stream position of the record's first sample. Each sample request adds it, so
    // viewer position 0 reads file position fStart: with EcgStartTime 1200, GetEcgChannelBuf(0, 0,
    // 250) reads file samples 1200 to 1449.
    explicit TFromFirstSample(TBsecRecordFile& f) : fFile(f), fStart(f.EcgStartTime()) {}
    int EcgChannelCount() const override { return fFile.EcgChannelCount(); }
    std::int64_t EcgLength() const override { return fFile.EcgLength(); }
    double OneMillivoltValue() const override { return fFile.OneMillivoltValue(); }
    double EcgMeasFreq() const override { return fFile.EcgMeasFreq(); }
    TEcgLeadSystem EcgLeadSystem() const override { return fFile.EcgLeadSystem(); }
    bool RespEnable() const override { return fFile.RespEnable(); }
    bool Flip() const override { return fFile.Flip(); }
    TCableID CableCode() const override { return fFile.CableCode(); }
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        return fFile.GetEcgChannelBuf(channel, start + fStart, length);
    }
    std::vector<std::int32_t> GetRespChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return fFile.GetRespChannelBuf(start + fStart, length);
    }
    std::vector<std::int32_t> GetBatteryChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return fFile.GetBatteryChannelBuf(start + fStart, length);
    }
    std::vector<std::int32_t> GetButtonChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return fFile.GetButtonChannelBuf(start + fStart, length);
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override
    {
        // Beats in the file are already counted from the first sample, so their start is passed on
        // unchanged, unlike every other channel.
        return fFile.GetBeatChannelBuf(start, length);
    }
    std::vector<std::int32_t> GetElQualityChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        return fFile.GetElQualityChannelBuf(channel, start + fStart, length);
    }

private:
    // A reference into the file owned by TOpenRecord, which is why the view is released before the
    // file.
    TBsecRecordFile& fFile;
    std::int64_t fStart;
};

}  // namespace

std::unique_ptr<TOpenRecord> TOpenRecord::Open(const QString& fileName, QString* error)
{
    std::unique_ptr<TOpenRecord> r(new TOpenRecord);
    r->fFileName = fileName;
    // Update mode comes first so the polarity can be written back. A failure there falls through
    // to read-only. When both attempts throw, `error` holds the message of the read-only attempt.
    for (TRecordFileMode mode : {rfmUpdate, rfmRead}) {
        try {
            r->fFile = std::make_unique<TBsecRecordFile>(fileName.toStdString(), mode);
            r->fWritable = mode == rfmUpdate;
            r->fView = std::make_unique<TFromFirstSample>(*r->fFile);
            return r;
        } catch (const std::exception& e) {
            if (error) *error = QString::fromUtf8(e.what());
        }
    }
    return nullptr;
}

TOpenRecord::~TOpenRecord()
{
    // The view refers to the file, so it is released before the file.
    fView.reset();
}

TEcgSignal* TOpenRecord::Signal() const
{
    return fView.get();
}

QDateTime TOpenRecord::StartTime() const
{
    const TRecordStartTime st = fFile->StartRecordTime();
    const QDate d(st.Date.Year, st.Date.Month, st.Date.Day);
    const QTime t(st.Time.Hour, st.Time.Minute, st.Time.Second, st.Time.Msec);
    // Out-of-range header fields give an invalid QDate or QTime, and each falls back on its own. A
    // stored month of 13 shows as 1 January 2000 with the stored time kept; a bad time shows as
    // midnight on the stored date.
    return QDateTime(d.isValid() ? d : QDate(2000, 1, 1), t.isValid() ? t : QTime(0, 0));
}

bool TOpenRecord::Flip() const
{
    return fFile->Flip();
}

QString TOpenRecord::RecorderModel() const
{
    return QString::fromStdString(fFile->RecorderModel());
}

std::int64_t TOpenRecord::RecorderFwVersionCode() const
{
    return fFile->RecorderFwVersionCode();
}

bool TOpenRecord::WriteFlip(bool flip, QString* error)
{
    // Only a file opened in update mode is ever written.
    if (!fWritable) {
        if (error) *error = QStringLiteral("%1: the file is read-only").arg(fFileName);
        return false;
    }
    try {
        fFile->SetFlip(flip);
        // The flag is set and then the header is rewritten. A throw from either step is returned
        // as false with its message.
        fFile->UpdateHeader();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
}

QString TOpenRecord::ExportEdf(const QString& outFile)
{
    const TEdfExportResult r = kelvor::ExportEdf(*fFile, outFile.toStdString());
    if (r.Status == TEdfExportStatus::Done) return {};
    // Any status other than Done is a failure. A failure that carries no error text is reported as
    // cancelled.
    return r.Error.empty() ? QStringLiteral("cancelled") : QString::fromStdString(r.Error);
}

}  // namespace kelvor
