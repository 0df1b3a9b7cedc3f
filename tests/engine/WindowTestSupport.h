#pragma once
// Shared by the engine's window tests: one QApplication for the binary, and a
// driver for modal windows that can never leave a test hanging.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace windowtest {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "engine_window_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

// Runs `drive` on the modal window once its loop has started; a window the driver
// left open is failed and closed.
inline void whenModal(std::function<void(QDialog*)> drive) {
    QTimer::singleShot(0, [drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "no modal window";
        drive(dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            dialog->reject();
        }
    });
}

}  // namespace windowtest
