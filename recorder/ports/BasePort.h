#pragma once
// A byte-stream port to a recorder: serial device or pseudo-terminal, TCP client,
// classic Bluetooth (RFCOMM) or Bluetooth Low Energy. Ports are created by
// discoveries or from an address text; whoever keeps one keeps its own clone.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QObject;

namespace kelvor {

class TBasePort {
public:
    TBasePort();
    virtual ~TBasePort();
    TBasePort(const TBasePort&) = delete;
    TBasePort& operator=(const TBasePort&) = delete;

    virtual QString GetAddress() const { return fAddress; }
    virtual bool GetActive() const { return true; }
    virtual void SetAddress(const QString& address) { fAddress = address; }
    virtual QString GetName() const { return fName; }
    virtual void SetName(const QString& name) { fName = name; }
    virtual void Close() {}
    virtual void Open() {}
    virtual void Configure() {}
    // Up to `size` bytes that have arrived; the serial and TCP ports wait up to 100 ms
    // for data when asked to.
    virtual int Read(std::uint8_t* data, int size, bool waitForData) = 0;
    // Any thread. Returns `size` when the bytes were taken for sending, 0 when the port
    // cannot send.
    virtual int Write(const std::uint8_t* data, int size) = 0;
    virtual std::unique_ptr<TBasePort> Clone() const = 0;
    virtual void Abort() {}

    std::function<void(TBasePort*)> OnConnect;
    std::function<void(TBasePort*)> OnDisconnect;
    std::function<void(TBasePort*)> OnData;
    std::function<void(TBasePort*, const QString&)> OnLogEvent;

protected:
    // OnConnect in the main thread, waiting for it when called from another thread.
    void DoConnect();
    void DoDisconnect();
    void DoLog(const QString& text);
    // Runs `fn` in the thread that created the port.
    void RunInPortThread(std::function<void()> fn);
    QObject* Context() const { return fContext; }

private:
    QString fAddress;
    QString fName;
    QObject* fContext;
};

// "tcp:HOST:PORT", "bt:ADDRESS", "ble:ID", otherwise a serial device path.
std::unique_ptr<TBasePort> MakePort(const QString& addressText);

}  // namespace kelvor
