#pragma once
// A timer on its own thread (the reply time-out, the battery poll). The tick runs on
// the timer thread while the timer's lock is held, so once Stop() returns no tick of
// the stopped period can still arrive.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kelvor {

class TTimerThread {
public:
    TTimerThread(std::function<void()> tick, bool periodic);
    ~TTimerThread();
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    void Start(int intervalMs);  // (re)starts the wait from now
    void Stop();
    bool Enabled() const;

private:
    void Run();
    std::function<void()> fTick;
    const bool fPeriodic;
    mutable std::mutex fLock;
    std::condition_variable fCv;
    bool fEnabled = false;
    bool fQuit = false;
    std::chrono::milliseconds fInterval{0};
    std::chrono::steady_clock::time_point fDeadline;
    std::thread fThread;
};

}  // namespace kelvor
