/*
 * Maps the platform's message box requests onto QMessageBox. The message kind becomes an icon, the
 * button set becomes standard buttons, and the standard button that was clicked becomes a
 * MessageResult again. installWidgetMessageBoxes puts a presenter into the shared slot; the
 * presenter builds a modal box on the stack and runs it with exec.
 */
#include "platform/widgets/WidgetMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace platform {
namespace {

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information: return QMessageBox::Information;
        case MessageKind::Warning: return QMessageBox::Warning;
        case MessageKind::Error: return QMessageBox::Critical;
        case MessageKind::Question: return QMessageBox::Question;
    }
    // Reached only by a value outside the enumerators, which then shows no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(MessageButtons b) {
    switch (b) {
        case MessageButtons::Ok: return QMessageBox::Ok;
        case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// button is what exec returned. For example, Escape on a YesNo box gives No, on an OkCancel or
// YesNoCancel box Cancel, and on an Ok box Ok.
MessageResult resultOf(int button, MessageButtons buttons) {
    switch (button) {
        case QMessageBox::Ok: return MessageResult::Ok;
        case QMessageBox::Yes: return MessageResult::Yes;
        case QMessageBox::No: return MessageResult::No;
        case QMessageBox::Cancel: return MessageResult::Cancel;
        default:
            // Closed with Escape or the window button: the safe answer.
            return buttons == MessageButtons::Ok ? MessageResult::Ok
                   : buttons == MessageButtons::YesNo ? MessageResult::No
                                                      : MessageResult::Cancel;
    }
}

}  // namespace

void installWidgetMessageBoxes() {
    // The previous presenter returned by setMessageBoxPresenter is discarded.
    setMessageBoxPresenter([](const MessageBoxRequest& r) {
        // The box takes the active window as its parent, which is null when no window of the
        // application is active. exec blocks the calling thread in a local event loop until the
        // box is closed.
        QMessageBox box(iconOf(r.kind), QString::fromStdString(r.caption), QString::fromStdString(r.text),
                        buttonsOf(r.buttons), QApplication::activeWindow());
        return resultOf(box.exec(), r.buttons);
    });
}

}  // namespace platform
