/*
 * Runs one command-line session against a recorder over a port. Start wires the port and the
 * communicator to each other, arms a watchdog and opens the port. On connect the recorder's
 * identification is requested, and when ModeDone sees it complete, the chosen command runs once.
 * Later mode completions, streamed ECG blocks and link events either advance the command or end
 * the session through Finish or Fail. Those two act only once and quit the Qt event loop with an
 * exit code. The stream command writes decoded samples as CSV rows until the target count is
 * reached, then stops the transfer.
 */
#include "tools/kelvor-cli/CliSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace kelvor::cli {

namespace {

void printErr(const QString& s) {
    // Every diagnostic goes to stderr with a fixed prefix and is flushed at once, which keeps
    // stdout for the JSON results.
    std::fprintf(stderr, "kelvor-cli: %s\n", s.toUtf8().constData());
    std::fflush(stderr);
}

QString dateText(int y, int m, int d) {
    const QDate date(y, m, d);
    // An impossible date such as month 13 becomes an empty string, not invalid text.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QJsonArray filterNames(TFiltersModule set) {
    // kNames[i] is read for each filter number i up to ftFQRS, so the table needs an entry for
    // each number, in that order.
    static const char* const kNames[] = {"ADS", "AC50", "AC60", "HF01", "HF005", "HF001",
                                         "HF0005", "LF", "Finger", "F25", "F35", "FQRS"};
    QJsonArray a;
    for (int i = 0; i <= ftFQRS; ++i)
        if (HasFilter(set, TFilterModule(i))) a.append(QString::fromLatin1(kNames[i]));
    return a;
}

}  // namespace

TCliSession::TCliSession(TCliOptions options) : fOpt(std::move(options)) {}

TCliSession::~TCliSession() {
    fComm.reset();  // the worker stops before the port it writes to goes
    fPort.reset();
}

void TCliSession::Start() {
    fPort = MakePort(fOpt.Port);
    fComm = std::make_unique<TLMXCommunicator>();
    fComm->SetLogLevel(fOpt.LogLevel);
    fComm->SetReplyTimeoutMs(fOpt.ReplyTimeoutMs);
    // Bytes the communicator wants to send go straight to the port. Received bytes are drained in
    // a loop until Read returns nothing, and each chunk is passed to RxData.
    fComm->OnTxData = [this](TBaseCommunicator*, const std::uint8_t* d, std::size_t n) { fPort->Write(d, int(n)); };
    fPort->OnData = [this](TBasePort* p) {
        std::uint8_t buf[10231];
        int n;
        while ((n = p->Read(buf, sizeof buf, false)) > 0) fComm->RxData(buf, std::size_t(n));
    };
    fPort->OnConnect = [this](TBasePort*) {
        fConnected = true;
        // Identification is the first request on every connection; its completion is what starts
        // the command.
        fComm->GetRecInfo();
    };
    fPort->OnDisconnect = [this](TBasePort*) {
        // A disconnect after Finish is ignored. Before Finish, the message depends on whether the
        // port ever connected.
        if (!fFinished)
            Fail(exTimeout, fConnected ? QStringLiteral("link to %1 lost").arg(fOpt.Port)
                                       : QStringLiteral("cannot connect to %1").arg(fOpt.Port));
    };
    fComm->OnLog = [](TBaseCommunicator*, const QString& line) { printErr(line); };
    fComm->OnError = [this](TBaseCommunicator*, TLmxComError code, bool fatal, const QString& text) {
        if (fatal) {
            // Only fatal errors are remembered, so Fail and ModeDone can mention the latest one in
            // link-failure messages.
            fLastFatalCode = code;
            fLastFatal = text;
        }
        if (fatal || fOpt.Verbose)
            printErr(QStringLiteral("%1 %2 (%3): %4")
                         .arg(fatal ? QStringLiteral("error") : QStringLiteral("warning"))
                         .arg(int(code))
                         .arg(QString::fromLatin1(LmxComErrorName(code)), text));
    };
    fComm->OnModeDone = [this](TLMXCommunicator*, int mode, bool ok) { ModeDone(mode, ok); };
    fComm->OnEcgData = [this](TLMXCommunicator*, const TEcgDataCmdRsp& r) { EcgData(r); };
    fComm->OnCancelTransfer = [this](TLMXCommunicator*) {
        // Only a stream session reacts when the transfer ends, whether the end follows the Stop
        // sent by EcgData or comes from the recorder.
        if (fFinished || fOpt.Command != QLatin1String("stream")) return;
        fCsvOut.flush();
        // E.g. a 10 s stream at 250 Hz succeeds only once all 2500 rows are written.
        if (fWritten >= fTarget) Finish(exOk);
        else Fail(exLinkError, QStringLiteral("stream ended after %1 of %2 samples").arg(fWritten).arg(fTarget));
    };
    fComm->OnCableNotConnectedEvent = [](TLMXCommunicator*) { printErr(QStringLiteral("ECG cable not connected")); };

    int limit = fOpt.TimeoutSec;
    // With no timeout given, the limit is 30 s, plus four times the stream length for a stream: a
    // 60 s stream gets 270 s.
    if (limit <= 0) limit = 30 + (fOpt.Command == QLatin1String("stream") ? int(fOpt.Seconds * 4) : 0);
    fWatchdog.setSingleShot(true);
    QObject::connect(&fWatchdog, &QTimer::timeout, [this, limit] {
        Fail(exTimeout, QStringLiteral("no result within %1 s").arg(limit));
    });
    fWatchdog.start(limit * 1000);
    // The watchdog starts before the port opens, so a connection that never completes still ends
    // the session.
    fPort->Open();
}

void TCliSession::Finish(int code) {
    // Later calls are ignored, so the first exit code stands even if more events arrive before the
    // event loop returns.
    if (fFinished) return;
    fFinished = true;
    fWatchdog.stop();
    if (fComm) fComm->StopRecvBatteryStatus();
    // QCoreApplication::exit only asks the event loop to return, so queued callbacks may still
    // run; the fFinished checks elsewhere guard against them.
    QCoreApplication::exit(code);
}

void TCliSession::Fail(int code, const QString& text) {
    if (fFinished) return;
    // The last fatal communicator error is appended only to link failures, and only when a code of
    // 0 or above was recorded.
    if (fLastFatalCode >= 0 && code == exLinkError)
        printErr(QStringLiteral("%1; last error %2 (%3): %4")
                     .arg(text)
                     .arg(fLastFatalCode)
                     .arg(QString::fromLatin1(LmxComErrorName(TLmxComError(fLastFatalCode))), fLastFatal));
    else
        printErr(text);
    Finish(code);
}

void TCliSession::ModeDone(int mode, bool ok) {
    if (fFinished) return;
    // A successful battery read is the background poll, not a command step, so it must not finish
    // the session.
    if (mode == TLMXCommunicator::wmGetBattery && ok) return;  // the periodic poll
    if (!ok) {
        // With no fatal error recorded, the failure is put down to the recorder refusing the
        // request.
        if (fLastFatalCode >= 0) Fail(exLinkError, QStringLiteral("work mode %1 failed").arg(mode));
        else Fail(exLinkError, QStringLiteral("work mode %1 failed: the recorder refused").arg(mode));
        return;
    }
    const QString& c = fOpt.Command;
    switch (mode) {
    case TLMXCommunicator::wmGetRecInfo:
        // Events 2, 4 and 5 make the recorder's identification be read again; the
        // command runs once, after the first.
        if (!fCommandStarted) {
            fCommandStarted = true;
            RunCommand();
        }
        return;
    case TLMXCommunicator::wmGetFileList:
        if (c == QLatin1String("files")) {
            PrintFiles();
            Finish(exOk);
            return;
        }
        // For "get", the first argument is the file name to fetch and the second is passed to
        // GetFile; a name with no match exits with exNotFound.
        for (const auto& f : fComm->FileList()) {
            if (QString::fromLatin1(f.rName) != fOpt.Args.value(0)) continue;
            fComm->GetFile(f, fOpt.Args.value(1));
            return;
        }
        Fail(exNotFound, QStringLiteral("no file %1 on the recorder").arg(fOpt.Args.value(0)));
        return;
    // File download, holter start and stop, and power-off finish as soon as the recorder confirms
    // them; modes not listed are ignored.
    case TLMXCommunicator::wmGetFile: Finish(exOk); return;
    case TLMXCommunicator::wmStartHolterInv:
    case TLMXCommunicator::wmStopHolterInv:
    case TLMXCommunicator::wmPowerOffDevice: Finish(exOk); return;
    default: return;
    }
}

// "info" answers from what identification already gathered. Every other listed command issues one
// request, and ModeDone or the stream callbacks handle its outcome.
void TCliSession::RunCommand() {
    const QString& c = fOpt.Command;
    if (c == QLatin1String("info")) {
        PrintInfo();
        Finish(exOk);
    } else if (c == QLatin1String("files") || c == QLatin1String("get")) {
        fComm->GetFileList();
    } else if (c == QLatin1String("stream")) {
        StartStream();
    } else if (c == QLatin1String("holter-start")) {
        fComm->StartHolterInv();
    } else if (c == QLatin1String("holter-stop")) {
        fComm->StopHolterInv();
    } else if (c == QLatin1String("power-off")) {
        fComm->PowerOffDevice();
    }
}

void TCliSession::StartStream() {
    int cable = fOpt.Cable;
    // A negative cable option means automatic choice: the recorder's holter cable when holter is
    // supported, otherwise none. A cable without a known encode mode falls back to em2Mch.
    if (cable < 0) cable = fComm->SupportHolter() ? CableFromRecorderCode(fComm->CableType()) : ccNone;
    const TDataEncodeMode mode = CableInfo(cable).EncodeMode.value_or(em2Mch);
    int rate = fOpt.Rate;
    if (rate <= 0) {
        const int holterRate = fComm->SupportHolter() ? fComm->HolterParams().rMeasFreq : 0;
        // Without a rate option, the holter rate is used only when it is 500 or 1000 Hz; any other
        // value gives 250 Hz.
        rate = holterRate == 500 || holterRate == 1000 ? holterRate : 250;
    }
    fComm->SetSamplingMode(SamplingModeOf(mode));
    fComm->SetMeasFreq(rate);
    fComm->SetGainCode(std::uint8_t(fOpt.GainCode));
    fDecoder.SetEncodeMode(mode);
    fDecoder.SetGainCode(fOpt.GainCode);
    // The decoder gets the same mode and gain code sent to the recorder, and is reset before any
    // block arrives.
    fDecoder.Reset();
    // Rounded to the nearest sample: 1.003 s at 500 Hz gives 501.5 + 0.5, truncated to 502.
    fTarget = std::int64_t(fOpt.Seconds * rate + 0.5);
    fCsv.setFileName(fOpt.Out);
    if (!fCsv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        Fail(exUsage, QStringLiteral("cannot write %1").arg(fOpt.Out));
        return;
    }
    fCsvOut.setDevice(&fCsv);
    fCsvOut << "sample";
    for (const auto& n : OutputLeadNames(fDecoder.Layout())) fCsvOut << ',' << QString::fromStdString(n);
    fCsvOut << ",hr,contact\n";
    // A request for zero samples writes only the header row and finishes without starting the
    // stream.
    if (fTarget <= 0) {
        fCsvOut.flush();
        Finish(exOk);
        return;
    }
    fComm->StartEcgStream();
}

void TCliSession::EcgData(const TEcgDataCmdRsp& r) {
    // Once Stop has been sent, blocks still arriving are dropped, so no row past the target is
    // written.
    if (fFinished || fStopping) return;
    TDecodedBlock b;
    std::string why;
    // A block the decoder rejects is reported and skipped. A note returned alongside accepted data
    // is shown only in verbose mode.
    if (!fDecoder.Add(r, b, &why)) {
        printErr(QString::fromStdString(why));
        return;
    }
    if (!why.empty() && fOpt.Verbose) printErr(QString::fromStdString(why));
    const int leads = int(b.Leads.size());
    // Skipped samples stay in the file as empty cells.
    for (std::int64_t p = std::max(fWritten, b.GapStart); p < b.Position && p < fTarget; ++p) {
        fCsvOut << p << QString(leads + 2, QLatin1Char(',')) << '\n';
        fWritten = p + 1;
    }
    for (int i = 0; i < b.Count; ++i) {
        const std::int64_t p = b.Position + i;
        if (p < fWritten) continue;  // already written (never expected from the recorder)
        if (p >= fTarget) break;
        fCsvOut << p;
        for (int L = 0; L < leads; ++L) fCsvOut << ',' << b.Leads[std::size_t(L)][std::size_t(i)];
        fCsvOut << ',' << b.HeartRate << ',' << b.Contact << '\n';
        fWritten = p + 1;
    }
    // Stop is sent once. The session itself ends only when the transfer-ended callback checks the
    // written count.
    if (fWritten >= fTarget && !fStopping) {
        fStopping = true;
        fComm->Stop();
    }
}

void TCliSession::PrintInfo() {
    const auto id = fComm->RecInfo();
    QJsonObject o;
    o[QStringLiteral("identification")] = QJsonObject{
        {QStringLiteral("name"), QString::fromLatin1(id.rName)},
        {QStringLiteral("model"), id.rModel},
        {QStringLiteral("modification"), id.rModification},
        {QStringLiteral("serial"), qint64(id.rSerial)},
        {QStringLiteral("firmware"), id.rFWVersion},
        {QStringLiteral("protocol"), id.rProtocolVersion},
        {QStringLiteral("manufactured"), dateText(id.rManufDate.year, id.rManufDate.month, id.rManufDate.day)},
        {QStringLiteral("ecgModuleFirmware"), id.rFwEcgModuleVersion},
        {QStringLiteral("ecgModuleProtocol"), id.rEcgModuleProtoVersion},
        {QStringLiteral("manufacturer"), id.rManufacturer},
        {QStringLiteral("supportHolter"), fComm->SupportHolter()},
        {QStringLiteral("supportSaveParams"), fComm->SupportSaveParams()},
    };
    const auto bat = fComm->Battery();
    o[QStringLiteral("battery")] = QJsonObject{{QStringLiteral("voltage"), bat.rVoltage},
                                               {QStringLiteral("charged"), bat.rCharged},
                                               {QStringLiteral("status"), bat.rBattaryStatus}};
    // The holter and recording-state sections appear only when the recorder reports holter
    // support, and patient data only when it supports saved parameters.
    if (fComm->SupportHolter()) {
        const auto h = fComm->HolterParams();
        o[QStringLiteral("holter")] = QJsonObject{
            {QStringLiteral("rate"), h.rMeasFreq},
            {QStringLiteral("cableCode"), h.rCableType},
            {QStringLiteral("cable"), int(CableFromRecorderCode(h.rCableType))},
            {QStringLiteral("filterCode"), qint64(h.rFilterCode)},
            {QStringLiteral("filters"), filterNames(FilterCodeToSet(h.rFilterCode))},
            {QStringLiteral("duration"), qint64(h.rInvDuration)},
            {QStringLiteral("electrodeControl"), h.rElectrodeControlEnable != 0},
        };
        const auto s = fComm->RecordingState();
        o[QStringLiteral("recordingState")] = QJsonObject{
            {QStringLiteral("start"),
             QDateTime(QDate(s.rStartTime.year, s.rStartTime.month, s.rStartTime.day),
                       QTime(s.rStartTime.hour, s.rStartTime.minute, s.rStartTime.second))
                 .toString(Qt::ISODate)},
            {QStringLiteral("duration"), qint64(s.rDuration)},
            {QStringLiteral("startCode"), s.rStartCode},
        };
    }
    if (fComm->SupportSaveParams()) {
        const auto p = fComm->PatientInfo();
        o[QStringLiteral("patient")] = QJsonObject{
            {QStringLiteral("birthDate"), p.Birthdate.toString(Qt::ISODate)},
            {QStringLiteral("gender"), p.Gender ? QStringLiteral("male") : QStringLiteral("female")},
            {QStringLiteral("height"), p.Height},
            {QStringLiteral("weight"), p.Weight},
            {QStringLiteral("name"), p.Name},
            {QStringLiteral("note"), p.Note},
            {QStringLiteral("idCode"), p.IdCode},
            {QStringLiteral("address"), p.Address},
            {QStringLiteral("phone"), p.Phone},
            {QStringLiteral("extra"), p.Extra},
            {QStringLiteral("email"), p.Email},
        };
    }
    // The indented JSON goes to stdout and is flushed at once, so a caller reading the pipe gets
    // it before the process exits.
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

void TCliSession::PrintFiles() {
    QJsonArray a;
    for (const auto& f : fComm->FileList())
        a.append(QJsonObject{{QStringLiteral("name"), QString::fromLatin1(f.rName)},
                             {QStringLiteral("size"), qint64(f.rFileSize)},
                             {QStringLiteral("time"), f.rFileTime.isValid() ? f.rFileTime.toString(Qt::ISODate) : QString()}});
    std::fputs(QJsonDocument(a).toJson(QJsonDocument::Indented).constData(), stdout);
    std::fflush(stdout);
}

}  // namespace kelvor::cli
