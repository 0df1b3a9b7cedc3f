/*
 * Owns a protocol communicator and a clone of one port. Bytes read from the port go to
 * fComm->RxData. The communicator's events reach this object's own On… handlers, with Holter
 * parameters, patient info and recording state cached first. Its outgoing bytes are written to the
 * port under fPortLock. ECG replies pass through AddSamples: the decoder turns them into blocks,
 * which fill fSignal with beats, gaps and lead samples before OnEcgData fires. Setters update the
 * local state and the communicator together. Port calls do nothing until SetPort has installed a
 * clone.
 */
#include "recorder/data/BufEcgDataProcessor.h"

#include "recorder/ports/BasePort.h"

#include <algorithm>

namespace kelvor {

TBufEcgDataProcessor::TBufEcgDataProcessor() : fComm(std::make_unique<TLMXCommunicator>())
{
    fLogLevel = 2;
    // Sets the encode mode at once, so the communicator's sampling mode, the decoder and the
    // signal channel count agree from the start.
    SetDataEncodeMode(em2Mch);
    fComm->OnEcgData = [this](TLMXCommunicator*, const TEcgDataCmdRsp& r) { AddSamples(r); };
    fComm->OnRecInfoEvent = [this](TLMXCommunicator*) {
        if (OnUpdateRecorderInfo) OnUpdateRecorderInfo(this);
    };
    fComm->OnBatteryEvent = [this](TLMXCommunicator*) {
        if (OnBatteryEvent) OnBatteryEvent(this);
    };
    fComm->OnLog = [this](TBaseCommunicator*, const QString& text) {
        if (OnLogEvent) OnLogEvent(this, text);
    };
    fComm->OnHolterParamsEvent = [this](TLMXCommunicator* c) {
        fHolter = c->HolterParams();
        // SelectCable does not send the parameters back, so a cable reported by the recorder is
        // not echoed to it.
        SelectCable(CableFromRecorderCode(fHolter.rCableType));
        if (OnHolterParams) OnHolterParams(this);
    };
    fComm->OnPatientInfoEvent = [this](TLMXCommunicator* c) {
        fPatient = c->PatientInfo();
        if (OnPatientInfo) OnPatientInfo(this);
    };
    fComm->OnRecordingStateEvent = [this](TLMXCommunicator* c) {
        fRecordingState = c->RecordingState();
        if (OnRecordingState) OnRecordingState(this);
    };
    fComm->OnCableNotConnectedEvent = [this](TLMXCommunicator*) {
        if (OnCableNotConnected) OnCableNotConnected(this);
    };
    fComm->OnStartTransfer = [this](TLMXCommunicator*) {
        if (OnStartTransfer) OnStartTransfer(this);
    };
    fComm->OnCancelTransfer = [this](TLMXCommunicator*) {
        if (OnCancelTransfer) OnCancelTransfer(this);
    };
    fComm->OnStartBootloader = [this](TLMXCommunicator*) {
        if (OnStartBootloader) OnStartBootloader(this);
    };
    // The protocol worker writes from its own thread while the main thread may swap the port.
    fComm->OnTxData = [this](TBaseCommunicator*, const std::uint8_t* data, std::size_t size) {
        std::lock_guard lock(fPortLock);
        // With no port installed, outgoing bytes are dropped.
        if (fPort) fPort->Write(data, int(size));
    };
}

TBufEcgDataProcessor::~TBufEcgDataProcessor()
{
    // The callbacks are cleared first, so port events during teardown cannot call into this
    // half-destroyed object.
    if (fPort) {
        fPort->OnData = nullptr;
        fPort->OnDisconnect = nullptr;
        fPort->OnConnect = nullptr;
    }
    // The worker stops before the port it writes to goes.
    fComm.reset();
    fPort.reset();
}

void TBufEcgDataProcessor::ReleasePort()
{
    std::unique_ptr<TBasePort> old;
    {
        std::lock_guard lock(fPortLock);
        // Moving the port out under the lock makes OnTxData see no port. The old port is destroyed
        // when this function returns, after its callbacks are cleared and outside the lock.
        old = std::move(fPort);
    }
    if (!old) return;
    old->OnData = nullptr;
    old->OnDisconnect = nullptr;
    old->OnConnect = nullptr;
}

void TBufEcgDataProcessor::SetPort(const TBasePort& port)
{
    ReleasePort();
    // The caller's port is closed if open. Only the clone is used from here on.
    if (port.GetActive()) const_cast<TBasePort&>(port).Close();
    // The clone is wired up before the worker can see it.
    std::unique_ptr<TBasePort> clone = port.Clone();
    clone->OnData = [this](TBasePort* p) {
        std::uint8_t buf[cReceiveBufferSize];
        int n;
        while ((n = p->Read(buf, int(sizeof buf), false)) > 0) fComm->RxData(buf, std::size_t(n));
    };
    clone->OnDisconnect = [this](TBasePort* p) {
        fComm->StopRecvBatteryStatus();
        if (OnDisconnect) OnDisconnect(this, p);
    };
    clone->OnConnect = [this](TBasePort*) {
        if (OnConnect) OnConnect(this);
    };
    // The lock is held only for the swap itself, not while the clone is wired up.
    std::lock_guard lock(fPortLock);
    fPort = std::move(clone);
}

void TBufEcgDataProcessor::OpenPort()
{
    if (fPort) fPort->Open();
}

void TBufEcgDataProcessor::ClosePort()
{
    if (fPort) fPort->Close();
}

void TBufEcgDataProcessor::Abort()
{
    if (fPort) fPort->Abort();
}

bool TBufEcgDataProcessor::PortActive() const
{
    return fPort && fPort->GetActive();
}

QString TBufEcgDataProcessor::PortAddress() const
{
    return fPort ? fPort->GetAddress() : QString();
}

std::int64_t TBufEcgDataProcessor::RecorderFwVersionCode() const
{
    const std::uint16_t v = fComm->RecInfo().rFWVersion;
    // For example, rFWVersion 0x0105 puts 1 at bit 48 and 5 at bit 32; BeatMarkersQualify shifts
    // this down to 65541.
    return std::int64_t(v >> 8) << 48 | std::int64_t(v & 0xFF) << 32;
}

QDate TBufEcgDataProcessor::ManufDate() const
{
    const auto d = fComm->RecInfo().rManufDate;
    return QDate(d.year, d.month, d.day);
}

void TBufEcgDataProcessor::SetDataEncodeMode(TDataEncodeMode mode)
{
    fEncodeMode = mode;
    fComm->SetSamplingMode(SamplingModeOf(mode));
    fDecoder.SetEncodeMode(mode);
    // A mode with no table entry changes only the mode, the sampling mode and the decoder. The
    // lead system, channel counts and signal keep their old values.
    if (const auto info = EncodeModeInfo(mode)) {
        fLeadSystem = info->LeadSystem;
        fRecordedChannels = info->RecordedChannels;
        fRespChannel = info->RespChannel;
        fSignal.SetChannelCount(info->OutputLeads);
    }
}

void TBufEcgDataProcessor::SelectCable(TCableID cable)
{
    const TCableInfo info = CableInfo(cable);
    // Cable info is looked up on the unmasked value. The stored cable keeps its low 7 bits only
    // when they name a known cable, and otherwise becomes ccNone.
    fCable = TCableID(int(cable) & 0x7F) < cCableCount ? TCableID(int(cable) & 0x7F) : ccNone;
    if (info.EncodeMode) SetDataEncodeMode(*info.EncodeMode);
    fComm->SetCableType(info.RecorderCode);
}

void TBufEcgDataProcessor::SetCableCode(TCableID cable)
{
    SelectCable(cable);
    // Unlike SelectCable, the new cable code is also written into the Holter parameters and sent.
    fHolter.rCableType = CableInfo(cable).RecorderCode;
    SetHolterParams();
}

void TBufEcgDataProcessor::SetFilters(std::uint16_t filters)
{
    fComm->SetFilters(filters);
    fHolter.rFilterCode = FilterSetToCode(filters);
    SetHolterParams();
}

void TBufEcgDataProcessor::SetMeasFreq(int hz)
{
    // Zero or negative rates are ignored, so fRate, a divisor in AddBeats, stays positive.
    if (hz <= 0) return;
    fRate = hz;
    fComm->SetMeasFreq(hz);
}

void TBufEcgDataProcessor::SetGainCode(int code)
{
    fGainCode = code;
    fDecoder.SetGainCode(code);
    fComm->SetGainCode(std::uint8_t(code));
}

void TBufEcgDataProcessor::SetInvert(bool on)
{
    fInvert = on;
    fDecoder.SetInvert(on);
}

void TBufEcgDataProcessor::SetElectrodesEnable(bool on)
{
    fComm->SetElectrodeControl(on);
}

void TBufEcgDataProcessor::SetHolterParams()
{
    fComm->SetHolterParamsRec(fHolter);
    // The record is always stored in the communicator but sent only when the recorder supports
    // Holter.
    if (fComm->SupportHolter()) fComm->SetHolterParams();
}

void TBufEcgDataProcessor::SetPatientInfo()
{
    fComm->SetPatientInfoRec(fPatient);
    fComm->SetPatientInfo();
}

void TBufEcgDataProcessor::StartEcgStream()
{
    // The decoder, the signal and the last beat are reset before the stream is requested, so the
    // first block starts fresh.
    fDecoder.Reset();
    fSignal.Clear();
    fLastBeat = 0;
    fComm->StartEcgStream();
}

void TBufEcgDataProcessor::AddBeats(const TEcgDataCmdRsp& r, std::int64_t position)
{
    // Only events lying wholly inside the record (before its CRC) are taken.
    constexpr std::size_t kRecordEnd = TEcgDataCmdRsp::cSize - 4;
    std::size_t count = std::min<std::size_t>(r.HR_Events_Cnt, cMaxBeatEvents);
    const std::size_t first = r.HR_Events_Offset;
    // Each event takes 2 bytes and must end before the CRC. With first = kRecordEnd - 6, at most 3
    // events are read; when first + 2 is past kRecordEnd, none are.
    count = first + 2 <= kRecordEnd ? std::min(count, (kRecordEnd - first) / 2) : 0;
    if (count > 0) {
        std::int64_t last = 0;
        for (std::size_t i = 0; i < count; ++i) {
            last = std::int16_t(r.WordAt(first + 2 * i));
            // Each event is a signed offset from the block position, converted to milliseconds. At
            // 250 Hz, position 1000 with offset 50 gives 4200 ms.
            fSignal.AddBeat({std::int32_t((position + last) * 1000 / fRate), r.HeartRate});
        }
        fLastBeat = position + last;
    } else if (r.HR_Events_Cnt == 0 && position - fLastBeat > 2 * std::int64_t(fRate)) {
        fSignal.AddBeat({std::int32_t(position * 1000 / fRate), 0});
    }
}

void TBufEcgDataProcessor::AddSamples(const TEcgDataCmdRsp& r)
{
    fHeartRate = r.HeartRate & 0x7FF;
    fLeads = r.Leads;
    // A reply whose events start at 16 has no baseline fields.
    if (r.HR_Events_Offset != 16 && r.Base_Cnt > 0) {
        TBaseArray base{};
        // At most base.size() words are read; the rest of the array stays zero.
        const std::size_t words = std::min<std::size_t>(r.Base_Cnt, base.size());
        for (std::size_t i = 0; i < words; ++i) base[i] = std::int16_t(r.WordAt(r.Base_Offset + 2 * i));
        SetBaseArray(base);
    }

    // Read before Add, which moves the decoder's expected position on.
    const std::int64_t expected = fDecoder.NextExpected();
    TDecodedBlock block;
    std::string why;
    // A reply that fails to decode is logged and dropped: no beats, gap or samples are written.
    if (!fDecoder.Add(r, block, &why)) {
        Log(1, QString::fromStdString(why));
        return;
    }
    // Beats are placed on the stream positions, so a restarted counter does not move
    // them back to the start of the stream.
    AddBeats(r, block.Position);
    if (block.Position > expected) {
        Log(1, QString::fromStdString(why));
        // Samples missing between the expected and actual positions are marked as a gap. For
        // example, expected 5000 with a block at 5200 marks 200 samples.
        fSignal.MarkGap(expected, block.Position - expected);
    }
    for (int L = 0; L < int(block.Leads.size()); ++L)
        fSignal.WriteEcg(L, block.Position, block.Leads[std::size_t(L)]);
    // Fires after fSignal holds the block, so handlers can read it.
    if (OnEcgData) OnEcgData(this, block.Leads, block.Position, block.Count);
}

}  // namespace kelvor
