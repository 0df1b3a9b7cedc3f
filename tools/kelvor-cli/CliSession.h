#pragma once
// One command of kelvor-cli against one recorder: connect, run the command, report.
#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/ports/BasePort.h"
#include "recorder/protocol/LmxCommunicator.h"
#include "tools/kelvor-cli/ExitCodes.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <QTimer>

#include <memory>

namespace kelvor::cli {

struct TCliOptions {
    QString Port;
    QString Command;
    QStringList Args;
    double Seconds = 10;
    QString Out;
    int Rate = 0;    // 0: the recorder's Holter rate, else 250
    int Cable = -1;  // -1: the recorder's cable
    int GainCode = 1;
    int TimeoutSec = 0;  // 0: chosen by the command
    bool Verbose = false;
    int LogLevel = 0;
    int ReplyTimeoutMs = 10000;
    QString Tsr;   // record: .tsr file of one lead
    int Lead = 0;  // record, export: output lead from 0
};

class TCliSession {
public:
    explicit TCliSession(TCliOptions options);
    ~TCliSession();
    void Start();  // the outcome ends the application's event loop with an exit code

private:
    void RunCommand();
    void ModeDone(int mode, bool ok);
    void StartStream();
    void EcgData(const TEcgDataCmdRsp& r);
    void Finish(int code);
    void Fail(int code, const QString& text);
    void PrintInfo();
    void PrintFiles();

    TCliOptions fOpt;
    std::unique_ptr<TBasePort> fPort;
    std::unique_ptr<TLMXCommunicator> fComm;
    QTimer fWatchdog;
    bool fFinished = false;
    bool fConnected = false;
    bool fCommandStarted = false;
    QString fLastFatal;
    int fLastFatalCode = -1;

    TEcgReplyDecoder fDecoder;
    QFile fCsv;
    QTextStream fCsvOut;
    std::int64_t fTarget = 0;   // sample positions to write
    std::int64_t fWritten = 0;  // next position to write
    bool fStopping = false;
};

}  // namespace kelvor::cli
