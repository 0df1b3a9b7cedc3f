/*
 * The transport thread feeds RxData into a ring under fRxLock. The worker thread takes queued
 * modes one at a time and runs ExecuteMode, whose reads go through DoRead and RecvPacket. Those
 * reads block on fRxCv until enough bytes arrive, the abort flag is set or the input is closed. A
 * fatal Error or a timer tick sets fAbort, which wakes the blocked read and fails it, and
 * WorkerLoop clears the flag after the mode. Log lines and error callbacks are posted to
 * fMainContext, so they run on the thread that owns it.
 */
#include "recorder/protocol/BaseCommunicator.h"

#include "recorder/protocol/Crc.h"
#include "recorder/protocol/Packet.h"

#include <QMetaObject>
#include <QObject>
#include <QTime>

#include <algorithm>

namespace kelvor {

const char* LmxComErrorName(TLmxComError code) {
    switch (code) {
    case lxErrorCrcHeader: return "lxErrorCrcHeader";
    case lxWarningSeekHead: return "lxWarningSeekHead";
    case lxErrorCrc: return "lxErrorCrc";
    case lxErrorClassMode: return "lxErrorClassMode";
    case lxErrorTimeout: return "lxErrorTimeout";
    case lxErrorUnknown: return "lxErrorUnknown";
    }
    return "lxErrorUnknown";
}

// Members are built in declaration order and fWorker is declared last, so the thread starts only
// once the ring, queue and timer exist.
TBaseCommunicator::TBaseCommunicator()
    : fMainContext(new QObject),
      fTimeout(std::make_unique<TTimerThread>([this] { TimeoutTick(); }, false)),
      fWorker([this] { WorkerLoop(); }) {}

TBaseCommunicator::~TBaseCommunicator() {
    StopWorker();
    delete fMainContext;  // drops events still queued for a communicator that is gone
}

void TBaseCommunicator::StopWorker() {
    // exchange lets StopWorker run once, whether a derived destructor or this one calls it first.
    if (fTerminated.exchange(true)) return;
    fAbort = true;
    {
        std::lock_guard lk(fWorkLock);
        // Queued modes are dropped, so the worker starts no further mode.
        fQueue.clear();
    }
    fWorkCv.notify_all();
    {
        // Taking and releasing the lock before notifying means a reader between its flag check and
        // its wait sees fAbort; otherwise the wake-up could be lost.
        std::lock_guard lk(fRxLock);
    }
    fRxCv.notify_all();
    if (fWorker.joinable()) fWorker.join();
    // The timer is released only after the join, so it outlives every StartTimer and StopTimer the
    // worker makes.
    fTimeout.reset();
}

int TBaseCommunicator::ExecutingMode() const {
    std::lock_guard lk(fWorkLock);
    return fExecuting;
}

bool TBaseCommunicator::Idle() const {
    std::lock_guard lk(fWorkLock);
    return fExecuting == 0 && fQueue.empty();
}

void TBaseCommunicator::RxData(const std::uint8_t* data, std::size_t size) {
    if (fLogLevel >= 2) Log(2, QStringLiteral("RxData %1").arg(size));
    bool wake = false;
    {
        std::lock_guard lk(fRxLock);
        // A block larger than the ring is taken in ring-sized pieces; only the newest
        // bytes survive, as with any reader that falls that far behind.
        while (size > 0) {
            // With the 16384-byte ring, a 40000-byte block is written as 16384, 16384 and 7232
            // bytes.
            const std::size_t n = std::min(size, fRing.Capacity());
            fRing.Write(data, n);
            data += n;
            size -= n;
        }
        // fRing.Size() counts every byte ever written and fReadPos is an absolute position, so
        // their difference is the unread count. The reader is woken only once its pending request
        // can be met.
        wake = fNeeded > 0 && fRing.Size() - fReadPos >= fNeeded;
    }
    if (wake) fRxCv.notify_all();
}

void TBaseCommunicator::InputClosed() {
    {
        std::lock_guard lk(fRxLock);
        fInputClosed = true;
    }
    fRxCv.notify_all();
}

void TBaseCommunicator::SendPacket(ByteSpan) {}

void TBaseCommunicator::TxData(ByteSpan data) {
    if (fLogLevel >= 3) LogHex(3, QStringLiteral("<"), data);
    try {
        if (OnTxData) OnTxData(this, data.data(), data.size());
    } catch (const std::exception& e) {
        Error(lxErrorUnknown, true, QStringLiteral("ErrorOnTxData :") + QString::fromUtf8(e.what()));
        return;
    }
    AfterTransmit();
}

void TBaseCommunicator::Error(TLmxComError code, bool fatal, const QString& text) {
    if (fatal) {
        // Same locking as in StopWorker, so a read about to wait still sees the abort.
        fAbort = true;
        {
            std::lock_guard lk(fRxLock);
        }
        fRxCv.notify_all();
    }
    Log(1, text);
    // text is captured by value because the posted call runs later on the main thread.
    PostToMain([this, code, fatal, text] {
        if (OnError) OnError(this, code, fatal, text);
    });
}

void TBaseCommunicator::Log(int level, const QString& text) {
    if (level > fLogLevel) return;
    // The time stamp is taken when the event happens, not when the main thread handles it.
    const QString line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")) + QLatin1Char(' ') + text;
    PostToMain([this, line] {
        if (OnLog) OnLog(this, line);
    });
}

void TBaseCommunicator::LogHex(int level, const QString& prefix, ByteSpan data) {
    if (level > fLogLevel) return;
    Log(level, prefix);
    QString s = QStringLiteral("0000:");
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Example: 20 bytes give "0000:" with 16 bytes, then "\r\n0010:" with 4; each offset is
        // four upper-case hex digits.
        if (i > 0 && i % 16 == 0) s += QStringLiteral("\r\n%1:").arg(i, 4, 16, QLatin1Char('0')).toUpper();
        s += QStringLiteral(" %1").arg(data[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    Log(level, s);
}

std::size_t TBaseCommunicator::DoRead(std::uint8_t* out, std::size_t count) {
    std::unique_lock lk(fRxLock);
    if (fLogLevel >= 2) {
        const auto avail = fRing.Size() - fReadPos;
        lk.unlock();
        Log(2, QStringLiteral("DoRead1 %1 %2").arg(count).arg(avail));
        lk.lock();
    }
    // Checked before the data too, so a mode that met a fatal error ends on its next
    // read whether or not more bytes happen to be there already.
    bool overrun = false;
    for (;;) {
        // fNeeded tells RxData how many unread bytes would satisfy this wait.
        while (!fAbort && !fInputClosed && fRing.Size() - fReadPos < count) {
            fNeeded = count;
            fRxCv.wait(lk);
        }
        fNeeded = 0;
        if (fAbort) {
            lk.unlock();
            Log(2, QStringLiteral("DoRead fAbort"));
            return 0;
        }
        // Not aborted but still short means the input was closed.
        if (fRing.Size() - fReadPos < count) {
            lk.unlock();
            Log(2, QStringLiteral("DoRead input closed"));
            return 0;
        }
        // Example: after 36384 bytes into the 16384-byte ring, Oldest is 20000. A reader at 15000
        // jumps to 20000 and checks the count again.
        if (fReadPos >= fRing.Oldest()) break;
        // The bytes were overwritten: go on with the oldest held; the header search
        // finds the next whole packet.
        fReadPos = fRing.Oldest();
        overrun = true;
    }
    fRing.Read(fReadPos, out, count);
    fReadPos += count;
    lk.unlock();
    // Reported after unlocking, and as non-fatal, so the mode goes on reading.
    if (overrun) Error(lxErrorUnknown, false, QStringLiteral("TCircularStream Error (fSize - fPosition) > fCapacity"));
    if (fLogLevel >= 3) LogHex(3, QStringLiteral(">"), {out, count});
    return count;
}

void TBaseCommunicator::DiscardInput() {
    std::lock_guard lk(fRxLock);
    fReadPos = fRing.Size();
}

bool TBaseCommunicator::RecvPacket(Bytes& payload) {
    payload.clear();
    std::array<std::uint8_t, cHeaderSize> h{};
    std::size_t skipped = 0;
    std::uint64_t start = 0;
    std::size_t total = 0;
    for (;;) {
        {
            std::lock_guard lk(fRxLock);
            start = fReadPos;
        }
        if (DoRead(h.data(), h.size()) != h.size()) {
            Log(1, QStringLiteral("DoExecRecvPacked nRead = 0"));
            return false;
        }
        {
            std::lock_guard lk(fRxLock);
            start = fReadPos - h.size();  // DoRead may have skipped overwritten bytes
        }
        // Bytes 2 and 3 hold the packet length, little-endian. It includes the 4 CRC bytes, so the
        // body is total minus 4.
        total = std::size_t(h[2]) | std::size_t(h[3]) << 8;
        if (h[0] == cSyncByte) {
            // The length must cover the overhead and fit fPacketBuf. h[4], the header length, must
            // lie between the header size and the body length, so the payload slice below stays
            // inside the body.
            if (HeaderChecksum(h) == h[6]) {
                // A length that cannot fit the packet buffer is not read into it.
                if (total >= cPacketOverhead && total <= cMaxReceivedPacket && h[4] >= cHeaderSize && h[4] <= total - 4)
                    break;
                Error(lxErrorCrcHeader, false, QStringLiteral("ErrorPacketLength %1").arg(total));
            } else {
                Error(lxErrorCrcHeader, false, QStringLiteral("ErrorCrcHeader"));
            }
        } else {
            ++skipped;
        }
        std::lock_guard lk(fRxLock);
        // Resynchronise one byte past this attempt's start, so a false sync byte costs one byte of
        // input.
        fReadPos = start + 1;
    }
    if (skipped > 0) Error(lxWarningSeekHead, false, QStringLiteral("WarningSeekHead count %1").arg(skipped));
    {
        std::lock_guard lk(fRxLock);
        // Rewinds to the header, so the body read below includes the header and the CRC covers it.
        fReadPos = start;
    }
    const std::size_t body = total - 4;
    std::array<std::uint8_t, 4> crcBytes{};
    if (DoRead(fPacketBuf.data(), body) != body || DoRead(crcBytes.data(), 4) != 4) {
        Log(1, QStringLiteral("DoExecRecvPacked nRead = 0"));
        return false;
    }
    // The CRC is stored little-endian after the body.
    const std::uint32_t want = std::uint32_t(crcBytes[0]) | std::uint32_t(crcBytes[1]) << 8 |
                               std::uint32_t(crcBytes[2]) << 16 | std::uint32_t(crcBytes[3]) << 24;
    if (CalcCrc({fPacketBuf.data(), body}) != want) {
        Error(lxErrorCrc, true, QStringLiteral("DoExecRecvPacked ErrorCRC"));
        return false;
    }
    // This error is fatal, yet the payload is still returned; the abort flag ends the mode at its
    // next read.
    if (fPacketBuf[5] != cClassMode) Error(lxErrorClassMode, true, QStringLiteral("ErrorClassMode"));
    const std::size_t headerLen = fPacketBuf[4];
    // Example: total 30 and header length 10 give a 26-byte body, whose bytes 10 to 25 form a
    // 16-byte payload.
    payload.assign(fPacketBuf.begin() + std::ptrdiff_t(headerLen), fPacketBuf.begin() + std::ptrdiff_t(body));
    if (!payload.empty() && OnRecvPacket) OnRecvPacket(this, payload);
    return true;
}

void TBaseCommunicator::QueueMode(int mode) {
    {
        std::lock_guard lk(fWorkLock);
        // Refused once termination has begun, so nothing is queued for a stopped worker.
        if (fTerminated) return;
        fQueue.push_back(mode);
    }
    fWorkCv.notify_all();
}

void TBaseCommunicator::StartTimer(int ms) {
    if (fTimeout) fTimeout->Start(ms);
}

void TBaseCommunicator::StopTimer() {
    if (fTimeout) fTimeout->Stop();
}

void TBaseCommunicator::TimeoutTick() {
    Error(lxErrorTimeout, true, QStringLiteral("ErrorTimeout"));
}

void TBaseCommunicator::PostToMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(fMainContext, std::move(fn), Qt::QueuedConnection);
}

bool TBaseCommunicator::SleepMs(int ms) {
    std::unique_lock lk(fWorkLock);
    // wait_for with a predicate returns true only when fTerminated is set, so a full sleep returns
    // true.
    return !fWorkCv.wait_for(lk, std::chrono::milliseconds(ms), [this] { return fTerminated.load(); });
}

void TBaseCommunicator::WorkerLoop() {
    std::unique_lock lk(fWorkLock);
    while (!fTerminated) {
        fWorkCv.wait(lk, [this] { return fTerminated || !fQueue.empty(); });
        if (fTerminated) break;
        const int mode = fQueue.front();
        fQueue.pop_front();
        fExecuting = mode;
        // The lock is released while the mode runs, so QueueMode, Idle and ExecutingMode are not
        // held up.
        lk.unlock();
        bool ok = false;
        try {
            ok = ExecuteMode(mode);
        } catch (const std::exception& e) {
            fAbort = true;
            Log(1, QStringLiteral("Exception in mode %1: %2").arg(mode).arg(QString::fromUtf8(e.what())));
        }
        // Stopped after each mode, so a pending tick cannot abort the next one.
        StopTimer();
        // An abort during the mode fails it and is cleared for the next mode. During termination
        // the flag stays set, so reads keep failing.
        if (fAbort && !fTerminated) {
            ok = false;
            fAbort = false;
        }
        ModeFinished(mode, ok);
        lk.lock();
        // Reset under the lock, so Idle never sees an empty queue while a mode is still marked as
        // running.
        fExecuting = 0;
    }
}

}  // namespace kelvor
