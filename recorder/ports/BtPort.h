#pragma once
// Classic Bluetooth: an RFCOMM connection to the serial-port service of a paired device.
#include "recorder/ports/BasePort.h"

#include <atomic>

class QBluetoothSocket;

namespace kelvor {

class TBtPort : public TBasePort {
public:
    TBtPort();
    ~TBtPort() override;
    bool GetActive() const override { return fActive; }
    void Open() override;
    void Close() override;
    int Read(std::uint8_t* data, int size, bool waitForData) override;
    int Write(const std::uint8_t* data, int size) override;
    std::unique_ptr<TBasePort> Clone() const override;
    void Abort() override { Close(); }

private:
    QBluetoothSocket* fSocket = nullptr;
    std::atomic<bool> fActive{false};
};

}  // namespace kelvor
