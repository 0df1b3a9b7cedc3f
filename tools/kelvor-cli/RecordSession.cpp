/*
 * Runs the record command as a chain of TBufEcgDataProcessor callbacks inside the Qt event loop.
 * Start wires the callbacks, arms a single-shot watchdog and opens the port; a connection asks for
 * the recorder info, and that reply runs StartStream, which picks the rate, checks the lead,
 * creates the .bse recorder and the .tsr file, and wraps OnEcgData so that no more than fTarget
 * samples pass. Data counts positions and stops the processor at the target, and the end of the
 * transfer calls Ended, which finishes the files. Fail and Finish are guarded by fFinished, so
 * only the first outcome sets the exit code.
 */
#include "tools/kelvor-cli/RecordSession.h"

#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/files/FileRecorder.h"
#include "recorder/files/TsrRecordFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace kelvor::cli {

namespace {
// Flushed at once so a message is out before the event loop exits.
void printErr(const QString& s)
{
    std::fprintf(stderr, "kelvor-cli: %s\n", s.toUtf8().constData());
    std::fflush(stderr);
}
}  // namespace

TRecordSession::TRecordSession(TCliOptions options) : fOpt(std::move(options)) {}

// The recorder holds a raw pointer to the processor, so it is destroyed first.
TRecordSession::~TRecordSession()
{
    fRecorder.reset();
    fProc.reset();
}

void TRecordSession::Start()
{
    fProc = std::make_unique<TBufEcgDataProcessor>();
    auto& comm = fProc->Communicator();
    comm.SetLogLevel(fOpt.LogLevel);
    comm.SetReplyTimeoutMs(fOpt.ReplyTimeoutMs);
    fProc->SetLogLevel(fOpt.Verbose ? 2 : 0);
    fProc->OnLogEvent = [](TDataProcessor*, const QString& line) { printErr(line); };
    // fConnected lets the disconnect handler tell a failed connection from a lost link.
    fProc->OnConnect = [this](TDataProcessor* p) {
        fConnected = true;
        p->GetRecorderInfo();
    };
    // Both cases end with exTimeout.
    fProc->OnDisconnect = [this](TDataProcessor*, TBasePort*) {
        Fail(exTimeout, fConnected ? QStringLiteral("link to %1 lost").arg(fOpt.Port)
                                   : QStringLiteral("cannot connect to %1").arg(fOpt.Port));
    };
    // StartStream ignores repeat calls, so a second info update does not restart the stream.
    fProc->OnUpdateRecorderInfo = [this](TDataProcessor*) { StartStream(); };
    // The end of the transfer, as after fProc->Stop(), is taken as the end of the stream; Ended
    // then checks whether enough samples came.
    fProc->OnCancelTransfer = [this](TDataProcessor*) { Ended(); };
    fProc->OnCableNotConnected = [](TDataProcessor*) { printErr(QStringLiteral("ECG cable not connected")); };
    // Warnings are shown only with --verbose; a fatal line is also kept so that a later link
    // failure can quote it.
    comm.OnError = [this](TBaseCommunicator*, TLmxComError code, bool fatal, const QString& text) {
        if (!fatal && !fOpt.Verbose) return;
        const QString line = QStringLiteral("%1 %2 (%3): %4")
                                 .arg(fatal ? QStringLiteral("error") : QStringLiteral("warning"))
                                 .arg(int(code))
                                 .arg(QString::fromLatin1(LmxComErrorName(code)), text);
        if (fatal) fLastFatal = line;
        printErr(line);
    };
    // A failed battery or ECG polling mode is tolerated; any other failed mode ends the session
    // with exLinkError.
    comm.OnModeDone = [this](TLMXCommunicator*, int mode, bool ok) {
        if (!ok && mode != TLMXCommunicator::wmGetBattery && mode != TLMXCommunicator::wmEcgPolling)
            Fail(exLinkError, QStringLiteral("work mode %1 failed").arg(mode));
    };

    // Without --timeout the limit grows with the length asked for: --seconds 10 gives 30 + 40 = 70
    // s, and fractions of a second are truncated.
    const int limit = fOpt.TimeoutSec > 0 ? fOpt.TimeoutSec : 30 + int(fOpt.Seconds * 4);
    fWatchdog.setSingleShot(true);
    QObject::connect(&fWatchdog, &QTimer::timeout, [this, limit] {
        Fail(exTimeout, QStringLiteral("no result within %1 s").arg(limit));
    });
    fWatchdog.start(limit * 1000);
    // Opening the port starts the connection; everything after it happens in the callbacks above.
    fProc->SetPort(*MakePort(fOpt.Port));
    fProc->OpenPort();
}

void TRecordSession::StartStream()
{
    // Runs only once, and not after the session has ended.
    if (fFinished || fRecorder || fTsr) return;
    // A cable ordinal changes the encode mode only when CableInfo gives one for it.
    if (fOpt.Cable >= 0) {
        if (const auto mode = CableInfo(fOpt.Cable).EncodeMode) fProc->SetDataEncodeMode(*mode);
    }
    // Without --rate, the recorder's Holter rate is used only when it is 500 or 1000; a Holter
    // rate of 200, or no Holter support, gives 250.
    int rate = fOpt.Rate;
    if (rate <= 0) {
        const int holterRate = fProc->SupportHolter() ? fProc->HolterParamsRec().rMeasFreq : 0;
        rate = holterRate == 500 || holterRate == 1000 ? holterRate : 250;
    }
    fProc->SetMeasFreq(rate);
    fProc->SetGainCode(fOpt.GainCode);
    // The lead is checked against the processor's channel count after rate and gain are set.
    if (fOpt.Lead < 0 || fOpt.Lead >= fProc->EcgChannelCount()) {
        Fail(exUsage, QStringLiteral("no lead %1: the recorder gives %2").arg(fOpt.Lead).arg(fProc->EcgChannelCount()));
        return;
    }
    // Rounded to the nearest sample: 10.001 s at 250 Hz gives 2500.25 + 0.5, so 2500; 0.001 s
    // gives 0.75, so 0.
    fTarget = std::int64_t(fOpt.Seconds * rate + 0.5);
    try {
        if (!fOpt.Out.isEmpty()) {
            fRecorder = std::make_unique<TFileRecorder>(false);
            fRecorder->SetEcgProcessor(fProc.get());
            // The file recorder writes into the directory of --out under a name of its own; Ended
            // moves it onto --out.
            fRecorder->SetRecPath(QFileInfo(fOpt.Out).absolutePath().toStdString());
            fRecorder->StartRecording();
        }
        if (!fOpt.Tsr.isEmpty()) {
            fTsr = std::make_unique<TTsrRecordFile>(fOpt.Tsr.toStdString(), true);
            fTsr->SetEcgMeasFreq(rate);
            fTsr->SetOneMillivoltValue(fProc->OneMillivoltValue());
            // The .tsr start time is the local clock when streaming begins, not a time from the
            // recorder.
            const QDateTime now = QDateTime::currentDateTime();
            fTsr->SetStartRecordTime({now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                      now.time().minute(), now.time().second()});
        }
    } catch (const std::exception& e) {
        Fail(exFileError, QString::fromStdString(e.what()));
        return;
    }
    // The file recorder listens to the processor; the .tsr lead and the sample count ride along.
    auto toRecorder = fProc->OnEcgData;
    fProc->OnEcgData = [this, toRecorder](TDataProcessor* p, const TLeadArrays& leads, std::int64_t pos, std::int64_t n) {
        // Blocks after the stop request or wholly past the target are dropped.
        if (fStopping || pos >= fTarget) return;
        if (pos + n > fTarget) {
            // The recording holds exactly the samples asked for.
            TLeadArrays cut = leads;
            // With fTarget 2500, a block at 2400 of 200 samples is cut to 100 for every lead.
            for (auto& l : cut) l.resize(std::size_t(fTarget - pos));
            if (toRecorder) toRecorder(p, cut, pos, fTarget - pos);
            Data(cut, pos, fTarget - pos);
        } else {
            if (toRecorder) toRecorder(p, leads, pos, n);
            Data(leads, pos, n);
        }
    };
    // A target of 0 samples, such as 0.001 s at 250 Hz, ends at once without streaming, and Ended
    // then succeeds with 0 of 0.
    if (fTarget <= 0) {
        Ended();
        return;
    }
    fProc->StartEcgStream();
}

// Only the chosen lead goes to the .tsr file; fReceived is the next position expected, and Stop is
// requested once when it reaches the target.
void TRecordSession::Data(const TLeadArrays& leads, std::int64_t position, std::int64_t count)
{
    if (fTsr && std::size_t(fOpt.Lead) < leads.size())
        fTsr->AddEcgChannelData({leads[std::size_t(fOpt.Lead)]}, position, count);
    fReceived = position + count;
    if (fReceived >= fTarget && !fStopping) {
        fStopping = true;
        fProc->Stop();
    }
}

void TRecordSession::Ended()
{
    if (fFinished) return;
    // A stream that ends short, for example at 1800 of 2500 samples, is a link error naming both
    // counts.
    if (fReceived < fTarget) {
        Fail(exLinkError, QStringLiteral("stream ended after %1 of %2 samples").arg(fReceived).arg(fTarget));
        return;
    }
    try {
        if (fRecorder) {
            // After stopping, the file is renamed onto --out when its name differs, replacing any
            // file already at --out; a failed rename is exFileError.
            fRecorder->StopRecording();
            const QString written = QString::fromStdString(fRecorder->RecFileName());
            const QString target = QFileInfo(fOpt.Out).absoluteFilePath();
            if (QFileInfo(written).absoluteFilePath() != target) {
                QFile::remove(target);
                if (!QFile::rename(written, target)) {
                    Fail(exFileError, QStringLiteral("cannot move %1 to %2").arg(written, target));
                    return;
                }
            }
        }
        // A Save that returns false is reported as a recording too short for a .tsr file.
        if (fTsr && !fTsr->Save()) {
            Fail(exFileError, QStringLiteral("%1: too short for a .tsr file").arg(fOpt.Tsr));
            return;
        }
    } catch (const std::exception& e) {
        Fail(exFileError, QString::fromStdString(e.what()));
        return;
    }
    Finish(exOk);
}

// The first caller wins; the watchdog is stopped so it cannot fire later, and the exit code ends
// app.exec() in main.
void TRecordSession::Finish(int code)
{
    if (fFinished) return;
    fFinished = true;
    fWatchdog.stop();
    if (fProc) fProc->Communicator().StopRecvBatteryStatus();
    QCoreApplication::exit(code);
}

// The last fatal link error is appended only to exLinkError messages, and only when one was seen.
void TRecordSession::Fail(int code, const QString& text)
{
    if (fFinished) return;
    printErr(fLastFatal.isEmpty() || code != exLinkError ? text : text + QStringLiteral("; last ") + fLastFatal);
    // A recording cut short keeps what it holds.
    if (fRecorder && fRecorder->Recording()) {
        try {
            fRecorder->StopRecording();
        } catch (...) {
        }
    }
    Finish(code);
}

}  // namespace kelvor::cli
