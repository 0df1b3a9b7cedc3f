#pragma once
// A record file opened for viewing: the signal source, what the window shows of its header,
// the polarity written back, and the EDF+ export. Kept apart from the window because the
// record file's tags and the recorder protocol's records share names.
#include "recorder/data/EcgSignal.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace kelvor {

class TBsecRecordFile;

class TOpenRecord {
public:
    // Opened for update (the polarity can be written) or, failing that, read-only.
    // Nothing with `error` set when the file cannot be read as a record.
    static std::unique_ptr<TOpenRecord> Open(const QString& fileName, QString* error);
    ~TOpenRecord();

    // The record as the viewer pages it: sample 0 is the record's first sample (the file
    // keeps the recorder's stream positions, its beats are counted from the first sample).
    TEcgSignal* Signal() const;
    const QString& FileName() const { return fFileName; }
    bool Writable() const { return fWritable; }
    QDateTime StartTime() const;
    bool Flip() const;
    QString RecorderModel() const;
    std::int64_t RecorderFwVersionCode() const;
    // The polarity into the header; false with `error` set when it cannot be written.
    bool WriteFlip(bool flip, QString* error);
    // EDF+ export of the whole record; empty on success, else the reason.
    QString ExportEdf(const QString& outFile);

private:
    TOpenRecord() = default;
    std::unique_ptr<TBsecRecordFile> fFile;
    std::unique_ptr<TEcgSignal> fView;
    QString fFileName;
    bool fWritable = false;
};

}  // namespace kelvor
