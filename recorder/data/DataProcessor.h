#pragma once
// Base of the live signal sources: the events a live source raises, the recorder's
// identity and state, and the electrode-contact and baseline words of the latest
// reply. Device operations do nothing here; the buffered processor implements them.
//
// Kept free of the protocol records so that code holding record files (whose tags
// have records of the same names) can use a live source too.
#include "recorder/data/EcgSignal.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace kelvor {

class TBasePort;
using TLeadArrays = std::vector<std::vector<std::int32_t>>;
using TBaseArray = std::array<std::int16_t, 12>;

class TDataProcessor : public TEcgSignal {
public:
    using Event = std::function<void(TDataProcessor*)>;

    // One reply's samples per output lead, at stream position `time`.
    std::function<void(TDataProcessor*, const TLeadArrays&, std::int64_t time, std::int64_t length)> OnEcgData;
    std::function<void(TDataProcessor*, const std::vector<std::int32_t>&, std::int64_t time, std::int64_t length)>
        OnRespData;  // never raised by the recorder's processor: respiration is not decoded
    Event OnUpdateRecorderInfo, OnBatteryEvent, OnHolterParams, OnPatientInfo, OnConnect, OnCancelTransfer,
        OnStartTransfer, OnStartBootloader, OnRecordingState, OnCableNotConnected;
    std::function<void(TDataProcessor*, TBasePort*)> OnDisconnect;
    std::function<void(TDataProcessor*, const QString&)> OnLogEvent;

    int LogLevel() const { return fLogLevel; }
    void SetLogLevel(int level) { fLogLevel = level; }
    std::uint16_t Leads() const { return fLeads; }  // electrode-contact bits
    int HR() const { return fHeartRate; }
    TBaseArray GetBaseArray() const
    {
        std::lock_guard lk(fBaseLock);
        return fBase;
    }

    // Identity and state of the recorder.
    virtual QString RecorderModel() const { return {}; }
    virtual int Model() const { return 0; }
    virtual QString RecorderSerialNo() const { return {}; }
    // First word the high byte, second word the low byte of the firmware version.
    virtual std::int64_t RecorderFwVersionCode() const { return 0; }
    virtual int Modification() const { return 0; }
    virtual int Manufacturer() const { return 0; }
    virtual QDate ManufDate() const { return {}; }
    virtual std::uint16_t Filters() const { return 0; }
    virtual int GainCode() const { return 1; }
    virtual bool ElectrodesEnable() const { return false; }
    virtual int BatteryStatus() const { return 0; }
    virtual bool Invert() const { return false; }

    virtual void StartEcgStream() {}
    virtual void Stop() {}
    virtual void GetRecorderInfo() {}
    virtual void GetHolterParams() {}
    virtual void GetPatientInfo() {}
    virtual void SetHolterParams() {}
    virtual void SetPatientInfo() {}
    virtual bool SupportHolter() const { return false; }
    virtual void SendFirmware(std::vector<std::uint8_t>) {}
    virtual void SendFirmwareEcg(std::vector<std::uint8_t>) {}
    virtual void StartBootloader(int) {}
    virtual void OpenPort() {}
    virtual void ClosePort() {}
    virtual void Abort() {}
    virtual bool PortActive() const { return false; }
    virtual QString PortAddress() const { return {}; }

    // A live source has no stored polarity.
    bool Flip() const override { return false; }

protected:
    // Raises OnLogEvent with the time in front when `level` is at most the log level.
    void Log(int level, const QString& text);
    void SetBaseArray(const TBaseArray& base)
    {
        std::lock_guard lk(fBaseLock);
        fBase = base;
    }

    int fLogLevel = 2;
    std::uint16_t fLeads = 0;
    int fHeartRate = 0;

private:
    mutable std::mutex fBaseLock;
    TBaseArray fBase{};
};

}  // namespace kelvor
