// The time scroller and the unsaved-measurement question, without any window.
#include <gtest/gtest.h>

#include "analysis/core/signal/TScroller.h"
#include "SignalTestSupport.h"

using namespace tessaryn;
using namespace signal_test;

// Exercises TScroller and TSignal::AskSaveIfUnsaved directly, with no window. The scroller tests
// set the signal length and window length in seconds, then check four things: zoom clamping, when
// scrolling is enabled, the range shown at the end of the scroll range, and where CenterOn puts
// the window. The unsaved-measurement tests first begin a live signal and append samples. They
// install a MessageBoxRecorder that gives every box one fixed reply and records its text. Then
// they pass AskSaveIfUnsaved one callback that reports whether a database is connected and one
// that performs the save.
TEST(TimeScroller, ZoomingOutAndInNeverMakesTheWindowShorterThanASecond) {
    TScroller s;
    s.setTotalSec(95.0);
    s.setWindowSec(3.0);
    // Ten zoom-in steps from 3 s must stop at the 1 s floor, and one step out from there is
    // expected to give 2 s.
    for (int i = 0; i < 10; ++i) s.ZoomTime(+1);
    EXPECT_EQ(s.WindowSec(), 1.0);
    s.ZoomTime(-1);
    EXPECT_EQ(s.WindowSec(), 2.0);
    // The setter clamps too, not only ZoomTime: 0.25 s becomes 1 s.
    s.setWindowSec(0.25);
    EXPECT_EQ(s.WindowSec(), 1.0);
}

TEST(TimeScroller, TheScrollBarWorksOnlyWhenTheSignalDoesNotFitTheWindow) {
    TScroller s;
    s.setWindowSec(10.0);
    // Total equals window, so the signal fits and scrolling is off; even a scroll to kRange leaves
    // the range at 0..10.
    s.setTotalSec(10.0);
    EXPECT_FALSE(s.scrollEnabled());
    s.scrollTo(TScroller::kRange);
    EXPECT_EQ(s.visibleRange(), (std::pair<double, double>{0.0, 10.0}));

    // 42 s in a 10 s window: scrolling to kRange, the end of the scroll range, shows the last 10
    // s, 32..42.
    s.setTotalSec(42.0);
    ASSERT_TRUE(s.scrollEnabled());
    s.scrollTo(TScroller::kRange);
    EXPECT_EQ(s.visibleRange(), (std::pair<double, double>{32.0, 42.0}));
    // In clock mode scrolling is off and the range covers the whole 42 s from the given start,
    // converted to days by dividing by 86400.
    s.setClockMode(true, 46000.0);
    EXPECT_FALSE(s.scrollEnabled());
    EXPECT_EQ(s.visibleRange(), (std::pair<double, double>{46000.0, 46000.0 + 42.0 / 86400.0}));
}

TEST(TimeScroller, CentringACycleEndsTheWindowWithinTheSignal) {
    TScroller s;
    s.setWindowSec(10.0);
    s.setTotalSec(100.0);
    struct Case {
        double a, b, left;
    };
    // Each case is centred on the midpoint of a..b. For 50..51 the midpoint is 50.5, so left =
    // 50.5 - 5 = 45.5. For 1..2, left would be -3.5 and is clamped to 0. For 98..99.5, left would
    // be 93.75 with the right edge past 100, so it is pulled back to 100 - 10 = 90.
    const Case cases[] = {{50.0, 51.0, 45.5}, {1.0, 2.0, 0.0}, {98.0, 99.5, 90.0}};
    for (const Case& c : cases) {
        s.CenterOn(c.a, c.b);
        EXPECT_DOUBLE_EQ(s.visibleRange().first, c.left) << c.a;
        // The position maps the left edge linearly onto 0..kRange over the scrollable span of 100
        // - 10 = 90 s, rounded to the nearest integer.
        EXPECT_EQ(s.position(), static_cast<int>(std::nearbyint(c.left * TScroller::kRange / 90.0)));
    }
}

TEST(UnsavedMeasurement, TheAnswerDecidesWhetherTheCommandGoesOn) {
    struct Case {
        const char* what;
        platform::MessageResult reply;
        bool database;
        bool goesOn;
        int saves;
        std::vector<std::string> texts;
    };
    const std::string question = "Измерение не сохранено в БД, сохранить?";
    // Cancel stops the command. No goes on without saving. Yes with a database saves once and goes
    // on. Yes without a database shows a second message and stops.
    const Case cases[] = {
        {"cancel", platform::MessageResult::Cancel, true, false, 0, {question}},
        {"no", platform::MessageResult::No, true, true, 0, {question}},
        {"yes with a database", platform::MessageResult::Yes, true, true, 1, {question}},
        {"yes without a database", platform::MessageResult::Yes, false, false, 0, {question, "БД не подключена!"}},
    };
    for (const Case& c : cases) {
        TSignal s(engine());
        // 3000 samples at 512 per second last about 5.86 s, which is past the span the 2560-sample
        // case below treats as all-transient, so a question is expected.
        ASSERT_TRUE(s.BeginSignal(skUsbSensor, "s", 5.0, 20.0, 1.0 / 512, 46000.5, imLive));
        const std::vector<double> x(3000, 0.0);
        s.AppendSamples(x.data(), 3000);
        int saves = 0;
        platform::MessageBoxRecorder boxes(c.reply);
        // The save callback checks that it receives key -1 and counts its calls, so the test can
        // tell whether a save happened.
        const bool goesOn = s.AskSaveIfUnsaved({[&] { return c.database; }, [&](int key) {
                                                     EXPECT_EQ(key, -1);
                                                     ++saves;
                                                     return 12;
                                                 }});
        EXPECT_EQ(goesOn, c.goesOn) << c.what;
        EXPECT_EQ(saves, c.saves) << c.what;
        EXPECT_EQ(boxes.texts(), c.texts) << c.what;
    }
}

TEST(UnsavedMeasurement, NothingIsAskedWhenEverySampleIsInsideTheTransient) {
    TSignal s(engine());
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "s", 5.0, 20.0, 1.0 / 512, 46000.5, imLive));
    // 2560 samples at 512 per second span exactly 5.0 s, the same 5.0 passed to BeginSignal.
    const std::vector<double> x(2560, 0.0);
    s.AppendSamples(x.data(), 2560);
    platform::MessageBoxRecorder boxes(platform::MessageResult::Cancel);
    // Empty callbacks are enough because nothing is asked, and the command is expected to go on.
    EXPECT_TRUE(s.AskSaveIfUnsaved({}));
    EXPECT_TRUE(boxes.texts().empty());
}
