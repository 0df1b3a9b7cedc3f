/*
 * Opens a QSerialPort at the port's address at 115200 baud and turns its signals into the base
 * port's callbacks. Open succeeds or fails before it returns. On failure the error is kept in
 * fLastError, logged and reported through DoDisconnect; on success fActive is set and DoConnect is
 * called. A later resource or permission error closes the link from the port thread. Writes are
 * copied and run through RunInPortThread, while Read takes bytes directly.
 */
#include "recorder/ports/SerialPort.h"

#include <QSerialPort>

namespace kelvor {

TSerialPort::TSerialPort() = default;

TSerialPort::~TSerialPort() {
    OnDisconnect = nullptr;
    Close();
}

QString TSerialPort::GetName() const {
    const QString n = TBasePort::GetName();
    // An unnamed port shows its address as its name.
    return n.isEmpty() ? GetAddress() : n;
}

void TSerialPort::Open() {
    if (fActive) return;
    // A port closed by the error handler is still allocated; it is deleted here before a new one
    // is made.
    delete fPort;
    fPort = new QSerialPort(Context());
    fPort->setPortName(GetAddress());
    fPort->setBaudRate(115200);
    if (!fPort->open(QIODevice::ReadWrite)) {
        fLastError = fPort->errorString();
        DoLog(QStringLiteral("Open %1: %2").arg(GetAddress(), fLastError));
        delete fPort;
        fPort = nullptr;
        DoDisconnect();
        return;
    }
    QObject::connect(fPort, &QSerialPort::readyRead, Context(), [this] {
        if (OnData) OnData(this);
    });
    QObject::connect(fPort, &QSerialPort::errorOccurred, Context(), [this](QSerialPort::SerialPortError e) {
        // A vanished device (unplugged adapter, closed pseudo-terminal) ends the link.
        if (e == QSerialPort::ResourceError || e == QSerialPort::PermissionError) {
            fLastError = fPort->errorString();
            // The close runs in the port thread. The fActive check there lets only the first of
            // several errors report a disconnect.
            RunInPortThread([this] {
                if (!fActive) return;
                fActive = false;
                fPort->close();
                DoDisconnect();
            });
        }
    });
    fActive = true;
    DoConnect();
}

void TSerialPort::Close() {
    fActive = false;
    if (fPort) {
        fPort->disconnect(Context());
        fPort->close();
        fPort->deleteLater();
        fPort = nullptr;
    }
}

int TSerialPort::Read(std::uint8_t* data, int size, bool waitForData) {
    if (!fPort || !fActive) return 0;
    if (waitForData && fPort->bytesAvailable() == 0) fPort->waitForReadyRead(100);
    const qint64 n = fPort->read(reinterpret_cast<char*>(data), size);
    return n > 0 ? int(n) : 0;
}

int TSerialPort::Write(const std::uint8_t* data, int size) {
    if (!fActive) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), size);
    RunInPortThread([this, bytes] {
        if (fPort && fActive) fPort->write(bytes);
    });
    return size;
}

std::unique_ptr<TBasePort> TSerialPort::Clone() const {
    auto p = std::make_unique<TSerialPort>();
    p->SetAddress(GetAddress());
    // Copies the base name rather than GetName, so a copy of an unnamed port stays unnamed instead
    // of taking its address as a name.
    p->SetName(TBasePort::GetName());
    return p;
}

}  // namespace kelvor
