#pragma once
// Bluetooth Low Energy: the recorder's GATT service with one write characteristic
// (host to recorder) and one notify characteristic (recorder to host). Writes are cut
// into 20-byte pieces and sent one at a time, each after the previous one completed.
#include "recorder/ports/BasePort.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothUuid>
#include <QByteArray>

#include <atomic>
#include <deque>
#include <mutex>

namespace kelvor {

inline constexpr int cBlePieceSize = 20;
QBluetoothUuid RecorderServiceUuid();
QBluetoothUuid RecorderWriteUuid();
QBluetoothUuid RecorderNotifyUuid();

// GATT access to one LE device. The Qt implementation talks to the radio; tests put a
// fake characteristic behind the same interface. Events arrive in the main thread.
class TBleGatt {
public:
    virtual ~TBleGatt() = default;
    // Connect, find the service and both characteristics, switch notifications on;
    // OnReady follows when both characteristics are known.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual bool HasCharacteristics() const = 0;
    virtual void WriteCharacteristic(const QByteArray& value) = 0;  // OnWriteComplete follows
    std::function<void()> OnReady, OnDisconnected, OnWriteComplete;
    std::function<void(const QByteArray&)> OnNotify;
};

struct TBLEQueueItem {
    int ItemType = 0;  // 0 nothing, 1 write
    QByteArray Data;
};

class TBtLePort : public TBasePort {
public:
    TBtLePort();
    explicit TBtLePort(const QBluetoothDeviceInfo& device);
    explicit TBtLePort(std::unique_ptr<TBleGatt> gatt);
    ~TBtLePort() override;

    bool GetActive() const override;
    void Open() override;
    void Close() override;
    int Read(std::uint8_t* data, int size, bool waitForData) override;
    int Write(const std::uint8_t* data, int size) override;
    std::unique_ptr<TBasePort> Clone() const override;

    bool SupportReliableWrite = true;

private:
    void Bind();
    void Pump();  // main thread
    void OnNotified(const QByteArray& value);

    QBluetoothDeviceInfo fDevice;
    std::unique_ptr<TBleGatt> fGatt;
    std::mutex fLock;
    std::deque<TBLEQueueItem> fQueue;
    bool fQueueFree = true;
    QByteArray fReceived;  // notified bytes not read yet
    // Set and cleared in the main thread as the GATT link gets or loses both
    // characteristics; the only link state other threads read.
    std::atomic<bool> fReady{false};
};

}  // namespace kelvor
