#pragma once
// Modal message boxes with the program's fixed texts. Every box goes through one
// process-wide presenter: a QMessageBox in the windowed programs, stderr in headless
// tools, a recorder in tests (so no test ever blocks on a dialog).
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class MessageKind { Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageResult { Ok, Cancel, Yes, No };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageKind kind = MessageKind::Information;
    MessageButtons buttons = MessageButtons::Ok;
};

using MessageBoxPresenter = std::function<MessageResult(const MessageBoxRequest&)>;

MessageResult messageBox(const std::string& text, const std::string& caption,
                         MessageKind kind = MessageKind::Information,
                         MessageButtons buttons = MessageButtons::Ok);

// Installs a presenter and returns the previous one; an empty presenter restores
// the default, which prints "caption: text" to stderr and answers with the first button.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

// Records every box shown while it lives and answers with a fixed reply.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(MessageResult reply = MessageResult::Ok);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
    std::vector<std::string> texts() const;
    void clear() { boxes_.clear(); }

private:
    std::vector<MessageBoxRequest> boxes_;
    MessageResult reply_;
    MessageBoxPresenter previous_;
};

}  // namespace platform
