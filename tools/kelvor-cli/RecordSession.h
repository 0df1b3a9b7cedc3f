#pragma once
// kelvor-cli record: the live data processor streams from a recorder into a record
// file (.bse) through the file recorder, and one lead into a .tsr file.
#include "tools/kelvor-cli/CliSession.h"

#include <QTimer>

#include <memory>

namespace kelvor {
class TBufEcgDataProcessor;
class TFileRecorder;
class TTsrRecordFile;
}  // namespace kelvor

namespace kelvor::cli {

class TRecordSession {
public:
    explicit TRecordSession(TCliOptions options);
    ~TRecordSession();
    void Start();

private:
    void StartStream();
    void Data(const std::vector<std::vector<std::int32_t>>& leads, std::int64_t position, std::int64_t count);
    void Ended();
    void Finish(int code);
    void Fail(int code, const QString& text);

    TCliOptions fOpt;
    std::unique_ptr<TBufEcgDataProcessor> fProc;
    std::unique_ptr<TFileRecorder> fRecorder;
    std::unique_ptr<TTsrRecordFile> fTsr;
    QTimer fWatchdog;
    bool fConnected = false, fFinished = false, fStopping = false;
    std::int64_t fTarget = 0, fReceived = 0;
    QString fLastFatal;
};

}  // namespace kelvor::cli
