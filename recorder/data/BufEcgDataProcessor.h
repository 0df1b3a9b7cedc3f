/*
 * Declares the live ECG source that is read while a recorder streams. It owns a protocol
 * communicator, a cloned port, a reply decoder and a bounded signal store. Each data reply given
 * to AddSamples goes through the decoder into fSignal, and every TEcgSignal read of leads,
 * respiration or beats is served from fSignal's rings, so only the newest stretch of the stream
 * can be read back. Identity, filters, battery and electrode state are read from the communicator
 * on each call, while gain, inversion, rate and lead system are kept in fields here.
 */
#pragma once
// The live data processor: owns the protocol object, the open port and the
// in-memory signal; turns every ECG data reply into calibrated samples per lead,
// beats, heart rate, electrode contact and baseline.
#include "recorder/data/BufferedEcgSignal.h"
#include "recorder/data/DataProcessor.h"
#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/protocol/LmxCommunicator.h"

#include <memory>
#include <mutex>

namespace kelvor {

class TBufEcgDataProcessor : public TDataProcessor {
public:
    static constexpr int cReceiveBufferSize = 10231;
    // Sample units per millivolt, the same figure as TEcgReplyDecoder::cOneMillivolt;
    // ConvertCodeTo_mV divides by it, so a value of 409600 reads as 2.0 mV.
    static constexpr double cOneMillivoltValue = 204800.0;
    static constexpr std::size_t cMaxBeatEvents = 101;

    TBufEcgDataProcessor();
    ~TBufEcgDataProcessor() override;

    // Takes a clone of `port` (closed first when open) and listens to it.
    void SetPort(const TBasePort& port);
    TBasePort* Port() const { return fPort.get(); }
    TLMXCommunicator& Communicator() { return *fComm; }

    // Acquisition set-up.
    void SetDataEncodeMode(TDataEncodeMode mode);
    TDataEncodeMode DataEncodeMode() const { return fEncodeMode; }
    void SetCableCode(TCableID cable);  // also sent to a Holter recorder
    TCableID Cable() const { return fCable; }
    void SetFilters(std::uint16_t filters);  // also sent to a Holter recorder
    void SetMeasFreq(int hz);
    void SetGainCode(int code);
    void SetInvert(bool on);
    void SetElectrodesEnable(bool on);
    // Holter mode is operation mode 5 in both this test and the setter below, so the two must
    // change together.
    bool IsHolterOperationMode() const { return fComm->OperationMode() == 5; }
    void SetHolterOperationMode() { fComm->SetRecorderOperationMode(5); }
    const THolterParamsRec& HolterParamsRec() const { return fHolter; }
    void SetHolterParamsRec(const THolterParamsRec& rec) { fHolter = rec; }
    const TPatientInfoRec& PatientInfoRec() const { return fPatient; }
    const TRecordingState& RecordingState() const { return fRecordingState; }
    int RespChannel() const { return fRespChannel; }
    int RecordedChannels() const { return fRecordedChannels; }

    // One ECG data reply, in the main thread.
    void AddSamples(const TEcgDataCmdRsp& reply);

    // TEcgSignal
    int EcgChannelCount() const override { return fSignal.ChannelCount(); }
    // The longest lead, 0 before any lead exists; it keeps counting past the ring capacity, so it
    // is not the number of samples still readable.
    std::int64_t EcgLength() const override { return fSignal.EcgLength(); }
    double OneMillivoltValue() const override { return cOneMillivoltValue; }
    double EcgMeasFreq() const override { return fRate; }
    TEcgLeadSystem EcgLeadSystem() const override { return fLeadSystem; }
    // An unknown channel gives an empty vector, and positions older than the ring still holds come
    // back as 0x7FFF padding so the result stays aligned with the positions asked for.
    std::vector<std::int32_t> GetEcgChannelBuf(int channel, std::int64_t start, std::int64_t length) override
    {
        return fSignal.ReadEcg(channel, start, length);
    }
    std::vector<std::int32_t> GetRespChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return fSignal.Resp().Read(start, length);
    }
    // Unlike the sample reads, start and length here are milliseconds, matched against TBeat::Time
    // with both ends inclusive.
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t start, std::int64_t length) override
    {
        return fSignal.Beats(start, length);
    }
    const TBufferedEcgSignal& Signal() const { return fSignal; }

    // TDataProcessor
    QString RecorderModel() const override { return fComm->GetRecorderModel(); }
    int Model() const override { return fComm->RecInfo().rModel; }
    QString RecorderSerialNo() const override { return QString::number(fComm->RecInfo().rSerial); }
    std::int64_t RecorderFwVersionCode() const override;
    int Modification() const override { return fComm->RecInfo().rModification; }
    int Manufacturer() const override { return fComm->RecInfo().rManufacturer; }
    QDate ManufDate() const override;
    std::uint16_t Filters() const override { return fComm->Filters(); }
    int GainCode() const override { return fGainCode; }
    bool ElectrodesEnable() const override { return fComm->ElectrodeControl(); }
    int BatteryStatus() const override { return fComm->Battery().rBattaryStatus; }
    bool Invert() const override { return fInvert; }

    void StartEcgStream() override;
    void Stop() override { fComm->Stop(); }
    void GetRecorderInfo() override { fComm->GetRecInfo(); }
    void GetHolterParams() override { fComm->GetHolterParams(); }
    void GetPatientInfo() override { fComm->GetPatientInfo(); }
    void SetHolterParams() override;
    void SetPatientInfo() override;
    bool SupportHolter() const override { return fComm->SupportHolter(); }
    void SendFirmware(std::vector<std::uint8_t> image) override { fComm->SendFirmware(std::move(image)); }
    void SendFirmwareEcg(std::vector<std::uint8_t> image) override { fComm->SendFirmwareEcg(std::move(image)); }
    void SetIdentificationData(const TIdentificationData& data) { fComm->SetIdentificationData(data); }
    void StartBootloader(int number) override { fComm->StartBootloader(number); }
    void OpenPort() override;
    void ClosePort() override;
    void Abort() override;
    bool PortActive() const override;
    QString PortAddress() const override;

private:
    void ReleasePort();
    void SelectCable(TCableID cable);  // layout and protocol cable type, nothing sent
    void AddBeats(const TEcgDataCmdRsp& reply, std::int64_t position);

    std::unique_ptr<TLMXCommunicator> fComm;
    std::unique_ptr<TBasePort> fPort;  // swapped only under fPortLock: the protocol worker writes to it
    std::mutex fPortLock;
    TEcgReplyDecoder fDecoder;
    TBufferedEcgSignal fSignal;
    // These defaults agree with the em2Mch row of the mode table: monopolar lead system and two
    // recorded channels.
    TDataEncodeMode fEncodeMode = em2Mch;
    TEcgLeadSystem fLeadSystem = esMonopolar;
    int fRecordedChannels = 2;
    int fRespChannel = -1;
    // Sample rate in Hz returned by EcgMeasFreq, so every ms-to-sample conversion uses it; at 250
    // Hz, 1000 ms is 250 samples.
    int fRate = 250;
    // Gain code 1 maps to gain 2 in the decoder, a scale of 100 / 2 = 50 units per raw step;
    // unknown codes fall back to that same gain.
    int fGainCode = 1;
    bool fInvert = false;
    TCableID fCable = ccNone;
    std::int64_t fLastBeat = 0;  // stream position of the last reported beat
    THolterParamsRec fHolter;
    TPatientInfoRec fPatient;
    TRecordingState fRecordingState;
};

}  // namespace kelvor
