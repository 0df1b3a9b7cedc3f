/*
 * Connects to the recorder over Bluetooth Low Energy. TQtBleGatt walks the Qt steps in order: a
 * one-second delay, the controller connection, service discovery, creation of the recorder service
 * and discovery of its details, then lookup of both characteristics and enabling notifications
 * before OnReady. TBtLePort binds these events to its own state: OnReady sets the ready flag and
 * raises OnConnect, notified values pile up for Read, and Write splits data into pieces that Pump
 * sends one per write completion. A mutex guards the piece queue, its busy flag and the received
 * bytes, which the protocol's worker and the main thread both touch.
 */
#include "recorder/ports/BtLePort.h"

#include <QBluetoothAddress>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QObject>
#include <QTimer>

#include <cstring>

namespace kelvor {

QBluetoothUuid RecorderServiceUuid() { return QBluetoothUuid(QStringLiteral("7B1B0001-2F3A-BB6F-7B9E-2D8308A752EC")); }
QBluetoothUuid RecorderWriteUuid() { return QBluetoothUuid(QStringLiteral("7B1B0002-2F3A-BB6F-7B9E-2D8308A752EC")); }
QBluetoothUuid RecorderNotifyUuid() { return QBluetoothUuid(QStringLiteral("7B1B0003-2F3A-BB6F-7B9E-2D8308A752EC")); }

namespace {

class TQtBleGatt : public TBleGatt {
public:
    explicit TQtBleGatt(const QBluetoothDeviceInfo& device) : fDevice(device) {}
    // The controller and the service are children of fCtx, and every connection and the start
    // timer use it as context, so deleting it destroys them and no lambda that captures this runs
    // afterwards.
    ~TQtBleGatt() override { delete fCtx; }

    void Connect() override {
        // The link settles for a second before the services are asked for.
        QTimer::singleShot(1000, fCtx, [this] { Start(); });
    }
    // The characteristics are cleared first so HasCharacteristics is false at once; the
    // controller's disconnected signal then reports OnDisconnected.
    void Disconnect() override {
        fWrite = {};
        fNotify = {};
        if (fCtl) fCtl->disconnectFromDevice();
    }
    // This is also true while connecting or discovering, not only once fully connected.
    bool Connected() const override { return fCtl && fCtl->state() != QLowEnergyController::UnconnectedState; }
    bool HasCharacteristics() const override { return fWrite.isValid() && fNotify.isValid(); }
    void WriteCharacteristic(const QByteArray& value) override {
        // WriteWithResponse makes the service emit characteristicWritten, which lets the piece
        // queue move on.
        if (fService && fWrite.isValid()) fService->writeCharacteristic(fWrite, value, QLowEnergyService::WriteWithResponse);
    }

private:
    void Start() {
        fCtl = QLowEnergyController::createCentral(fDevice, fCtx);
        QObject::connect(fCtl, &QLowEnergyController::connected, fCtx, [this] { fCtl->discoverServices(); });
        QObject::connect(fCtl, &QLowEnergyController::disconnected, fCtx, [this] {
            fWrite = {};
            fNotify = {};
            if (OnDisconnected) OnDisconnected();
        });
        QObject::connect(fCtl, &QLowEnergyController::errorOccurred, fCtx, [this](QLowEnergyController::Error) {
            // A failed request leaves the port inactive.
            fWrite = {};
            fNotify = {};
            if (OnDisconnected) OnDisconnected();
        });
        QObject::connect(fCtl, &QLowEnergyController::discoveryFinished, fCtx, [this] {
            // This is nullptr when the recorder service was not found, and the port then never
            // becomes ready.
            fService = fCtl->createServiceObject(RecorderServiceUuid(), fCtx);
            if (!fService) return;
            QObject::connect(fService, &QLowEnergyService::stateChanged, fCtx, [this](QLowEnergyService::ServiceState s) {
                if (s == QLowEnergyService::RemoteServiceDiscovered) FindCharacteristics();
            });
            QObject::connect(fService, &QLowEnergyService::characteristicChanged, fCtx,
                             [this](const QLowEnergyCharacteristic& c, const QByteArray& v) {
                                 if (c.uuid() == RecorderNotifyUuid() && OnNotify) OnNotify(v);
                             });
            // Values read explicitly join the same received stream as notifications.
            QObject::connect(fService, &QLowEnergyService::characteristicRead, fCtx,
                             [this](const QLowEnergyCharacteristic& c, const QByteArray& v) {
                                 if (c.uuid() == RecorderNotifyUuid() && OnNotify) OnNotify(v);
                             });
            QObject::connect(fService, &QLowEnergyService::characteristicWritten, fCtx,
                             [this](const QLowEnergyCharacteristic&, const QByteArray&) {
                                 if (OnWriteComplete) OnWriteComplete();
                             });
            QObject::connect(fService, &QLowEnergyService::errorOccurred, fCtx, [this](QLowEnergyService::ServiceError e) {
                // A failed write completes too, so the queue does not stall.
                if (e == QLowEnergyService::CharacteristicWriteError && OnWriteComplete) OnWriteComplete();
            });
            fService->discoverDetails();
        });
        fCtl->connectToDevice();
    }

    void FindCharacteristics() {
        fNotify = fService->characteristic(RecorderNotifyUuid());
        fWrite = fService->characteristic(RecorderWriteUuid());
        if (fNotify.isValid()) {
            const auto cccd = fNotify.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
            // OnReady follows without waiting for this descriptor write to finish.
            if (cccd.isValid()) fService->writeDescriptor(cccd, QLowEnergyCharacteristic::CCCDEnableNotification);
        }
        if (HasCharacteristics() && OnReady) OnReady();
    }

    QBluetoothDeviceInfo fDevice;
    QObject* fCtx = new QObject;
    QLowEnergyController* fCtl = nullptr;
    QLowEnergyService* fService = nullptr;
    QLowEnergyCharacteristic fWrite, fNotify;
};

}  // namespace

TBtLePort::TBtLePort() = default;

TBtLePort::TBtLePort(const QBluetoothDeviceInfo& device) : fDevice(device) {
    // A null address is replaced by the device UUID text, so the port and its clones still carry
    // an identifier.
    SetAddress(device.address().isNull() ? device.deviceUuid().toString() : device.address().toString());
    SetName(device.name());
}

// An injected GATT object is bound at once, and Open then uses it instead of creating the Qt one.
TBtLePort::TBtLePort(std::unique_ptr<TBleGatt> gatt) : fGatt(std::move(gatt)) { Bind(); }

TBtLePort::~TBtLePort() {
    // fGatt is declared before the lock, the queue and the buffers, so it is destroyed after them.
    // Clearing every callback keeps any event raised meanwhile away from the port.
    OnDisconnect = nullptr;
    if (fGatt) {
        fGatt->OnReady = nullptr;
        fGatt->OnDisconnected = nullptr;
        fGatt->OnWriteComplete = nullptr;
        fGatt->OnNotify = nullptr;
    }
}

void TBtLePort::Bind() {
    fGatt->OnReady = [this] {
        fReady = true;
        // fReady is set before DoConnect, so an OnConnect handler that writes at once is not
        // refused.
        DoConnect();
    };
    fGatt->OnDisconnected = [this] {
        fReady = false;
        DoDisconnect();
    };
    fGatt->OnWriteComplete = [this] {
        {
            std::lock_guard lk(fLock);
            // The queue is freed under the lock, then Pump sends the next waiting piece, if there
            // is one.
            fQueueFree = true;
        }
        Pump();
    };
    fGatt->OnNotify = [this](const QByteArray& v) { OnNotified(v); };
}

// All four must hold; Write checks only fReady.
bool TBtLePort::GetActive() const { return fReady && fGatt && fGatt->Connected() && fGatt->HasCharacteristics(); }

void TBtLePort::Open() {
    if (!fGatt) {
        QBluetoothDeviceInfo dev = fDevice;
        // A port made from an address text has no device info, so one is built from the stored
        // address and name.
        if (!dev.isValid()) dev = QBluetoothDeviceInfo(QBluetoothAddress(GetAddress()), GetName(), 0);
        dev.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
        fGatt = std::make_unique<TQtBleGatt>(dev);
        Bind();
    }
    // An existing GATT object is reused on a later Open.
    fGatt->Connect();
}

void TBtLePort::Close() {
    // The flag is cleared first so a concurrent Write stops queuing at once.
    fReady = false;
    if (fGatt) fGatt->Disconnect();
}

void TBtLePort::OnNotified(const QByteArray& value) {
    {
        std::lock_guard lk(fLock);
        fReceived.append(value);
    }
    // OnData runs outside the lock, so its handler may call Read without deadlocking on the
    // non-recursive mutex.
    if (OnData) OnData(this);
}

int TBtLePort::Read(std::uint8_t* data, int size, bool) {
    // Notified values are kept in arrival order and handed out once, so a reader that
    // reads twice, or late, neither repeats nor loses bytes.
    std::lock_guard lk(fLock);
    // waitForData is ignored. Example: with 30 bytes held and size 20, 20 bytes are copied and 10
    // stay for the next call.
    const int n = std::min<int>(size, int(fReceived.size()));
    std::memcpy(data, fReceived.constData(), std::size_t(n));
    fReceived.remove(0, n);
    return n;
}

int TBtLePort::Write(const std::uint8_t* data, int size) {
    // Writes come from the protocol's worker while the main thread may be dropping the
    // link: only the ready flag is read here; the GATT object is left to the main thread.
    if (!fReady) return 0;
    std::vector<QByteArray> pieces;
    // Example: a size of 45 gives pieces of 20, 20 and 5 bytes.
    for (int at = 0; at < size; at += cBlePieceSize)
        pieces.emplace_back(reinterpret_cast<const char*>(data + at), std::min(cBlePieceSize, size - at));
    if (SupportReliableWrite) {
        {
            std::lock_guard lk(fLock);
            for (auto& p : pieces) fQueue.push_back({1, std::move(p)});
        }
        // The method returns size at once while the pieces go out later in the main thread; pieces
        // met after the link is lost are dropped by Pump.
        RunInPortThread([this] { Pump(); });
    } else {
        // Without reliable writes every piece is handed over at once, without waiting for
        // completions; the lambda holds its own copy of the pieces.
        RunInPortThread([this, pieces] {
            for (const auto& p : pieces)
                if (fReady && fGatt) fGatt->WriteCharacteristic(p);
        });
    }
    return size;
}

void TBtLePort::Pump() {
    for (;;) {
        TBLEQueueItem item;
        {
            std::lock_guard lk(fLock);
            // fQueueFree is false while one piece awaits its completion, so at most one write is
            // in flight. Example: with three pieces queued, the first is written and Pump returns;
            // each OnWriteComplete frees the queue and sends the next.
            if (!fQueueFree) return;
            if (fQueue.empty()) return;
            item = std::move(fQueue.front());
            fQueue.pop_front();
            fQueueFree = false;
        }
        // Type 0 items, and items met while the link is down, are dropped.
        if (item.ItemType == 1 && fGatt && fGatt->Connected()) {
            fGatt->WriteCharacteristic(item.Data);
            return;  // the write completion pumps the next piece
        }
        // Nothing can complete a piece that was not written: free the queue and go on.
        std::lock_guard lk(fLock);
        fQueueFree = true;
    }
}

std::unique_ptr<TBasePort> TBtLePort::Clone() const {
    // Only the device info, address and name carry over. The clone has no callbacks, an empty
    // queue and buffer, SupportReliableWrite back at true, and it gets its own GATT object on
    // Open.
    std::unique_ptr<TBtLePort> p = fDevice.isValid() ? std::make_unique<TBtLePort>(fDevice) : std::make_unique<TBtLePort>();
    p->SetAddress(GetAddress());
    p->SetName(GetName());
    return p;
}

}  // namespace kelvor
