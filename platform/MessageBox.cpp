/*
 * Sends every message box through one process-wide presenter slot guarded by a mutex. messageBox
 * copies the installed presenter under the lock and calls it outside the lock; with no presenter
 * installed it prints to stderr and answers with the first button. setMessageBoxPresenter swaps
 * presenters and returns the old one. MessageBoxRecorder uses that to install a recording
 * presenter for its lifetime and to put the previous one back when it is destroyed.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {
namespace {

// The answer of the default sink: OK for Ok and OkCancel, Yes for YesNo and YesNoCancel.
MessageResult firstButton(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
        case MessageButtons::OkCancel: return MessageResult::Ok;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel: return MessageResult::Yes;
    }
    return MessageResult::Ok;
}

MessageResult stderrPresenter(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return firstButton(request.buttons);
}

struct Sink {
    std::mutex mutex;
    MessageBoxPresenter presenter;
};

Sink& sink() {
    static Sink s;
    return s;
}

}  // namespace

MessageResult messageBox(const std::string& text, const std::string& caption, MessageKind kind,
                         MessageButtons buttons) {
    // The presenter is copied and then called after the lock is released, so a presenter that
    // shows a box itself or installs another presenter does not block on the mutex.
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(sink().mutex);
        presenter = sink().presenter;
    }
    const MessageBoxRequest request{text, caption, kind, buttons};
    return presenter ? presenter(request) : stderrPresenter(request);
}

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter) {
    std::lock_guard lock(sink().mutex);
    // After the swap the parameter holds the old presenter, which is returned. Installing an empty
    // function therefore brings back the stderr default.
    std::swap(sink().presenter, presenter);
    return presenter;
}

MessageBoxRecorder::MessageBoxRecorder(MessageResult reply) : reply_(reply) {
    // The lambda captures this, so boxes shown while the recorder lives are stored in it.
    // Recorders destroyed in reverse order of creation each restore the presenter that was active
    // before them.
    previous_ = setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        boxes_.push_back(request);
        return reply_;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() { setMessageBoxPresenter(std::move(previous_)); }

std::vector<std::string> MessageBoxRecorder::texts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes_) out.push_back(b.text);
    return out;
}

}  // namespace platform
