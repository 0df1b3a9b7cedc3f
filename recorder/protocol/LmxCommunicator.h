/*
 * Declares the command layer over TBaseCommunicator. Each public request corresponds to one
 * TWorkMode number, and ExecuteMode, ModeFinished and OnModeDone all carry such a number as a
 * plain int. Records last read from the recorder sit in private fields next to fDataLock, and the
 * const getters return them by value. The stream state has its own mutex, and cross-thread flags
 * and counters are atomics. Requests that carry arguments leave them in per-kind deques for the
 * worker. The file piece limit works out to 4100 − 11 − 1 = 4088 bytes: the received-packet
 * maximum, less framing and the reply's type byte.
 */
#pragma once
// The recorder's command set on top of TBaseCommunicator. Public operations only queue
// a work mode (or set a flag) and return; the worker thread does the exchange and
// queues the matching event to the main thread.
#include "recorder/protocol/BaseCommunicator.h"
#include "recorder/protocol/Packet.h"

#include <deque>
#include <memory>
#include <mutex>

namespace kelvor {

class TLMXCommunicator : public TBaseCommunicator {
public:
    // The numbers are sparse (1, 9, 13 and 14 are unused) and pass as plain ints through
    // ExecuteMode, ModeFinished and OnModeDone, so changing a value changes what every listener
    // compares against.
    enum TWorkMode {
        wmIdle = 0,
        wmGetRecInfo = 2,
        wmGetConfiguration = 3,
        wmSetConfiguration = 4,
        wmGetBattery = 5,
        wmStartEcgStream = 6,
        wmEcgPolling = 7,
        wmSendFirmware = 8,
        wmStartBootloader0 = 10,
        wmStartBootloader1 = 11,
        wmSendFirmwareEcg = 12,
        wmSetIdentificationData = 15,
        wmGetFileList = 16,
        wmGetFile = 17,
        wmGetFilePortion = 18,
        wmGetHolterFileList = 19,
        wmDeleteAllFiles = 20,
        wmGetHolterParams = 21,
        wmSetHolterParams = 22,
        wmGetPatientInfo = 23,
        wmSetPatientInfo = 24,
        wmStartHolterInv = 25,
        wmStopHolterInv = 26,
        wmPowerOffDevice = 27,
        wmSetOperationMode = 28,
    };
    // Milliseconds; fReplyTimeoutMs starts from this value, and SetReplyTimeoutMs can replace it.
    static constexpr int cDefaultReplyTimeoutMs = 10000;
    static constexpr int cBatteryPollMs = 15000;
    static constexpr int cMaxRepliesPerTurn = 5;
    // Largest file piece whose 0xAE reply still fits the packet buffer.
    static constexpr std::uint32_t cMaxFilePiece = std::uint32_t(cMaxReceivedPacket - cPacketOverhead - 1);

    TLMXCommunicator();
    ~TLMXCommunicator() override;

    void SendPacket(ByteSpan payload) override;

    void GetRecInfo();
    void GetConfiguration();
    void SetConfiguration();
    void GetBattery();
    void StartEcgStream();
    void SendFirmware(Bytes image);
    void StartBootloader(int number);
    void SendFirmwareEcg(Bytes image);
    void SetIdentificationData(const TIdentificationData& data);
    void GetFileList();
    void GetFile(const TFileInfo& file, const QString& destinationName);
    void GetFilePortion(const QString& name, std::uint32_t position, std::uint32_t count);
    void GetHolterFileList();
    void DeleteAllFiles();
    void GetHolterParams();
    void SetHolterParams();
    void GetPatientInfo();
    void SetPatientInfo();
    void StartHolterInv();
    void StopHolterInv();
    void PowerOffDevice();
    void SetRecorderOperationMode(std::uint8_t mode);

    // Only raises the atomic flag and returns at once; nothing here waits for the worker to act on
    // it.
    void Stop() { fStop = true; }
    void StopRecvBatteryStatus();
    bool SupportHolter() const;
    bool SupportSaveParams() const;
    QString GetRecorderModel() const;
    bool Started() const;  // a polling chain runs

    // Acquisition set-up; filters, gain and electrode control raise the re-send flag.
    void SetMeasFreq(int hz);
    void SetFilters(TFiltersModule filters);
    void SetGainCode(std::uint8_t code);
    void SetElectrodeControl(bool on);
    void SetSamplingMode(std::uint8_t mode);
    void SetCableType(std::uint8_t recorderCode);
    int MeasFreq() const;
    TFiltersModule Filters() const;
    std::uint8_t GainCode() const;
    bool ElectrodeControl() const;
    std::uint8_t CableType() const;
    TEcgSetup EcgSetup() const;
    // Wait for each reply; 10 s unless a caller (tests, tools) shortens it.
    void SetReplyTimeoutMs(int ms) { fReplyTimeoutMs = ms; }

    TRecInfoRec RecInfo() const;
    TConfigurationRec Configuration() const;
    void SetConfigurationRec(const TConfigurationRec& rec);
    THolterParamsRec HolterParams() const;
    void SetHolterParamsRec(const THolterParamsRec& rec);
    TRecordingState RecordingState() const;
    TBatteryRec Battery() const;
    TFileSystemInfoRec FileSystemInfo() const;
    TPatientInfoRec PatientInfo() const;
    void SetPatientInfoRec(const TPatientInfoRec& rec);
    std::vector<TFileInfo> FileList() const;
    std::uint8_t OperationMode() const;
    // Reads the atomic counter directly, so unlike the record getters it takes no lock.
    std::uint32_t CurrentSample() const { return fCurrentSample; }

    using Event = std::function<void(TLMXCommunicator*)>;
    // Main thread.
    Event OnRecInfoEvent, OnConfigurationEvent, OnBatteryEvent, OnHolterParamsEvent, OnRecordingStateEvent,
        OnPatientInfoEvent, OnFileListEvent, OnStartTransfer, OnCancelTransfer, OnStartBootloader,
        OnCableNotConnectedEvent;
    std::function<void(TLMXCommunicator*, const TEcgDataCmdRsp&)> OnEcgData;
    // Every finished work mode with its outcome, so a caller can chain operations.
    std::function<void(TLMXCommunicator*, int mode, bool ok)> OnModeDone;
    // Worker thread.
    std::function<void(TLMXCommunicator*, const std::uint8_t*, std::uint32_t position, std::uint32_t count)> OnFileDataEvent;
    Event OnFileDataErrorEvent;

protected:
    // Overrides of TBaseCommunicator hooks; ModeFinished receives a mode and its outcome, in the
    // same form as OnModeDone's arguments.
    bool ExecuteMode(int mode) override;
    void ModeFinished(int mode, bool ok) override;
    void AfterTransmit() override;

private:
    // Classification of one ECG-module reply, the result type of SendModule and ParseModuleReply.
    enum class TModuleReply { None, Failed, SetupOk, AcquireOk, CableNotConnected, EcgData, Other };
    // Idle, start queued or setting up, polling chain running.
    enum class TStreamState { Idle, Starting, Polling };
    void SetStreamState(TStreamState state);
    // Holds the arguments of either GetFile (file, destination) or GetFilePortion (position,
    // count); position and count default to 0.
    struct TFileRequest {
        TFileInfo file;
        QString destination;
        std::uint32_t position = 0, count = 0;
    };

    void Raise(const Event& ev);
    bool RecvReply(Bytes& payload);
    void HandleEvent(std::uint8_t code);
    bool ExpectType(const Bytes& p, std::uint8_t type, const char* text);
    // Asks for one record: sends the command, waits for a reply of the expected type and
    // hands it to `store` under the data lock.
    template <class Store>
    bool Query(const char* logName, std::uint8_t command, std::uint8_t type, const char* typeError, Store store);
    bool ExpectResOk(const Bytes& p);
    int SendCommandRc(std::uint16_t code);  // result code, -1 without a usable reply
    bool SendWrite(const Bytes& payload);   // expects cResCodeOk

    bool DoGetRecInfo();
    bool DoGetOperationMode();
    bool DoGetRecordingState();
    bool DoGetHolterParams();
    bool DoGetPatientInfo();
    bool DoGetBatteryInfo();
    bool DoGetConfiguration();
    bool DoGetFileSystemInfo();
    bool ConnectSequence();

    // replyLength is the module reply size asked for. The constants offer 8 (cModuleReplyLenCtl)
    // and 2396 (cModuleReplyLenData, equal to TEcgDataCmdRsp::cSize).
    TModuleReply SendModule(ByteSpan record, std::uint16_t replyLength);
    TModuleReply ParseModuleReply(const Bytes& payload);
    bool SendSetConfiguration();
    bool StartEcg();
    bool PollEcg();
    void EndStream();

    bool ReadFileList();
    bool ReadHolterFile();
    bool RequestPortion(const std::string& name, std::uint32_t position, std::uint32_t count, Bytes& data);
    bool CopyFile(const TFileRequest& req);
    bool ReadFilePortion(const TFileRequest& req);
    bool SendFirmwareImage(const Bytes& image, bool ecgModule);

    // Mutable so the const getters can lock it while copying records out.
    mutable std::mutex fDataLock;
    TRecInfoRec fRecInfo;
    TConfigurationRec fConfiguration;
    THolterParamsRec fHolter;
    TRecordingState fRecordingState;
    TBatteryRec fBattery;
    TFileSystemInfoRec fFileSystem;
    TPatientInfoRec fPatient;
    TIdentificationData fIdentification;
    std::vector<TFileInfo> fFiles;
    std::uint8_t fOperationMode = 0;
    TEcgSetup fSetup;
    std::uint8_t fCableType = 0;
    // Argument queues: a call that carries data leaves one entry here, so calls made before the
    // worker runs do not overwrite each other.
    std::deque<TFileRequest> fFileRequests;
    std::deque<Bytes> fFirmware, fFirmwareEcg;
    std::deque<TIdentificationData> fIdentRequests;
    // Holds std::uint8_t values, the same type as the mode taken by SetRecorderOperationMode.
    std::deque<std::uint8_t> fModeRequests;

    // Atomics, so these can be read and written from different threads without holding either
    // mutex.
    std::atomic<int> fReplyTimeoutMs{cDefaultReplyTimeoutMs};
    std::atomic<std::uint32_t> fCurrentSample{0};
    std::atomic<bool> fResend{false};
    std::atomic<bool> fStop{false};
    // Mutable so const members such as Started() can lock it.
    mutable std::mutex fStreamLock;
    TStreamState fStream = TStreamState::Idle;
    bool fFirstData = false;
    int fErrorCount = 0;
    Bytes fLastPacket;
    int fRetry = 0;
    // Owned by the communicator, so the timer thread object is destroyed along with it.
    std::unique_ptr<TTimerThread> fBatteryTimer;
};

}  // namespace kelvor
