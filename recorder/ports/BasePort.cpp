/*
 * Provides the plumbing shared by every port: event callbacks raised in the right thread, and a
 * factory that picks the port type from an address prefix. A context object created with the port
 * fixes the thread that RunInPortThread later queues work to.
 */
#include "recorder/ports/BasePort.h"

#include "recorder/ports/BtLePort.h"
#include "recorder/ports/BtPort.h"
#include "recorder/ports/SerialPort.h"
#include "recorder/ports/TcpPort.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace kelvor {

// The context object takes the affinity of the creating thread; queued calls to it run there when
// that thread's event loop turns.
TBasePort::TBasePort() : fContext(new QObject) {}

TBasePort::~TBasePort() { delete fContext; }

void TBasePort::DoConnect() {
    auto raise = [this] {
        if (OnConnect) OnConnect(this);
    };
    QThread* main = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    // The handler runs directly when there is no application object or when the caller is already
    // in the main thread, where a blocking queued call would wait on itself forever.
    if (!main || QThread::currentThread() == main) raise();
    else QMetaObject::invokeMethod(QCoreApplication::instance(), raise, Qt::BlockingQueuedConnection);
}

void TBasePort::DoDisconnect() {
    if (OnDisconnect) OnDisconnect(this);
}

void TBasePort::DoLog(const QString& text) {
    if (OnLogEvent) OnLogEvent(this, text);
}

void TBasePort::RunInPortThread(std::function<void()> fn) {
    if (QThread::currentThread() == fContext->thread()) fn();
    else QMetaObject::invokeMethod(fContext, std::move(fn), Qt::QueuedConnection);
}

std::unique_ptr<TBasePort> MakePort(const QString& addressText) {
    // Prefixes are case-sensitive and are cut off before SetAddress: "tcp:host:5000" gives a TCP
    // port with address "host:5000". Any other text, the empty one included, becomes a serial
    // port.
    if (addressText.startsWith(QLatin1String("tcp:"))) {
        auto p = std::make_unique<TTcpPort>();
        p->SetAddress(addressText.mid(4));
        return p;
    }
    if (addressText.startsWith(QLatin1String("bt:"))) {
        auto p = std::make_unique<TBtPort>();
        p->SetAddress(addressText.mid(3));
        return p;
    }
    if (addressText.startsWith(QLatin1String("ble:"))) {
        auto p = std::make_unique<TBtLePort>();
        p->SetAddress(addressText.mid(4));
        return p;
    }
    auto p = std::make_unique<TSerialPort>();
    p->SetAddress(addressText);
    return p;
}

}  // namespace kelvor
