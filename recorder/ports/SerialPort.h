/*
 * Declares a serial port that implements the base port interface over a QSerialPort. fActive is
 * atomic because it is read and written from more than one thread. The last open or device error
 * is kept for LastError.
 */
#pragma once
// A serial device, USB-serial adapter or pseudo-terminal (QSerialPort), 115200 8N1.
#include "recorder/ports/BasePort.h"

#include <atomic>

class QSerialPort;

namespace kelvor {

class TSerialPort : public TBasePort {
public:
    TSerialPort();
    ~TSerialPort() override;
    bool GetActive() const override { return fActive; }
    QString GetName() const override;
    void Open() override;
    void Close() override;
    int Read(std::uint8_t* data, int size, bool waitForData) override;
    int Write(const std::uint8_t* data, int size) override;
    std::unique_ptr<TBasePort> Clone() const override;
    void Abort() override { Close(); }
    QString LastError() const { return fLastError; }

private:
    QSerialPort* fPort = nullptr;
    std::atomic<bool> fActive{false};
    QString fLastError;
};

}  // namespace kelvor
