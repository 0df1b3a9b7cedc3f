#pragma once
// Window handles and window messages. A handle is an opaque number registered for a
// receiver object; "send" calls the receiver at once in the caller's thread, "post"
// queues the call through the Qt event loop of the receiver's context thread.
#include <cstdint>
#include <functional>
#include <string>

class QObject;

namespace platform {

using WindowHandle = std::uintptr_t;  // 0 is "no window"
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual LResult handleMessage(unsigned message, WParam wParam, LParam lParam) = 0;
};

// Registers a receiver; `context` names the thread whose event loop runs posted
// messages (nullptr: the application object's thread).
WindowHandle registerWindow(MessageReceiver* receiver, QObject* context = nullptr);
void unregisterWindow(WindowHandle handle);
bool isWindow(WindowHandle handle);

// Returns the receiver's result, or 0 when the handle names no receiver.
LResult sendMessage(WindowHandle handle, unsigned message, WParam wParam, LParam lParam);
// Returns false when the message could not be queued (no receiver, no event loop).
// A message whose receiver is gone by the time it is delivered is dropped.
bool postMessage(WindowHandle handle, unsigned message, WParam wParam, LParam lParam);

// A stable number per name for this process, from 0xC000 upwards.
unsigned registerWindowMessage(const std::string& name);

// Receiver built from a callable; registers itself for its whole lifetime.
class CallbackWindow final : public MessageReceiver {
public:
    using Handler = std::function<LResult(unsigned, WParam, LParam)>;
    explicit CallbackWindow(Handler handler, QObject* context = nullptr);
    ~CallbackWindow() override;
    CallbackWindow(const CallbackWindow&) = delete;
    CallbackWindow& operator=(const CallbackWindow&) = delete;

    WindowHandle handle() const { return handle_; }
    LResult handleMessage(unsigned message, WParam wParam, LParam lParam) override;

private:
    Handler handler_;
    WindowHandle handle_ = 0;
};

}  // namespace platform
