/*
 * Keeps one process-wide registry, under one mutex, that maps handles to receivers and to an
 * optional QObject whose thread runs posted messages, together with a table of named message
 * numbers. sendMessage looks the receiver up under the lock and calls it after the lock is
 * released. postMessage queues a lambda on the chosen object's event loop, and the lambda calls
 * sendMessage when it is delivered. CallbackWindow registers itself in its constructor and
 * unregisters in its destructor.
 */
#include "platform/WindowHandle.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <map>
#include <mutex>

namespace platform {
namespace {

struct Entry {
    MessageReceiver* receiver = nullptr;
    // The QPointer becomes null when the context object is destroyed. hasContext tells "no context
    // given", which means the application object, apart from "context destroyed", which means the
    // message is dropped.
    QPointer<QObject> context;
    bool hasContext = false;
};

struct Registry {
    std::mutex mutex;
    std::map<WindowHandle, Entry> windows;
    // Handles start at 0x100 and only increase, so 0 never names a window and a handle that was
    // unregistered is not given to a new receiver.
    WindowHandle next = 0x100;
    std::map<std::string, unsigned> messages;
    unsigned nextMessage = 0xC000;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

WindowHandle registerWindow(MessageReceiver* receiver, QObject* context) {
    // A null receiver is not registered and yields the "no window" handle 0.
    if (!receiver) return 0;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const WindowHandle h = r.next++;
    r.windows[h] = Entry{receiver, QPointer<QObject>(context), context != nullptr};
    return h;
}

void unregisterWindow(WindowHandle handle) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(handle);
}

bool isWindow(WindowHandle handle) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.windows.count(handle) != 0;
}

LResult sendMessage(WindowHandle handle, unsigned message, WParam wParam, LParam lParam) {
    MessageReceiver* receiver = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(handle);
        if (it == r.windows.end()) return 0;
        receiver = it->second.receiver;
    }
    // The receiver is called outside the lock, so its handler may itself register, unregister,
    // send or post.
    return receiver->handleMessage(message, wParam, lParam);
}

bool postMessage(WindowHandle handle, unsigned message, WParam wParam, LParam lParam) {
    QObject* target = nullptr;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.windows.find(handle);
        if (it == r.windows.end()) return false;
        // With a destroyed context, or with no QCoreApplication instance, target is null and the
        // post fails at the next check.
        target = it->second.hasContext ? it->second.context.data() : QCoreApplication::instance();
    }
    if (!target) return false;
    // The handle is looked up again on delivery, so a receiver that unregistered
    // in the meantime is never called.
    return QMetaObject::invokeMethod(
        target, [handle, message, wParam, lParam] { sendMessage(handle, message, wParam, lParam); },
        Qt::QueuedConnection);
}

unsigned registerWindowMessage(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // try_emplace inserts only names it has not seen, and the counter advances only on insertion.
    // For example "A" gives 0xC000, then "B" gives 0xC001, then "A" again gives 0xC000.
    auto [it, inserted] = r.messages.try_emplace(name, r.nextMessage);
    if (inserted) ++r.nextMessage;
    return it->second;
}

CallbackWindow::CallbackWindow(Handler handler, QObject* context) : handler_(std::move(handler)) {
    // The receiver is this and so is never null, which means handle_ is always a real registered
    // handle.
    handle_ = registerWindow(this, context);
}

CallbackWindow::~CallbackWindow() { unregisterWindow(handle_); }

LResult CallbackWindow::handleMessage(unsigned message, WParam wParam, LParam lParam) {
    // A CallbackWindow without a handler answers 0 to every message.
    return handler_ ? handler_(message, wParam, lParam) : 0;
}

}  // namespace platform
