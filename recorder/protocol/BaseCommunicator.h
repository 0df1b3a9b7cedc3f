#pragma once
// Byte-stream side of the recorder protocol: receive ring, blocking reads with an
// abort flag, packet reception with resynchronisation, one worker thread running
// queued work modes one at a time, a reply time-out, logging and error reports.
// Events are queued to the thread that created the communicator (the main thread).
#include "recorder/protocol/CircularStream.h"
#include "recorder/protocol/Records.h"
#include "recorder/protocol/TimerThread.h"

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace kelvor {

enum TLmxComError {
    lxErrorCrcHeader = 0,
    lxWarningSeekHead = 1,
    lxErrorCrc = 2,
    lxErrorClassMode = 3,
    lxErrorTimeout = 4,
    lxErrorUnknown = 5,
};
const char* LmxComErrorName(TLmxComError code);

class TBaseCommunicator {
public:
    static constexpr std::size_t cReceiveBufferSize = 16384;

    TBaseCommunicator();
    virtual ~TBaseCommunicator();
    TBaseCommunicator(const TBaseCommunicator&) = delete;
    TBaseCommunicator& operator=(const TBaseCommunicator&) = delete;

    // Transport thread: every block of received bytes.
    void RxData(const std::uint8_t* data, std::size_t size);
    // No more bytes will come (the transport is gone, or a recorded byte stream has been
    // fed whole): a read that lacks bytes fails at once instead of waiting for them.
    void InputClosed();
    // Frames and transmits one payload; the base sends nothing.
    virtual void SendPacket(ByteSpan payload);

    int LogLevel() const { return fLogLevel; }
    void SetLogLevel(int level) { fLogLevel = level; }
    // Mode being executed (0 = idle) and whether anything is still queued.
    int ExecutingMode() const;
    bool Idle() const;

    // Main thread (queued, in order).
    std::function<void(TBaseCommunicator*, const QString&)> OnLog;
    std::function<void(TBaseCommunicator*, TLmxComError, bool fatal, const QString&)> OnError;
    // Worker thread.
    std::function<void(TBaseCommunicator*, const std::uint8_t*, std::size_t)> OnTxData;
    std::function<void(TBaseCommunicator*, ByteSpan)> OnRecvPacket;

protected:
    void TxData(ByteSpan data);
    virtual void AfterTransmit() {}
    void Error(TLmxComError code, bool fatal, const QString& text);
    void Log(int level, const QString& text);
    void LogHex(int level, const QString& prefix, ByteSpan data);
    // Blocks until `count` bytes are there; 0 once the abort flag is set.
    std::size_t DoRead(std::uint8_t* out, std::size_t count);
    // Next packet's payload; false when a read failed or the packet's CRC was wrong.
    bool RecvPacket(Bytes& payload);
    // Unread bytes are dropped: the read position jumps to the end of the ring.
    void DiscardInput();

    void QueueMode(int mode);
    void StartTimer(int ms);
    void StopTimer();
    void PostToMain(std::function<void()> fn);
    bool Aborted() const { return fAbort.load(); }
    bool Terminated() const { return fTerminated.load(); }
    // Waits unless the communicator is being destroyed; false then.
    bool SleepMs(int ms);

    virtual bool ExecuteMode(int mode) = 0;  // worker thread
    virtual void ModeFinished(int mode, bool ok) {}
    // Derived destructors call this first, so no mode runs on a half-destroyed object.
    void StopWorker();

private:
    void WorkerLoop();
    void TimeoutTick();

    std::atomic<int> fLogLevel{1};
    QObject* fMainContext = nullptr;

    mutable std::mutex fRxLock;
    std::condition_variable fRxCv;
    TcvCircularStreamEx fRing{cReceiveBufferSize};
    std::uint64_t fReadPos = 0;
    std::size_t fNeeded = 0;
    bool fInputClosed = false;
    std::array<std::uint8_t, 4096> fPacketBuf{};

    mutable std::mutex fWorkLock;
    std::condition_variable fWorkCv;
    std::deque<int> fQueue;
    int fExecuting = 0;
    std::atomic<bool> fAbort{false};
    std::atomic<bool> fTerminated{false};
    std::unique_ptr<TTimerThread> fTimeout;
    std::thread fWorker;
};

}  // namespace kelvor
