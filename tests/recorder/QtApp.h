#pragma once
// One QCoreApplication per test program, and bounded waits that keep its event loop
// turning (events of the communicator and ports are queued to this thread).
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace kelvor::test {

inline void EnsureApp() {
    static int argc = 1;
    static char name[] = "recorder-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Every wait has a limit, so a broken link fails the test instead of hanging it.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

inline void Pump(int ms) {
    WaitFor([] { return false; }, ms);
}

}  // namespace kelvor::test
