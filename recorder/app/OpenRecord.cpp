#include "recorder/app/OpenRecord.h"

#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/EdfExport.h"

namespace kelvor {

std::unique_ptr<TOpenRecord> TOpenRecord::Open(const QString& fileName, QString* error)
{
    std::unique_ptr<TOpenRecord> r(new TOpenRecord);
    r->fFileName = fileName;
    for (TRecordFileMode mode : {rfmUpdate, rfmRead}) {
        try {
            r->fFile = std::make_unique<TBsecRecordFile>(fileName.toStdString(), mode);
            r->fWritable = mode == rfmUpdate;
            return r;
        } catch (const std::exception& e) {
            if (error) *error = QString::fromUtf8(e.what());
        }
    }
    return nullptr;
}

TOpenRecord::~TOpenRecord() = default;

TEcgSignal* TOpenRecord::Signal() const
{
    return fFile.get();
}

QDateTime TOpenRecord::StartTime() const
{
    const TRecordStartTime st = fFile->StartRecordTime();
    const QDate d(st.Date.Year, st.Date.Month, st.Date.Day);
    const QTime t(st.Time.Hour, st.Time.Minute, st.Time.Second, st.Time.Msec);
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
    if (!fWritable) {
        if (error) *error = QStringLiteral("%1: the file is read-only").arg(fFileName);
        return false;
    }
    try {
        fFile->SetFlip(flip);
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
    return r.Error.empty() ? QStringLiteral("cancelled") : QString::fromStdString(r.Error);
}

}  // namespace kelvor
