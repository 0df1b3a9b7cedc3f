/*
 * Calls a tick on its own thread once an interval passes, either once or repeatedly. Start and
 * Stop change the shared state under fLock and wake Run. Run waits on the condition variable and
 * calls the tick with fLock held, so the tick must not call Start, Stop or Enabled on this timer.
 */
#include "recorder/protocol/TimerThread.h"

namespace kelvor {

TTimerThread::TTimerThread(std::function<void()> tick, bool periodic)
    : fTick(std::move(tick)), fPeriodic(periodic), fThread([this] { Run(); }) {}

TTimerThread::~TTimerThread() {
    {
        std::lock_guard lk(fLock);
        fQuit = true;
    }
    fCv.notify_all();
    fThread.join();
}

void TTimerThread::Start(int intervalMs) {
    {
        std::lock_guard lk(fLock);
        fInterval = std::chrono::milliseconds(intervalMs);
        fDeadline = std::chrono::steady_clock::now() + fInterval;
        fEnabled = true;
    }
    fCv.notify_all();
}

void TTimerThread::Stop() {
    {
        std::lock_guard lk(fLock);
        fEnabled = false;
    }
    fCv.notify_all();
}

bool TTimerThread::Enabled() const {
    std::lock_guard lk(fLock);
    return fEnabled;
}

void TTimerThread::Run() {
    std::unique_lock lk(fLock);
    while (!fQuit) {
        if (!fEnabled) {
            fCv.wait(lk);
            continue;
        }
        if (fCv.wait_until(lk, fDeadline) == std::cv_status::timeout && fEnabled && !fQuit &&
            std::chrono::steady_clock::now() >= fDeadline) {
            // Adding to the old deadline keeps the period fixed: 500 ms from t0 fires at t0+500,
            // then t0+1000.
            if (fPeriodic) fDeadline += fInterval;
            else fEnabled = false;
            fTick();
        }
    }
}

}  // namespace kelvor
