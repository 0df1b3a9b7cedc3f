/*
 * Opens an RFCOMM socket to the serial-port service at the port's address and turns the socket's
 * signals into the base port's callbacks. Open only starts the attempt: the connected signal sets
 * fActive and calls DoConnect, while a failed attempt or a lost link calls DoDisconnect. Writes
 * are copied and handed to RunInPortThread, so the socket is written only there. Read takes bytes
 * straight from the socket.
 */
#include "recorder/ports/BtPort.h"

#include <QBluetoothAddress>
#include <QBluetoothSocket>
#include <QBluetoothUuid>

namespace kelvor {

TBtPort::TBtPort() = default;

TBtPort::~TBtPort() {
    // Cleared before Close, so no disconnect callback reaches the owner while the port is being
    // destroyed.
    OnDisconnect = nullptr;
    Close();
}

void TBtPort::Open() {
    // fSocket also covers an attempt still under way, so a second Open while connecting does
    // nothing.
    if (fActive || fSocket) return;
    fSocket = new QBluetoothSocket(QBluetoothServiceInfo::RfcommProtocol, Context());
    QObject::connect(fSocket, &QBluetoothSocket::connected, Context(), [this] {
        fActive = true;
        DoConnect();
    });
    QObject::connect(fSocket, &QBluetoothSocket::readyRead, Context(), [this] {
        if (OnData) OnData(this);
    });
    QObject::connect(fSocket, &QBluetoothSocket::errorOccurred, Context(), [this](QBluetoothSocket::SocketError) {
        DoLog(QStringLiteral("Bluetooth %1: %2").arg(GetAddress(), fSocket->errorString()));
        if (!fActive) DoDisconnect();  // the connection never came up
    });
    QObject::connect(fSocket, &QBluetoothSocket::disconnected, Context(), [this] {
        // exchange reports the end of a connection once; a disconnect with no live connection is
        // left to the error handler.
        if (!fActive.exchange(false)) return;
        DoDisconnect();
    });
    fSocket->connectToService(QBluetoothAddress(GetAddress()),
                              QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
}

void TBtPort::Close() {
    fActive = false;
    if (!fSocket) return;
    QBluetoothSocket* s = fSocket;
    fSocket = nullptr;
    // The handlers are detached before abort, so the abort's own signals reach none of them.
    // deleteLater puts the deletion off until control is back in the event loop.
    s->disconnect(Context());
    s->abort();
    s->deleteLater();
}

int TBtPort::Read(std::uint8_t* data, int size, bool waitForData) {
    if (!fSocket) return 0;
    if (waitForData && fSocket->bytesAvailable() == 0) fSocket->waitForReadyRead(100);
    const qint64 n = fSocket->read(reinterpret_cast<char*>(data), size);
    return n > 0 ? int(n) : 0;
}

int TBtPort::Write(const std::uint8_t* data, int size) {
    if (!fActive) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), size);
    RunInPortThread([this, bytes] {
        if (fSocket && fActive) fSocket->write(bytes);
    });
    // Returns size as soon as the write is queued, before any byte has gone out.
    return size;
}

std::unique_ptr<TBasePort> TBtPort::Clone() const {
    auto p = std::make_unique<TBtPort>();
    p->SetAddress(GetAddress());
    p->SetName(GetName());
    return p;
}

}  // namespace kelvor
