/*
 * Checks the message layer over window handles. sendMessage calls the receiver's callback at once
 * and returns what it returns. postMessage only queues, delivers through the Qt event loop, and
 * drops messages for a receiver that has been destroyed. registerWindowMessage gives the same
 * number for the same name every time.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <vector>

#include "platform/WindowHandle.h"

using namespace platform;

namespace {
struct Msg {
    unsigned m;
    WParam w;
    LParam l;
};
}  // namespace

TEST(WindowHandle, SendCallsReceiverAtOnceAndReturnsItsResult) {
    std::vector<Msg> got;
    CallbackWindow wnd([&](unsigned m, WParam w, LParam l) {
        got.push_back({m, w, l});
        return LResult{77};
    });
    ASSERT_NE(wnd.handle(), 0u);
    EXPECT_TRUE(isWindow(wnd.handle()));
    EXPECT_EQ(sendMessage(wnd.handle(), 0x1400, 2, 1234), 77);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].m, 0x1400u);
    EXPECT_EQ(got[0].w, 2u);
    EXPECT_EQ(got[0].l, 1234);
    // Handle 0 names no window, so the send returns 0.
    EXPECT_EQ(sendMessage(0, 0x1400, 0, 0), 0);
}

TEST(WindowHandle, PostIsQueuedAndDroppedForAGoneReceiver) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    std::vector<unsigned> got;
    auto keep = std::make_unique<CallbackWindow>([&](unsigned m, WParam, LParam) {
        got.push_back(m);
        return LResult{0};
    });
    auto gone = std::make_unique<CallbackWindow>([&](unsigned m, WParam, LParam) {
        got.push_back(m + 1000);
        return LResult{0};
    });
    ASSERT_TRUE(postMessage(keep->handle(), 0x0B77, 1, 0));
    ASSERT_TRUE(postMessage(gone->handle(), 0x0B77, 1, 0));
    EXPECT_TRUE(got.empty()) << "post must not deliver synchronously";
    // The handle is copied out before reset, because it cannot be read from gone after it is
    // destroyed.
    const WindowHandle goneHandle = gone->handle();
    gone.reset();
    EXPECT_FALSE(isWindow(goneHandle));
    EXPECT_FALSE(postMessage(goneHandle, 1, 0, 0));
    // exec runs the loop until the queued quit. By then only keep's message has arrived, because
    // the one posted to gone was dropped along with it.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_EQ(got, std::vector<unsigned>{0x0B77});
}

TEST(WindowHandle, RegisteredMessagesAreStablePerName) {
    const unsigned a = registerWindowMessage("MSG_OPEN_ECG");
    const unsigned b = registerWindowMessage("MSG_TOTAL_CLOSE_PLUGINS");
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(registerWindowMessage("MSG_OPEN_ECG"), a);
}
