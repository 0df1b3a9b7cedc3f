#pragma once
// A TCP client to "HOST:PORT" (the recorder emulator, or a serial-to-network bridge).
#include "recorder/ports/BasePort.h"

#include <atomic>

class QTcpSocket;

namespace kelvor {

class TTcpPort : public TBasePort {
public:
    TTcpPort();
    ~TTcpPort() override;
    bool GetActive() const override { return fActive; }
    QString GetName() const override;
    void Open() override;  // connects in the background; OnConnect or OnDisconnect follows
    void Close() override;
    int Read(std::uint8_t* data, int size, bool waitForData) override;
    int Write(const std::uint8_t* data, int size) override;
    std::unique_ptr<TBasePort> Clone() const override;
    void Abort() override { Close(); }
    QString LastError() const { return fLastError; }

private:
    QTcpSocket* fSocket = nullptr;
    std::atomic<bool> fActive{false};
    QString fLastError;
};

}  // namespace kelvor
