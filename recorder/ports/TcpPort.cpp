/*
 * Connects a QTcpSocket to the host and port parsed from a HOST:PORT address and turns the
 * socket's signals into the base port's callbacks. A bad address is logged and reported through
 * DoDisconnect without creating a socket. Otherwise the connected signal sets fActive and calls
 * DoConnect, errors keep their text in fLastError, and any change to the unconnected state reports
 * a disconnect. Close detaches the handlers before aborting, so its own abort reports nothing.
 */
#include "recorder/ports/TcpPort.h"

#include <QTcpSocket>

namespace kelvor {

TTcpPort::TTcpPort() = default;

TTcpPort::~TTcpPort() {
    OnDisconnect = nullptr;
    Close();
}

QString TTcpPort::GetName() const {
    const QString n = TBasePort::GetName();
    return n.isEmpty() ? QStringLiteral("tcp:") + GetAddress() : n;
}

void TTcpPort::Open() {
    // Only fSocket guards a repeated Open, so a call made while still connecting is ignored.
    if (fSocket) return;
    const QString addr = GetAddress();
    // The last colon splits host from port: "::1:5000" gives host "::1" and port 5000. The address
    // ":5000" (colon at 0), one with no colon, "host:abc" and "host:0" all fail the check below.
    const qsizetype colon = addr.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const quint16 port = colon > 0 ? addr.mid(colon + 1).toUShort(&ok) : 0;
    if (!ok || port == 0) {
        fLastError = QStringLiteral("bad address %1, expected HOST:PORT").arg(addr);
        DoLog(fLastError);
        DoDisconnect();
        return;
    }
    fSocket = new QTcpSocket(Context());
    QObject::connect(fSocket, &QTcpSocket::connected, Context(), [this] {
        fActive = true;
        DoConnect();
    });
    QObject::connect(fSocket, &QTcpSocket::readyRead, Context(), [this] {
        if (OnData) OnData(this);
    });
    QObject::connect(fSocket, &QTcpSocket::errorOccurred, Context(), [this](QAbstractSocket::SocketError) {
        fLastError = fSocket->errorString();
    });
    QObject::connect(fSocket, &QTcpSocket::stateChanged, Context(), [this](QAbstractSocket::SocketState s) {
        // Reached both by a failed connect and by a lost link, so either ends in DoDisconnect.
        if (s != QAbstractSocket::UnconnectedState) return;
        fActive = false;
        DoDisconnect();
    });
    fSocket->connectToHost(addr.left(colon), port);
}

void TTcpPort::Close() {
    fActive = false;
    if (!fSocket) return;
    QTcpSocket* s = fSocket;
    fSocket = nullptr;
    s->disconnect(Context());
    s->abort();
    s->deleteLater();
}

int TTcpPort::Read(std::uint8_t* data, int size, bool waitForData) {
    if (!fSocket) return 0;
    if (waitForData && fSocket->bytesAvailable() == 0) fSocket->waitForReadyRead(100);
    const qint64 n = fSocket->read(reinterpret_cast<char*>(data), size);
    return n > 0 ? int(n) : 0;
}

int TTcpPort::Write(const std::uint8_t* data, int size) {
    if (!fActive) return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data), size);
    RunInPortThread([this, bytes] {
        if (fSocket && fActive) fSocket->write(bytes);
    });
    return size;
}

std::unique_ptr<TBasePort> TTcpPort::Clone() const {
    auto p = std::make_unique<TTcpPort>();
    p->SetAddress(GetAddress());
    // The base name is copied rather than GetName, so a copy of an unnamed port does not take the
    // "tcp:" form as its name.
    p->SetName(TBasePort::GetName());
    return p;
}

}  // namespace kelvor
