#pragma once
// The emulated recorder: answers request packets with reply packets exactly as the
// device does, with optional faults drawn from a seeded generator.
#include "recorder/data/EcgTables.h"
#include "recorder/protocol/Packet.h"
#include "recorder/protocol/Records.h"
#include "tools/kelvor-sim/SimSource.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <random>

namespace kelvor::sim {

using Clock = std::chrono::steady_clock;

struct TSimOptions {
    std::uint16_t Model = 60040;  // 60040 records Holter studies
    std::string Name = "KELVOR-12";
    std::uint32_t Serial = 1200345;
    int Cable = cc10AMonopolar;
    std::uint64_t Seed = 1;
    std::string Source;  // empty: the generator
    int Files = 3;
    std::uint16_t ContactOff = 0;  // electrode-contact bits reported as off
    bool CableMissing = false;     // ACQUIRE_CTR answers "cable not connected"
    std::uint8_t BatteryPercent = 87;  // charge reported by the battery record
    double Speed = 0;              // 0: samples are ready at once; 1: real time
    // Faults.
    double CrcFraction = 0;        // packets sent with a broken CRC
    int CrcAtReply = 0;            // this ECG data reply (1-based) gets a broken CRC
    double NoiseFraction = 0;      // noise bytes before a packet
    double BadHeaderFraction = 0;  // a 0x10 header with a wrong checksum before a packet
    double EventFraction = 0;      // an unsolicited event before a reply
    int EventAtReply = 0;          // an unsolicited event before this ECG data reply (1-based)
    std::uint8_t EventCode = 7;
    double DropFraction = 0;       // replies not sent
    bool DropEcgOnly = false;
    int DelayMs = 0;
    double DelayFraction = 0;
    double DisconnectAfterSec = 0;
    std::int64_t RestartAt = -1;  // restart the sample counter at this stream sample
    bool VarySizes = false;        // varying sample counts per ECG data reply
};

struct TOutgoing {
    Bytes Data;
    Clock::time_point Due;
};

class TKelvorSim {
public:
    TKelvorSim(TSimOptions options, std::unique_ptr<TSimSource> source);

    // A client connected: acquisition stops, partial input is dropped.
    void Connected(Clock::time_point now);
    void Receive(ByteSpan bytes, Clock::time_point now, std::vector<TOutgoing>& out);
    // The next reply is preceded by this event packet.
    void PushEvent(std::uint8_t code);
    // One-off faults on the next replies, for tests that need one at a known place.
    void InjectBeforeNextReply(Bytes raw);
    void CorruptNextReply();
    void DropNextReplies(int count);
    void SetDropEcg(bool on);  // drop every ECG data reply while set
    void ZeroCountNextEcg();

    const TSimOptions& Options() const { return fOpt; }
    // Raw word the recorder sends for recorded channel `channel` at stream sample `n`.
    // Not locked: a ground-truth copy of the emulator is asked, not the serving one.
    std::uint16_t Word(int channel, std::int64_t n);
    // Sets the acquisition as SET_CONFIGURATION would (for a ground-truth copy).
    void SetAcquisition(TDataEncodeMode mode, int rateHz, std::uint8_t gainCode);
    TDataEncodeMode EncodeMode() const;
    int RateHz() const;

    // Observation (any thread).
    std::vector<Bytes> Requests() const;  // payloads received, in order
    std::size_t EcgReplies() const;
    std::size_t DroppedReplies() const;
    bool Acquiring() const;
    Bytes Firmware(bool ecgModule) const;
    TPatientInfoRec Patient() const;
    THolterParamsRec Holter() const;
    bool HolterRunning() const;
    bool PoweredOff() const;
    static Bytes FileContent(int number, std::int64_t size);  // file 1.. of the recorder

private:
    void Handle(const Bytes& req, Clock::time_point now, std::vector<TOutgoing>& out);
    void Reply(Bytes payload, Clock::time_point now, std::vector<TOutgoing>& out, bool ecgData = false);
    void ResCode(std::uint8_t code, Clock::time_point now, std::vector<TOutgoing>& out);
    void ModuleReply(const Bytes& record, Clock::time_point now, std::vector<TOutgoing>& out, bool ecgData,
                     Clock::time_point due);
    void EcgReply(std::uint32_t first, Clock::time_point now, std::vector<TOutgoing>& out);
    void MapChannels();
    bool Chance(double fraction);

    mutable std::mutex fLock;
    TSimOptions fOpt;
    std::unique_ptr<TSimSource> fSource;
    TPacketScanner fScanner;
    std::mt19937_64 fFaults;
    std::vector<Bytes> fRequests;
    std::deque<std::uint8_t> fEvents;

    TRecInfoRec fRecInfo;
    TConfigurationRec fConfig;
    THolterParamsRec fHolter;
    TRecordingState fRecState;
    TPatientInfoRec fPatient;
    TIdentificationData fIdent;
    std::uint8_t fOperationMode = 1;
    bool fHolterRunning = false;
    bool fPoweredOff = false;
    std::vector<TFileInfo> fFiles;
    Bytes fFirmware, fFirmwareEcg;
    bool fEcgFirmware = false;

    TDataEncodeMode fMode = em8Mch;
    int fRate = 250;
    std::uint8_t fGainCode = 1;
    bool fElectrodeControl = false;
    std::vector<int> fChannelSignal;  // recorded channel -> source signal
    bool fAcquiring = false;
    Clock::time_point fAcqStart;
    std::int64_t fEpoch = 0;  // stream sample of the recorder's counter 0
    bool fRestarted = false;
    std::int64_t fLastBeat = -1;
    int fHeartRate = 0;
    std::size_t fEcgReplies = 0;
    std::size_t fDropped = 0;
    Bytes fInject;
    bool fCorruptNext = false;
    int fDropNext = 0;
    bool fDropEcg = false;
    bool fZeroNext = false;
};

}  // namespace kelvor::sim
