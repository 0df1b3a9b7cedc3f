#pragma once
// One QApplication for the chart tests (offscreen: QT_QPA_PLATFORM is set by the test runner).
#include <QApplication>

namespace tessaryn::charts::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "chart-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace tessaryn::charts::test
