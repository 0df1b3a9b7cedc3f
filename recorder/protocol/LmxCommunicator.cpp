/*
 * Runs the recorder protocol: each public operation stores any arguments in a deque under
 * fDataLock and queues a work mode, and ExecuteMode later carries that mode out as request/reply
 * exchanges. Replies are decoded into cached records under fDataLock, read back through copying
 * getters, and announced by handlers posted through PostToMain. The ECG stream moves from Idle to
 * Starting when asked for, to Polling after StartEcg, and back to Idle through EndStream; each
 * polling turn queues the next. ModeFinished reports every mode's outcome through OnModeDone.
 */
#include "recorder/protocol/LmxCommunicator.h"

#include "recorder/protocol/Bytes.h"
#include "recorder/protocol/Crc.h"
#include "recorder/protocol/Packet.h"

#include <QFile>

#include <algorithm>

namespace kelvor {

// The timer's callback only queues wmGetBattery, so battery reads take their turn with the other
// modes.
TLMXCommunicator::TLMXCommunicator()
    : fBatteryTimer(std::make_unique<TTimerThread>([this] { QueueMode(wmGetBattery); }, true)) {}

TLMXCommunicator::~TLMXCommunicator() {
    // The worker may still be in the connect sequence and start the battery timer, so
    // the timer is only stopped here and freed once the worker has ended.
    fStop = true;
    // fStop is set first so a polling turn or firmware transfer that is running leaves its loop at
    // its next check.
    StopRecvBatteryStatus();
    StopWorker();
    fBatteryTimer.reset();
}

// The payload is framed with cPacketOverhead extra bytes; FramePacket yields nothing when the
// total exceeds 65535.
void TLMXCommunicator::SendPacket(ByteSpan payload) {
    auto packet = FramePacket(payload);
    if (!packet) {
        // Nothing goes out, so no reply and no time-out would ever end the wait for one.
        Error(lxErrorUnknown, true, QStringLiteral("SendPacket size %1 > 65535").arg(payload.size() + cPacketOverhead));
        return;
    }
    // fRetry is zeroed for each new packet, and the framed bytes are kept in fLastPacket before
    // being transmitted.
    fRetry = 0;
    fLastPacket = std::move(*packet);
    TxData(fLastPacket);
}

// Starts the timer with fReplyTimeoutMs.
void TLMXCommunicator::AfterTransmit() { StartTimer(fReplyTimeoutMs); }

// ev is captured by reference, so the handler checked and called is whatever the event holds when
// the posted call runs, not when Raise was called.
void TLMXCommunicator::Raise(const Event& ev) {
    PostToMain([this, &ev] {
        if (ev) ev(this);
    });
}

// ---- public operations ----------------------------------------------------------

void TLMXCommunicator::GetRecInfo() { QueueMode(wmGetRecInfo); }
void TLMXCommunicator::GetConfiguration() { QueueMode(wmGetConfiguration); }
void TLMXCommunicator::SetConfiguration() { QueueMode(wmSetConfiguration); }
void TLMXCommunicator::GetBattery() { QueueMode(wmGetBattery); }

// A repeated start while a stream is Starting or Polling also sets fStop, so the running stream is
// ended at its next fStop check in StartEcg or PollEcg.
void TLMXCommunicator::StartEcgStream() {
    {
        std::lock_guard lk(fStreamLock);
        // A stream counts as running from the moment it is asked for, so a second start
        // never makes a second polling chain, however fast it follows the first.
        if (fStream != TStreamState::Idle) {
            Log(1, QStringLiteral("StartEcgStream already"));
            fStop = true;
            return;
        }
        fStream = TStreamState::Starting;
        fStop = false;  // a stop asked for while nothing streamed must not end the new stream
    }
    QueueMode(wmStartEcgStream);
}

bool TLMXCommunicator::Started() const {
    std::lock_guard lk(fStreamLock);
    return fStream == TStreamState::Polling;
}

void TLMXCommunicator::SetStreamState(TStreamState state) {
    std::lock_guard lk(fStreamLock);
    fStream = state;
}

// Each image is queued in its own deque entry, and ExecuteMode pops one per wmSendFirmware, first
// in first out.
void TLMXCommunicator::SendFirmware(Bytes image) {
    {
        std::lock_guard lk(fDataLock);
        fFirmware.push_back(std::move(image));
    }
    QueueMode(wmSendFirmware);
}

void TLMXCommunicator::StartBootloader(int number) { QueueMode(number == 0 ? wmStartBootloader0 : wmStartBootloader1); }

void TLMXCommunicator::SendFirmwareEcg(Bytes image) {
    {
        std::lock_guard lk(fDataLock);
        fFirmwareEcg.push_back(std::move(image));
    }
    QueueMode(wmSendFirmwareEcg);
}

void TLMXCommunicator::SetIdentificationData(const TIdentificationData& data) {
    {
        std::lock_guard lk(fDataLock);
        fIdentRequests.push_back(data);
    }
    QueueMode(wmSetIdentificationData);
}

void TLMXCommunicator::GetFileList() { QueueMode(wmGetFileList); }

void TLMXCommunicator::GetFile(const TFileInfo& file, const QString& destinationName) {
    {
        std::lock_guard lk(fDataLock);
        // A whole-file copy always starts at position 0 and covers rFileSize bytes into the named
        // destination.
        fFileRequests.push_back({file, destinationName, 0, std::uint32_t(file.rFileSize)});
    }
    QueueMode(wmGetFile);
}

// Only the name is filled in and the destination stays empty; ReadFilePortion hands the data to
// OnFileDataEvent instead of writing a file.
void TLMXCommunicator::GetFilePortion(const QString& name, std::uint32_t position, std::uint32_t count) {
    TFileInfo f;
    f.rName = name.toStdString();
    {
        std::lock_guard lk(fDataLock);
        fFileRequests.push_back({f, QString(), position, count});
    }
    QueueMode(wmGetFilePortion);
}

void TLMXCommunicator::GetHolterFileList() { QueueMode(wmGetHolterFileList); }
void TLMXCommunicator::DeleteAllFiles() { QueueMode(wmDeleteAllFiles); }
void TLMXCommunicator::GetHolterParams() {
    if (SupportHolter()) QueueMode(wmGetHolterParams);
}
void TLMXCommunicator::SetHolterParams() {
    if (SupportHolter()) QueueMode(wmSetHolterParams);
}
void TLMXCommunicator::GetPatientInfo() { QueueMode(wmGetPatientInfo); }
void TLMXCommunicator::SetPatientInfo() { QueueMode(wmSetPatientInfo); }
void TLMXCommunicator::StartHolterInv() { QueueMode(wmStartHolterInv); }
void TLMXCommunicator::StopHolterInv() { QueueMode(wmStopHolterInv); }
void TLMXCommunicator::PowerOffDevice() { QueueMode(wmPowerOffDevice); }

void TLMXCommunicator::SetRecorderOperationMode(std::uint8_t mode) {
    {
        std::lock_guard lk(fDataLock);
        fModeRequests.push_back(mode);
    }
    QueueMode(wmSetOperationMode);
}

void TLMXCommunicator::StopRecvBatteryStatus() {
    if (fBatteryTimer) fBatteryTimer->Stop();
}

// Depends on the model in the last stored TRecInfoRec, so ConnectSequence asks it only after
// DoGetRecInfo.
bool TLMXCommunicator::SupportHolter() const {
    const auto m = RecInfo().rModel;
    return m == 60040 || m == 60070;
}

bool TLMXCommunicator::SupportSaveParams() const {
    const auto m = RecInfo().rModel;
    return (m >= 60020 && m <= 60022) || (m >= 60033 && m <= 60035) || m == 60040 || m == 60060 || m == 60070;
}

QString TLMXCommunicator::GetRecorderModel() const { return QString::fromLatin1(RecInfo().rName); }

void TLMXCommunicator::SetMeasFreq(int hz) {
    std::lock_guard lk(fDataLock);
    fSetup.MeasFreq = hz;
}
// Filters, gain and electrode control set fResend, so a running stream sends a new
// set-configuration record at the start of its next request; MeasFreq and SamplingMode take effect
// only at the next StartEcg.
void TLMXCommunicator::SetFilters(TFiltersModule filters) {
    std::lock_guard lk(fDataLock);
    fSetup.Filters = filters;
    fResend = true;
}
void TLMXCommunicator::SetGainCode(std::uint8_t code) {
    std::lock_guard lk(fDataLock);
    fSetup.GainCode = code;
    fResend = true;
}
void TLMXCommunicator::SetElectrodeControl(bool on) {
    std::lock_guard lk(fDataLock);
    fSetup.ElectrodeControl = on;
    fResend = true;
}
void TLMXCommunicator::SetSamplingMode(std::uint8_t mode) {
    std::lock_guard lk(fDataLock);
    fSetup.SamplingMode = mode;
}
void TLMXCommunicator::SetCableType(std::uint8_t code) {
    std::lock_guard lk(fDataLock);
    fCableType = code;
}
int TLMXCommunicator::MeasFreq() const { return EcgSetup().MeasFreq; }
TFiltersModule TLMXCommunicator::Filters() const { return EcgSetup().Filters; }
std::uint8_t TLMXCommunicator::GainCode() const { return EcgSetup().GainCode; }
bool TLMXCommunicator::ElectrodeControl() const { return EcgSetup().ElectrodeControl; }
std::uint8_t TLMXCommunicator::CableType() const {
    std::lock_guard lk(fDataLock);
    return fCableType;
}
TEcgSetup TLMXCommunicator::EcgSetup() const {
    std::lock_guard lk(fDataLock);
    return fSetup;
}

#define KELVOR_GETTER(Type, Name, Field)        \
    Type TLMXCommunicator::Name() const {       \
        std::lock_guard lk(fDataLock);          \
        return Field;                           \
    }
// Each getter returns a copy taken under fDataLock, so callers on any thread get a consistent
// record while the worker updates it.
KELVOR_GETTER(TRecInfoRec, RecInfo, fRecInfo)
KELVOR_GETTER(TConfigurationRec, Configuration, fConfiguration)
KELVOR_GETTER(THolterParamsRec, HolterParams, fHolter)
KELVOR_GETTER(TRecordingState, RecordingState, fRecordingState)
KELVOR_GETTER(TBatteryRec, Battery, fBattery)
KELVOR_GETTER(TFileSystemInfoRec, FileSystemInfo, fFileSystem)
KELVOR_GETTER(TPatientInfoRec, PatientInfo, fPatient)
KELVOR_GETTER(std::vector<TFileInfo>, FileList, fFiles)
KELVOR_GETTER(std::uint8_t, OperationMode, fOperationMode)
#undef KELVOR_GETTER

void TLMXCommunicator::SetConfigurationRec(const TConfigurationRec& rec) {
    std::lock_guard lk(fDataLock);
    fConfiguration = rec;
}
void TLMXCommunicator::SetHolterParamsRec(const THolterParamsRec& rec) {
    std::lock_guard lk(fDataLock);
    fHolter = rec;
}
void TLMXCommunicator::SetPatientInfoRec(const TPatientInfoRec& rec) {
    std::lock_guard lk(fDataLock);
    fPatient = rec;
}

// ---- replies ----------------------------------------------------------------------

bool TLMXCommunicator::RecvReply(Bytes& payload) {
    for (;;) {
        // Event packets are handled here and receiving continues, so callers only ever see a
        // non-event reply; false means no packet was received.
        if (!RecvPacket(payload)) return false;
        if (payload.empty() || payload[0] != cTypeEvent) return true;
        HandleEvent(payload.size() > 1 ? payload[1] : 0);
    }
}

void TLMXCommunicator::HandleEvent(std::uint8_t code) {
    Log(1, QStringLiteral("Event Occured %1").arg(code));
    // Codes 2, 4 and 5 queue wmGetRecInfo, which reruns the whole ConnectSequence.
    if (code == 2 || code == 4 || code == 5) QueueMode(wmGetRecInfo);
    else if (code == 15) Raise(OnCableNotConnectedEvent);
}

bool TLMXCommunicator::ExpectType(const Bytes& p, std::uint8_t type, const char* text) {
    if (!p.empty() && p[0] == type) return true;
    Error(lxErrorUnknown, true, QString::fromLatin1(text));
    return false;
}

// Passes only for a result-code reply whose second byte is cResCodeOk; a reply of just the type
// byte fails as not ok.
bool TLMXCommunicator::ExpectResOk(const Bytes& p) {
    if (!ExpectType(p, cTypeResCodeRs, "RecType != cTypeResCodeRs")) return false;
    if (p.size() > 1 && p[1] == cResCodeOk) return true;
    Error(lxErrorUnknown, true, QStringLiteral("RecvPacketResCode != cResCodeOk"));
    return false;
}

// Returns -1 when there is no reply or the reply is not a result code, otherwise the result byte 0
// to 255 for the caller to compare with cResCodeOk.
int TLMXCommunicator::SendCommandRc(std::uint16_t code) {
    SendPacket(CommandPayload(code));
    Bytes p;
    if (!RecvReply(p) || p.size() < 2 || p[0] != cTypeResCodeRs) return -1;
    return p[1];
}

bool TLMXCommunicator::SendWrite(const Bytes& payload) {
    SendPacket(payload);
    Bytes p;
    return RecvReply(p) && ExpectResOk(p);
}

namespace {
// Drops the type byte; callers use it only after ExpectType has confirmed a non-empty reply.
ByteSpan body(const Bytes& p) { return ByteSpan(p).subspan(1); }
}  // namespace

template <class Store>
bool TLMXCommunicator::Query(const char* logName, std::uint8_t command, std::uint8_t type, const char* typeError,
                             Store store) {
    Log(2, QString::fromLatin1(logName));
    SendPacket(CommandPayload(command));
    Bytes p;
    // On failure nothing is stored, so the cached record keeps its previous value.
    if (!RecvReply(p) || !ExpectType(p, type, typeError)) return false;
    std::lock_guard lk(fDataLock);
    // store runs under fDataLock, so a getter never sees a record half updated.
    store(p);
    return true;
}

bool TLMXCommunicator::DoGetRecInfo() {
    return Query("DoGetRecInfo", cCommandGetRecInfo, cRecInfoRecType, "RecType != cRecInfoRecType", [&](const Bytes& p) { fRecInfo = TRecInfoRec::Read(body(p)); });
}

bool TLMXCommunicator::DoGetOperationMode() {
    return Query("DoGetRecInfo", cCommandGetOperationMode, cTypeOperationMode, "RecType != cRecInfoRecType", [&](const Bytes& p) { fOperationMode = p.size() > 1 ? p[1] : 0; });
}

bool TLMXCommunicator::DoGetRecordingState() {
    Log(2, QStringLiteral("DoGetRecordingState"));
    SendPacket(CommandPayload(cCommandGetRecordingState));
    Bytes p;
    if (!RecvReply(p)) return false;
    // A reply of another type still returns true, so ConnectSequence goes on without a recording
    // state.
    if (p.empty() || p[0] != cTypeRecordingState) return true;  // ignored, as the recorder intends
    {
        std::lock_guard lk(fDataLock);
        fRecordingState = TRecordingState::Read(body(p));
    }
    Raise(OnRecordingStateEvent);
    return true;
}

bool TLMXCommunicator::DoGetHolterParams() {
    if (!Query("DoGetHolterParams", cCommandGetHolterParams, cTypeHolterParams, "RecType != cRecInfoRecType",
               [&](const Bytes& p) {
                   fHolter = THolterParamsRec::Read(body(p));
                   // The stream set-up and cable type follow the filter code and cable type stored
                   // on the recorder.
                   fSetup.Filters = FilterCodeToSet(fHolter.rFilterCode);
                   fCableType = fHolter.rCableType;
               }))
        return false;
    Raise(OnHolterParamsEvent);
    return true;
}

bool TLMXCommunicator::DoGetPatientInfo() {
    if (!Query("DoGetPatientInfo", cCommandGetPatientInfo, cTypePatientInfo, "RecType != cRecInfoRecType", [&](const Bytes& p) { fPatient = TPatientInfoRec::Read(body(p)); }))
        return false;
    Raise(OnPatientInfoEvent);
    return true;
}

bool TLMXCommunicator::DoGetBatteryInfo() {
    if (!Query("DoGetBatteryInfo", cCommandGetBatteryInfo, cTypeBatteryInfo, "RecType != cTypeBatteryInfo", [&](const Bytes& p) { fBattery = TBatteryRec::Read(body(p)); }))
        return false;
    Raise(OnBatteryEvent);
    return true;
}

bool TLMXCommunicator::DoGetConfiguration() {
    if (!Query("DoGetConfiguration", cCommandGetConfiguration, cTypeConfiguration, "RecType != cTypeConfiguration", [&](const Bytes& p) { fConfiguration = TConfigurationRec::Read(body(p)); }))
        return false;
    Raise(OnConfigurationEvent);
    return true;
}

bool TLMXCommunicator::DoGetFileSystemInfo() {
    return Query("DoGetFileSystemInfo", cCommandGetFileSystemInfo, cTypeFileSystemInfo, "RecType != cRecInfoRecType", [&](const Bytes& p) { fFileSystem = TFileSystemInfoRec::Read(body(p)); });
}

bool TLMXCommunicator::ConnectSequence() {
    // Rec info must come first because SupportSaveParams and SupportHolter read the model it
    // stores; the first failing step ends the sequence with false.
    if (!DoGetRecInfo()) return false;
    if (SupportSaveParams() && !DoGetOperationMode()) return false;
    if (SupportHolter() && !(DoGetRecordingState() && DoGetHolterParams())) return false;
    // OnRecInfoEvent is raised after the holter data is loaded but before the patient info is
    // read.
    Raise(OnRecInfoEvent);
    if (SupportSaveParams() && !DoGetPatientInfo()) return false;
    // Terminated is checked because the destructor may already have stopped the timer while this
    // sequence was running.
    if (!Terminated()) fBatteryTimer->Start(cBatteryPollMs);
    return DoGetBatteryInfo();
}

// ---- ECG module channel -----------------------------------------------------------

TLMXCommunicator::TModuleReply TLMXCommunicator::SendModule(ByteSpan record, std::uint16_t replyLength) {
    // A record whose first byte is 3 is not treated as a control command; for any other record,
    // ECG data replies are skipped until the control reply arrives.
    SendPacket(ModuleCommandPayload(replyLength, record));
    const bool control = !record.empty() && record[0] != 3;
    Bytes p;
    for (;;) {
        if (!RecvReply(p)) return TModuleReply::None;
        // Data answering requests of a stream that already ended can still be on the
        // way when a new stream is set up; it is not this command's answer.
        if (control && p.size() > 3 && p[3] >= cModuleEcgDataFirst && p[3] <= cModuleEcgDataLast) {
            Log(1, QStringLiteral("stale ECG data skipped"));
            continue;
        }
        return ParseModuleReply(p);
    }
}

TLMXCommunicator::TModuleReply TLMXCommunicator::ParseModuleReply(const Bytes& p) {
    if (p.size() < 4) {
        Error(lxErrorUnknown, true, QStringLiteral("RecvPacketEcgStream Size < 4 %1").arg(p.size()));
        return TModuleReply::Failed;
    }
    if (p[2] != 0) Log(1, QStringLiteral("lHeader.rFlags = %1").arg(p[2]));
    const ByteSpan record = ByteSpan(p).subspan(3);
    // The last 4 bytes of the record are its CRC over the bytes before them: a 10-byte record has
    // n 6, and the CRC of bytes 0 to 5 must equal the little-endian word at 6 to 9.
    const std::size_t n = record.size() >= 4 ? record.size() - 4 : 0;
    ByteReader crcReader(record.subspan(n));
    const std::uint32_t crc = crcReader.u32();
    // Fewer than 5 bytes cannot hold a type byte and a CRC; for under 4 the reader pads the CRC
    // word with zeros.
    if (record.size() < 5 || CalcCrc(record.first(n)) != crc) {
        Error(lxErrorCrc, true, QStringLiteral("ErrorCrc3"));
        return TModuleReply::Failed;
    }
    const std::uint8_t type = record[0];
    const std::uint8_t status = record.size() > 1 ? record[1] : 0;
    if (type == cModuleSetConfigurationRsp) {
        if (status == 0) {
            Log(2, QStringLiteral("SET_CONFIGURATION_RSP ok"));
            StopTimer();
            return TModuleReply::SetupOk;
        }
        Error(lxErrorUnknown, true, QStringLiteral("ErrorUnknown SET_CONFIGURATION_RSP Cmd %1").arg(status));
        return TModuleReply::Failed;
    }
    if (type == cModuleAcquireCtrRsp) {
        if (status == 0) {
            Log(2, QStringLiteral("ACQUIRE_CTR_RSP ok"));
            // Unlike SetupOk and ECG data, an acquire reply leaves the timer running.
            return TModuleReply::AcquireOk;
        }
        if (status == 3) {
            Log(1, QStringLiteral("ACQUIRE_CTR_RSP ERROR_ECG_CABLE_NOT_CONNECTED"));
            Raise(OnCableNotConnectedEvent);
            return TModuleReply::CableNotConnected;
        }
        Error(lxErrorUnknown, true, QStringLiteral("ErrorUnknown ACQUIRE_CTR_RSP Cmd %1").arg(status));
        return TModuleReply::Failed;
    }
    if (type >= cModuleEcgDataFirst && type <= cModuleEcgDataLast) {
        StopTimer();
        auto rsp = std::make_shared<TEcgDataCmdRsp>(TEcgDataCmdRsp::Read(record.first(n), crc));
        // An empty data reply leaves fCurrentSample as it is, so the next request asks for the
        // same samples again.
        if (rsp->ECG_Data_Cnt == 0) {
            Error(lxErrorUnknown, false, QStringLiteral("lEcgDataRsp.Cnt = 0"));
            return TModuleReply::EcgData;
        }
        Log(2, QStringLiteral("lEcgDataRsp.StartSample = %1").arg(rsp->StartSample));
        if (!fFirstData) {
            fFirstData = true;
            Raise(OnStartTransfer);
        }
        // Example: StartSample 1000 with ECG_Data_Cnt 50 makes the next request start at sample
        // 1050.
        fCurrentSample = rsp->StartSample + rsp->ECG_Data_Cnt;
        // The reply is held by a shared_ptr so the posted call owns it after this method returns.
        PostToMain([this, rsp] {
            if (OnEcgData) OnEcgData(this, *rsp);
        });
        return TModuleReply::EcgData;
    }
    Error(lxErrorUnknown, false, QStringLiteral("ErrorUnknown Type"));
    return TModuleReply::Other;
}

bool TLMXCommunicator::SendSetConfiguration() {
    const auto rec = BuildSetConfiguration(EcgSetup());
    // fResend is cleared before sending, so a setting changed during the exchange sets it again
    // and is sent on the next turn.
    fResend = false;
    return SendModule(rec, cModuleReplyLenCtl) == TModuleReply::SetupOk;
}

bool TLMXCommunicator::StartEcg() {
    if (fStop) {
        // Stopped before the set-up went out: nothing is started on the recorder.
        Log(1, QStringLiteral("fStop"));
        fStop = false;
        EndStream();
        return true;
    }
    fErrorCount = 0;
    fFirstData = false;
    fCurrentSample = 0;
    // Old bytes are dropped so a reply left from an earlier exchange is not taken as the answer to
    // this set-up.
    DiscardInput();
    if (!SendSetConfiguration()) return false;
    const auto r = SendModule(BuildAcquireCtr(true), cModuleReplyLenCtl);
    // A cable that is not connected still counts as started, so polling runs;
    // OnCableNotConnectedEvent has already been raised.
    if (r != TModuleReply::AcquireOk && r != TModuleReply::CableNotConnected) return false;
    // Polling is set before the first wmEcgPolling is queued so that turn passes its Started
    // check.
    SetStreamState(TStreamState::Polling);
    QueueMode(wmEcgPolling);
    return true;
}

void TLMXCommunicator::EndStream() {
    SetStreamState(TStreamState::Idle);
    Raise(OnCancelTransfer);
}

bool TLMXCommunicator::PollEcg() {
    // A turn queued before the stream ended finds Started false and does nothing.
    if (!Started()) return true;  // no chain outlives its stream
    int failures = 0;
    int replies = 0;
    do {
        if (fResend) SendSetConfiguration();
        // Any reply other than None, even a failed one, resets the count; only three exchanges in
        // a row with no reply end the stream.
        if (SendModule(BuildEcgDataRequest(fCurrentSample), cModuleReplyLenData) != TModuleReply::None) {
            failures = 0;
            ++replies;
        } else {
            ++failures;
        }
        if (failures > 2) {
            Log(1, QStringLiteral("ecgDataRq attempt > 2 break"));
            EndStream();
            return false;
        }
        if (fStop) {
            Log(1, QStringLiteral("fStop"));
            fStop = false;
            // The stream ends whether or not the recorder acknowledges the acquire-off command.
            if (SendModule(BuildAcquireCtr(false), cModuleReplyLenCtl) != TModuleReply::AcquireOk)
                Log(1, QStringLiteral("StopEcgRecv error"));
            EndStream();
            return true;
        }
    } while (replies < cMaxRepliesPerTurn);
    // After cMaxRepliesPerTurn replies the turn ends and queues the next one instead of looping
    // here.
    QueueMode(wmEcgPolling);
    return true;
}

// ---- files ------------------------------------------------------------------------

bool TLMXCommunicator::ReadFileList() {
    if (!DoGetFileSystemInfo()) return false;
    // Entry indexes are sent as 16 bits, so the count is clamped to 0..65535; with rFilesCount 3
    // entries 1, 2 and 3 are requested.
    const std::int32_t count = std::clamp<std::int32_t>(FileSystemInfo().rFilesCount, 0, 0xFFFF);
    {
        std::lock_guard lk(fDataLock);
        fFiles.clear();
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        Bytes req;
        ByteWriter w(req);
        w.u8(cTypeGetFileEntry);
        w.u16(std::uint16_t(i));
        SendPacket(req);
        Bytes p;
        // A failure part way leaves fFiles holding the entries read so far, and OnFileListEvent is
        // not raised.
        if (!RecvReply(p) || !ExpectType(p, cTypeFileInfo, "RecType != cTypeFileInfo")) return false;
        std::lock_guard lk(fDataLock);
        fFiles.push_back(TFileInfo::Read(body(p)));
    }
    Raise(OnFileListEvent);
    return true;
}

bool TLMXCommunicator::ReadHolterFile() {
    Bytes req;
    ByteWriter w(req);
    w.u8(cTypeGetHolterFile);
    w.u16(1);
    SendPacket(req);
    Bytes p;
    if (!RecvReply(p) || !ExpectType(p, cTypeFileInfo, "RecType != cTypeFileInfo")) return false;
    {
        std::lock_guard lk(fDataLock);
        // The holter entry is appended to the list already held; fFiles is not cleared first.
        fFiles.push_back(TFileInfo::Read(body(p)));
    }
    Raise(OnFileListEvent);
    return true;
}

bool TLMXCommunicator::RequestPortion(const std::string& name, std::uint32_t position, std::uint32_t count,
                                      Bytes& data) {
    data.clear();
    Bytes req;
    ByteWriter w(req);
    // The request is the type byte, the name cut or zero padded to 32 bytes, then position and
    // count, 41 bytes in all.
    w.u8(cTypeReadFile);
    w.text(name, 32);
    w.u32(position);
    w.u32(count);
    SendPacket(req);
    Bytes p;
    if (!RecvReply(p)) return false;
    // Returns true with data empty; CopyFile and ReadFilePortion treat empty data as a failure.
    if (p.empty() || p[0] != cTypeFileData) return true;  // yields nothing
    StopTimer();
    // At most count bytes are kept even if the reply carries more.
    const std::size_t n = std::min<std::size_t>(p.size() - 1, count);
    data.assign(p.begin() + 1, p.begin() + 1 + std::ptrdiff_t(n));
    return true;
}

bool TLMXCommunicator::CopyFile(const TFileRequest& req) {
    QFile out(req.destination);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Error(lxErrorUnknown, false, QStringLiteral("GetFile cannot create %1").arg(req.destination));
        return false;
    }
    std::uint32_t pos = 0;
    Bytes data;
    while (pos < req.count) {
        // Pieces are at most 2048 bytes and pos advances by what actually arrived: 5000 bytes are
        // asked for as 2048, 2048 and 904 when every reply is full.
        const std::uint32_t n = std::min<std::uint32_t>(2048, req.count - pos);
        if (!RequestPortion(req.file.rName, pos, n, data) || data.empty()) {
            // Asking again for the same portion would never end; a partial copy is
            // removed so it cannot pass for the whole file.
            out.close();
            out.remove();
            // The error is reported only when the transfer was not aborted, but
            // OnFileDataErrorEvent is raised either way.
            if (!Aborted()) Error(lxErrorUnknown, false, QStringLiteral("GetFile received 0 at %1").arg(pos));
            Raise(OnFileDataErrorEvent);
            return false;
        }
        out.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        pos += std::uint32_t(data.size());
    }
    return true;
}

bool TLMXCommunicator::ReadFilePortion(const TFileRequest& req) {
    Log(1, QStringLiteral("GetFilePortion %1/%2").arg(req.position).arg(req.count));
    std::uint32_t done = 0;
    Bytes data;
    while (done < req.count) {
        const std::uint32_t n = std::min<std::uint32_t>(cMaxFilePiece, req.count - done);
        if (!RequestPortion(req.file.rName, req.position + done, n, data) || data.empty()) {
            // Both handlers are called directly on this thread rather than posted, and the data
            // pointer is valid only during the OnFileDataEvent call.
            if (OnFileDataErrorEvent) OnFileDataErrorEvent(this);
            return false;
        }
        Log(2, QStringLiteral("GetFilePortion received %1").arg(data.size()));
        if (OnFileDataEvent) OnFileDataEvent(this, data.data(), req.position + done, std::uint32_t(data.size()));
        done += std::uint32_t(data.size());
    }
    return true;
}

// ---- firmware ---------------------------------------------------------------------

bool TLMXCommunicator::SendFirmwareImage(const Bytes& image, bool ecgModule) {
    DiscardInput();
    if (!ecgModule) {
        // For the main recorder a refused bootloader start is only logged and the transfer goes
        // on; for the ECG module it ends the transfer.
        const int rc = SendCommandRc(cCommandStartBootloader);
        if (rc != cResCodeOk)
            Log(1, QStringLiteral("SendCommand(cCommandStartBootloader) != cResCodeOk 0x%1")
                       .arg(rc & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
    } else if (SendCommandRc(cCommandStartEcgFirmware) != cResCodeOk) {
        return false;
    }
    std::size_t pos = 0;
    int attempts = 0;
    while (pos < image.size()) {
        if (fStop) {
            fStop = false;
            Log(1, QStringLiteral("fStop"));
            return false;
        }
        // attempts counts tries of the current block and is reset after each accepted one, so a
        // block gets at most five tries.
        if (++attempts > 5) {
            Log(1, QStringLiteral("SendFirmware attempts > 5"));
            return false;
        }
        const std::size_t n = std::min<std::size_t>(1024, image.size() - pos);
        // The first ECG-module block carries the image size with the top bit set instead of offset
        // 0: a 3000-byte image sends 0x80000BB8, then offsets 1024 and 2048 with blocks of 1024,
        // 1024 and 952 bytes.
        const std::uint32_t offset =
            ecgModule && pos == 0 ? (std::uint32_t(image.size()) | 0x80000000u) : std::uint32_t(pos);
        Bytes req;
        ByteWriter w(req);
        w.u8(cTypeFirmwareBlock);
        w.u32(offset);
        w.u32(std::uint32_t(n));
        w.bytes(ByteSpan(image).subspan(pos, n));
        Log(2, QStringLiteral("SendPacket FileData pos %1").arg(offset));
        SendPacket(req);
        Bytes p;
        if (!RecvReply(p) || p.empty()) {
            Error(lxErrorUnknown, true, QStringLiteral("length(lPacket) = 0"));
            // A missing reply waits 500 ms and a refused block 1500 ms before the retry; SleepMs
            // returning false ends the transfer.
            if (!SleepMs(500)) return false;
            continue;
        }
        const int code = p.size() > 1 && p[0] == cTypeResCodeRs ? p[1] : -1;
        if (code != cResCodeOk) {
            Error(lxErrorUnknown, false,
                  QStringLiteral("RecvPacketResCode != cResCodeOk 0x%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper());
            if (!SleepMs(1500)) return false;
            continue;
        }
        pos += n;
        attempts = 0;
    }
    Log(1, QStringLiteral("End of File"));
    // For the main recorder, cCommandStartFw + 1 is sent only after the end-firmware command was
    // accepted; the result of either does not change the return value.
    if (!ecgModule && SendCommandRc(cCommandEndFirmware) == cResCodeOk) SendCommandRc(cCommandStartFw + 1);
    return true;
}

// ---- worker -----------------------------------------------------------------------

bool TLMXCommunicator::ExecuteMode(int mode) {
    // Each request queue is read first in first out; an empty queue yields a default request or an
    // empty image.
    auto popFile = [this] {
        std::lock_guard lk(fDataLock);
        TFileRequest r = fFileRequests.empty() ? TFileRequest{} : fFileRequests.front();
        if (!fFileRequests.empty()) fFileRequests.pop_front();
        return r;
    };
    auto popImage = [this](std::deque<Bytes>& q) {
        std::lock_guard lk(fDataLock);
        Bytes img;
        if (!q.empty()) {
            img = std::move(q.front());
            q.pop_front();
        }
        return img;
    };
    switch (mode) {
    case wmGetRecInfo: return ConnectSequence();
    case wmGetConfiguration: return DoGetConfiguration();
    case wmSetConfiguration: {
        Bytes b{cTypeConfiguration};
        // Write modes take a copy of the cached record through its getter, so later changes to the
        // cache do not affect a packet already built.
        Configuration().Write(b);
        return SendWrite(b);
    }
    case wmGetBattery: return DoGetBatteryInfo();
    case wmStartEcgStream: return StartEcg();
    case wmEcgPolling: return PollEcg();
    case wmSendFirmware: return SendFirmwareImage(popImage(fFirmware), false);
    case wmSendFirmwareEcg: return SendFirmwareImage(popImage(fFirmwareEcg), true);
    case wmStartBootloader0:
    case wmStartBootloader1: {
        const int rc = SendCommandRc(mode == wmStartBootloader0 ? cCommandStartFw : cCommandStartFw + 1);
        // With no result reply the mode fails without an event; a refused command still raises
        // OnStartBootloader but returns false.
        if (rc < 0) return false;
        Raise(OnStartBootloader);
        return rc == cResCodeOk;
    }
    case wmSetIdentificationData: {
        TIdentificationData d;
        {
            std::lock_guard lk(fDataLock);
            if (!fIdentRequests.empty()) {
                d = fIdentRequests.front();
                fIdentRequests.pop_front();
            }
        }
        Bytes b{cTypeIdentification};
        d.Write(b);
        return SendWrite(b);
    }
    case wmGetFileList: return ReadFileList();
    case wmGetFile: return CopyFile(popFile());
    case wmGetFilePortion: return ReadFilePortion(popFile());
    case wmGetHolterFileList: return ReadHolterFile();
    case wmDeleteAllFiles: return SendWrite(CommandPayload(cCommandDeleteAllFiles));
    case wmGetHolterParams: return DoGetHolterParams();
    case wmSetHolterParams: {
        Bytes b{cTypeHolterParams};
        HolterParams().Write(b);
        return SendWrite(b);
    }
    case wmGetPatientInfo: return DoGetPatientInfo();
    case wmSetPatientInfo: {
        Bytes b{cTypePatientInfo};
        PatientInfo().Write(b);
        return SendWrite(b);
    }
    // The holter data is deleted first, and the start is sent only if the delete was acknowledged.
    case wmStartHolterInv: return SendWrite(Bytes{cTypeDeleteHolter}) && SendWrite(Bytes{cTypeStartHolter, 4});
    case wmStopHolterInv: return SendWrite(CommandPayload(cCommandStopRecording));
    case wmPowerOffDevice: return SendWrite(CommandPayload(cCommandPowerOff));
    case wmSetOperationMode: {
        std::uint8_t m = 0;
        {
            std::lock_guard lk(fDataLock);
            if (!fModeRequests.empty()) {
                m = fModeRequests.front();
                fModeRequests.pop_front();
            }
        }
        if (!SendWrite(Bytes{cTypeOperationMode, m})) return false;
        // The cached mode is updated only for models that keep saved parameters, and only after
        // the recorder accepted it.
        if (SupportSaveParams()) {
            std::lock_guard lk(fDataLock);
            fOperationMode = m;
        }
        return true;
    }
    default: Log(1, QStringLiteral("Unknown work mode %1").arg(mode)); return false;
    }
}

void TLMXCommunicator::ModeFinished(int mode, bool ok) {
    // A stream whose turn failed on a fatal error is over; a start that failed leaves
    // the way free for the next one.
    if (mode == wmEcgPolling && !ok && Started()) EndStream();
    if (mode == wmStartEcgStream && !ok) SetStreamState(TStreamState::Idle);
    // Every mode, including each polling turn, reports its number and result through OnModeDone.
    PostToMain([this, mode, ok] {
        if (OnModeDone) OnModeDone(this, mode, ok);
    });
}

}  // namespace kelvor
