// The signal viewer drawn offscreen: screen length and moving the marker, pages, the
// pixels of paper and traces, beat markers, what is read from the source and when the
// layers are rebuilt, measuring, the ruler, the heart-rate strip, the button panel and
// its Cyrillic texts.
#include "recorder/locl/TConstList.h"
#include "recorder/ui/viewer/HrView.h"
#include "recorder/ui/viewer/SignalGraphPanel.h"
#include "recorder/ui/viewer/SignalTimeControl.h"
#include "recorder/ui/viewer/SignalViewButtonPanel.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"
#include "tests/recorder/viewer/FakeSignal.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kelvor;
using kelvor::test::TFakeSignal;

namespace {

// Builds one QApplication on the first call, since the function-local static pointer is set only
// once, and hands back the same one on every later call. Each test calls it before creating any
// widget. The argc and argv storage is static too, because QApplication keeps a reference to argc,
// and both must outlive the application.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "signal-viewer-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Expected colours of the trace, the paper and the grid, written as RGB without alpha so they
// compare with the masked values from Px.
constexpr QRgb kTraceRgb = 0x000097;
constexpr QRgb kPaperRgb = 0xFFFCEE;
constexpr QRgb kGridRgb = 0xFED292;
// Matches TFakeSignal's default MvValue of 204800, so a sample equal to kOneMv is drawn as exactly
// one millivolt.
constexpr std::int32_t kOneMv = 204800;

// Drops the alpha byte so a pixel compares with a plain RGB constant whatever the image's format
// puts there.
QRgb Px(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// True if any row of column x has the colour; used to show that nothing at all was drawn in a
// column.
bool ColumnHas(const QImage& img, int x, QRgb colour)
{
    for (int y = 0; y < img.height(); ++y)
        if (Px(img, x, y) == colour)
            return true;
    return false;
}

// A viewer 1000 pixels wide on a source of 250 Hz.
struct TViewer {
    // Members are built in declaration order, so this runs App() before src and ed exist and a
    // QApplication is there before the editor widget.
    QApplication& app = App();  // before any widget
    TFakeSignal src;
    TcvSignalEditor ed;
    // The default length of 250 * 60 samples is one minute at the fake's default 250 Hz.
    explicit TViewer(int channels = 12, std::int64_t length = 250 * 60)
    {
        src.Channels = channels;
        src.Length = length;
        // Resizing, showing and turning the event loop lets the layout give the graph its
        // 1000-pixel width before the source is set. The screen length of 2800 samples that the
        // tests expect depends on that width.
        ed.resize(1000, 600);
        ed.show();
        QApplication::processEvents();
        ed.SetEcgProcessor(&src);
    }
    TcvSignalGraphPanel& Graph() { return *ed.GraphPanel(); }
    TSignalViewButtonPanel& Buttons() { return *ed.ButtonPanel(); }
    int Baseline(int row = 0) { return Graph().Baseline(row); }
    // Sends one wheel step of the given vertical angle to the middle of the graph. A negative
    // angle moves the marker forward by half a screen and a positive one moves it back, as
    // WheelMovesHalfAScreenAndStopsAtZero shows.
    void Wheel(int angle)
    {
        const QPointF at(500, 100);
        QWheelEvent e(at, Graph().mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&Graph(), &e);
    }
    void Mouse(QWidget& w, QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        // The held-buttons state names the button for a press or move and is empty on release, as
        // a real mouse reports it.
        QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }
    // One press, a single move and a release, so the widget sees the whole travel in one step.
    void Drag(QWidget& w, Qt::MouseButton button, QPoint from, QPoint to)
    {
        Mouse(w, QEvent::MouseButtonPress, button, from);
        Mouse(w, QEvent::MouseMove, button, to);
        Mouse(w, QEvent::MouseButtonRelease, button, to);
    }
};

// Converts the enum values to int so the list compares directly with what ShownChannels returns.
std::vector<int> Channels(std::initializer_list<Ttc12Channel> list)
{
    std::vector<int> v;
    for (Ttc12Channel c : list)
        v.push_back(int(c));
    return v;
}

}  // namespace

// ---------------------------------------------------------------- screen and marker

TEST(SignalViewer, WithoutSourceRateIsOneAndNothingDividesByZero)
{
    App();
    TcvSignalEditor ed;
    ed.resize(1000, 600);
    ed.show();
    QApplication::processEvents();
    EXPECT_EQ(ed.GetRangeTimeCount(), 0);
    // 1000 px at 0.28 mm/px is 280 mm, 11.2 s at 25 mm/s, which truncates to 11 samples at rate 1.
    EXPECT_EQ(ed.GetLineLengthInTimeCount(), 11);  // rate 1
    EXPECT_EQ(ed.PageCount(), 1);
    ed.StepPage(1);
    ed.ButtonPanel()->ArrowButton(asNextPage)->click();
    EXPECT_EQ(ed.MarkerTimeCount(), 0);
    EXPECT_FALSE(ed.GraphPanel()->Render().isNull());
    EXPECT_FALSE(ed.grab().isNull());  // ruler and strip paint without a source

    // A source that reports no rate is treated like rate 1; a zero-width screen holds nothing.
    TFakeSignal zero;
    // A rate of 0 gives the same 11-sample screen as no source at all, so no division by the rate
    // ever yields infinity.
    zero.Rate = 0;
    zero.Length = 100;
    ed.SetEcgProcessor(&zero);
    EXPECT_EQ(ed.GetLineLengthInTimeCount(), 11);
    // At rate 1, sample 5 is five seconds in; level -2 prints minutes and seconds.
    EXPECT_EQ(ed.TimeStrByTimeCount(5, -2), "00:05");
    EXPECT_FALSE(ed.grab().isNull());
    // A zero-width graph must give a zero-length screen rather than a negative one or a crash.
    ed.GraphPanel()->resize(0, 10);
    EXPECT_EQ(ed.GetLineLengthInTimeCount(), 0);
    // The editor keeps the pointer, so it is dropped before the local fake source is destroyed.
    ed.SetEcgProcessor(nullptr);
}

TEST(SignalViewer, ScreenLengthFollowsSpeedAndWidthAndIsAnnounced)
{
    TViewer v;
    int changed = 0;
    QObject::connect(&v.ed, &TcvSignalEditor::LineLengthInTimeCountChanged, [&] { ++changed; });
    EXPECT_EQ(v.Graph().width(), 1000);
    // 1000 px * 0.28 mm = 280 mm, which is 11.2 s at 25 mm/s, and 11.2 s * 250 Hz = 2800 samples.
    EXPECT_EQ(v.ed.GetLineLengthInTimeCount(), 2800);
    v.ed.ButtonPanel()->SpeedButton(true)->click();  // 50 mm/s
    EXPECT_EQ(v.ed.LineTimeLength(), 500);
    EXPECT_EQ(v.ed.GetLineLengthInTimeCount(), 1400);
    // Exactly one signal for one change of speed, so listeners are not told twice.
    EXPECT_EQ(changed, 1);
    v.ed.resize(800, 600);
    QApplication::processEvents();
    // 800 px * 0.28 = 224 mm; at 50 mm/s that is 4.48 s, and 4.48 s * 250 = 1120. The width change
    // alone emits the signal a second time.
    EXPECT_EQ(v.ed.GetLineLengthInTimeCount(), 1120);
    EXPECT_EQ(changed, 2);
}

TEST(SignalViewer, WheelMovesHalfAScreenAndStopsAtZero)
{
    TViewer v;
    v.ed.SetMarkerTimeCount(100);
    v.Wheel(-120);  // backward: on
    // Half of the 2800-sample screen is 1400, so the marker goes from 100 to 1500.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 1500);
    v.ed.SetMarkerTimeCount(100);
    v.Wheel(120);  // forward: back, clamped
    // 100 - 1400 would be negative, so the marker stops at 0.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 0);
}

TEST(SignalViewer, StepButtonsMoveByAScreenOrASecondAndRepeatWhileHeld)
{
    TViewer v(12, 10000);
    std::vector<std::int64_t> moved;
    QObject::connect(&v.ed, &TcvSignalEditor::MarkerTimeCountChanged, [&](std::int64_t p) { moved.push_back(p); });
    v.Buttons().ArrowButton(asNextSec)->click();
    EXPECT_EQ(v.ed.MarkerTimeCount(), 250);
    v.Buttons().ArrowButton(asNextPage)->click();
    // One second is 250 samples and one screen is 2800, so 250 + 2800 = 3050.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 3050);
    v.Buttons().ArrowButton(asNextPage)->click();
    EXPECT_EQ(v.ed.MarkerTimeCount(), 5850);
    v.Buttons().ArrowButton(asNextPage)->click();
    // 10000 - 2800 = 7200 is the last marker at which a whole screen still fits, so 5850 + 2800 is
    // cut back to 7200.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 7200) << "stops at the last full screen";
    v.Buttons().ArrowButton(asNextPage)->click();
    EXPECT_EQ(v.ed.MarkerTimeCount(), 7200);
    v.Buttons().ArrowButton(asPrevPage)->click();
    EXPECT_EQ(v.ed.MarkerTimeCount(), 4400);
    v.Buttons().ArrowButton(asPrevSec)->click();
    EXPECT_EQ(v.ed.MarkerTimeCount(), 4150);
    // Seven clicks give only six entries: the click that left the marker at 7200 emitted nothing.
    EXPECT_EQ(moved, (std::vector<std::int64_t>{250, 3050, 5850, 7200, 4400, 4150}));
    for (TArrowStyle s : {asPrevPage, asPrevSec, asNextSec, asNextPage}) {
        EXPECT_TRUE(v.Buttons().ArrowButton(s)->autoRepeat());
        EXPECT_EQ(v.Buttons().ArrowButton(s)->autoRepeatInterval(), 50);
    }
    // A source shorter than a screen cannot be paged.
    TFakeSignal shortSrc;
    shortSrc.Length = 1000;
    v.ed.SetEcgProcessor(&shortSrc);
    v.Buttons().ArrowButton(asNextPage)->click();
    // With 1000 samples against a 2800-sample screen there is no full screen to step to, so the
    // marker stays at 0.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 0);
    v.ed.SetEcgProcessor(nullptr);
}

TEST(SignalViewer, MarkerBelowOneIsZeroOutsideLiveModeAndMovesRulerAndStrip)
{
    TViewer v;
    // Outside live mode a negative marker is clamped to 0.
    v.ed.SetMarkerTimeCount(-40);
    EXPECT_EQ(v.ed.MarkerTimeCount(), 0);
    v.ed.SetMarkerTimeCount(2500);
    EXPECT_EQ(v.ed.TimeControl()->Marker(), 2500);
    // At 250 Hz a sample lasts 4 ms, so 2500 samples put the strip at 10000 ms.
    EXPECT_EQ(v.ed.HrView()->PositionMs(), 10000);
    v.ed.SetFTMode(true);
    v.ed.SetMarkerTimeCount(-40);
    EXPECT_EQ(v.ed.MarkerTimeCount(), -40);
    // In live mode the negative marker is kept and the strip follows it: -40 * 4 ms = -160 ms.
    EXPECT_EQ(v.ed.HrView()->PositionMs(), -160);
    v.ed.SetFTMode(false);
    EXPECT_EQ(v.ed.MarkerTimeCount(), 0) << "leaving live mode brings the marker back to the signal";
    EXPECT_EQ(v.ed.TimeControl()->Marker(), 0);
}

TEST(SignalViewer, MiddleButtonAndTimeScaleDragMoveTheSignalWithTheMouse)
{
    TViewer v(12, 100000);
    v.ed.SetMarkerTimeCount(5000);
    v.Drag(v.Graph(), Qt::MiddleButton, {500, 100}, {750, 120});
    // Dragging right by 250 px pulls the signal back by 250 px worth of samples: 2800 * 250 / 1000
    // = 700. The 20 px vertical move has no effect.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 5000 - 2800 * 250 / 1000);
    const int band = v.Graph().height() - 4;
    // A left drag in the band 4 px above the graph's bottom acts on the time scale. Moving 250 px
    // to the left moves the marker forward by 700, back to 5000.
    v.Drag(v.Graph(), Qt::LeftButton, {700, band}, {450, band});
    EXPECT_EQ(v.ed.MarkerTimeCount(), 4300 + 700);
    v.Drag(v.Graph(), Qt::MiddleButton, {100, 100}, {999, 100});
    // 2800 * 899 / 1000 = 2517.2, which rounds to 2517, and 5000 - 2517 = 2483.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 2483) << "5000 - round(2800 * 899 / 1000)";
    v.Drag(v.Graph(), Qt::MiddleButton, {0, 100}, {999, 100});
    EXPECT_EQ(v.ed.MarkerTimeCount(), 0) << "not below 0";
}

// ---------------------------------------------------------------- pages

TEST(SignalViewer, TwelveLeadsInThreeChannelModePageWithWrap)
{
    TViewer v;
    EXPECT_EQ(v.ed.ViewMode(), evmAll);
    EXPECT_EQ(v.ed.ShownChannels().size(), 12u);
    v.ed.SetViewMode(evmThree);
    EXPECT_EQ(v.Buttons().ModeButton()->text(), "3 канала");
    EXPECT_EQ(v.ed.ShownChannels(), Channels({chI, chII, chIII}));
    // Twelve leads at three a page make four pages, so three clicks from page 0 reach the last
    // page, V4 to V6.
    for (int i = 0; i < 3; ++i)
        v.Buttons().PageButton(true)->click();
    EXPECT_EQ(v.ed.ShownChannels(), Channels({chV4, chV5, chV6}));
    v.Buttons().PageButton(true)->click();
    EXPECT_EQ(v.ed.Page(), 0) << "from the last page to the first";
    v.Buttons().PageButton(false)->click();
    EXPECT_EQ(v.ed.Page(), 3) << "from the first page to the last";
    // The live source switched to a cable with fewer leads: back to page 0.
    v.src.Channels = 6;
    // FullUpdateView sees the new channel count and puts the editor back on page 0 of the two
    // pages that six channels make.
    v.ed.FullUpdateView();
    EXPECT_EQ(v.ed.Page(), 0);
    EXPECT_EQ(v.ed.PageCount(), 2);
    EXPECT_EQ(v.ed.ShownChannels(), Channels({chI, chII, chIII}));
    v.src.Channels = 12;
    v.ed.FullUpdateView();
    // A new source starts on page 0 in the mode asked for, as far as its channels allow.
    TFakeSignal two;
    two.Channels = 2;
    two.Length = 1000;
    // The two-channel source is a local that the editor holds by pointer; it is replaced by v.src
    // before the local goes out of scope.
    v.ed.SetEcgProcessor(&two);
    EXPECT_EQ(v.ed.Page(), 0);
    v.ed.SetViewMode(evmAll);
    EXPECT_EQ(v.ed.ViewMode(), evmThree);
    EXPECT_EQ(v.ed.ShownChannels(), Channels({chI, chII}));
    v.ed.SetEcgProcessor(&v.src);
    // The mode asked for is kept, so a source with twelve channels gets the all-channel mode back.
    EXPECT_EQ(v.ed.ViewMode(), evmAll);
}

TEST(SignalViewer, PageMenuOffersTheModesTheChannelsAllow)
{
    TViewer v(1, 1000);
    auto shown = [&] {
        std::vector<bool> s;
        for (TEcgViewMode m : {evmOne, evmThree, evmSix, evmAll})
            s.push_back(v.Buttons().ModeAction(m)->isVisible());
        return s;
    };
    // Each flag is the visibility of the menu action for one, three, six and all channels, in that
    // order.
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false}));
    v.src.Channels = 4;
    v.ed.SetEcgProcessor(&v.src);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false}));
    v.src.Channels = 7;
    v.ed.SetEcgProcessor(&v.src);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(v.Buttons().ModeAction(evmAll)->text(), "12 каналов");
    // With seven channels the six-channel entry names the seventh in brackets, and its page holds
    // all seven.
    EXPECT_EQ(v.Buttons().ModeAction(evmSix)->text(), "6 (7) каналов");
    EXPECT_EQ(v.Buttons().ModeAction(evmOne)->text(), "1 канал");
    v.Buttons().ModeAction(evmSix)->trigger();
    EXPECT_EQ(v.ed.ViewMode(), evmSix);
    EXPECT_EQ(v.ed.ShownChannels().size(), 7u) << "seven channels on one page";
    EXPECT_TRUE(v.Buttons().ModeAction(evmSix)->isChecked());
}

// ---------------------------------------------------------------- pixels

TEST(SignalViewerPixels, PaperHasMillimetreDotsDottedFiveAndSolidTenMillimetreLines)
{
    App();
    TcvSignalGraphPanel panel;
    // A bare panel with no editor and no source still draws its paper grid.
    panel.resize(300, 200);
    const QImage img = panel.Render();
    EXPECT_EQ(Px(img, 1, 1), kPaperRgb);
    // One millimetre is 1/0.28 = 3.57 px and rounds to 4, so the first 1 mm dot sits at (4, 4).
    EXPECT_EQ(Px(img, 4, 4), kGridRgb) << "1 mm = round(3.57) pixels";
    EXPECT_EQ(Px(img, 5, 4), kPaperRgb);
    EXPECT_EQ(Px(img, 7, 7), kGridRgb) << "2 mm = round(7.14)";
    // The 5 mm line at 17.86 px rounds to column 18. It is dotted, with only even rows drawn.
    EXPECT_EQ(Px(img, 18, 2), kGridRgb) << "5 mm line, even pixel";
    EXPECT_EQ(Px(img, 18, 3), kPaperRgb) << "5 mm line, odd pixel";
    EXPECT_EQ(Px(img, 36, 3), kGridRgb) << "10 mm line is solid";
    // The 10 mm line at 35.7 px rounds to 36 and is solid, like the 0 mm line in column 0.
    EXPECT_EQ(Px(img, 0, 3), kGridRgb) << "0 mm line is solid";
    EXPECT_EQ(Px(img, 2, 18), kGridRgb);
    EXPECT_EQ(Px(img, 3, 18), kPaperRgb);
    EXPECT_EQ(Px(img, 3, 36), kGridRgb);
    // Row 7 holds 2 mm dots, but column 18 is a dotted 5 mm line whose odd rows stay paper.
    EXPECT_EQ(Px(img, 18, 7), kPaperRgb) << "no 1 mm dot on a 5 mm line";
}

TEST(SignalViewerPixels, SampleLandsAtTruncatedXAndY)
{
    TViewer v(1, 5000);
    // One sample of one millivolt at position 100 on an otherwise flat channel.
    v.src.Sample = [](int, std::int64_t t) { return t == 100 ? kOneMv : 0; };
    v.ed.UpdateView();
    const int b = v.Baseline();
    // A single channel's baseline is half the graph's height, rounded.
    EXPECT_EQ(b, int(std::lround(v.Graph().height() / 2.0)));
    QImage img = v.Graph().Render();
    // x = trunc(100 * 0.357) = 35; y = b - trunc(35.71) = b - 35.
    EXPECT_EQ(Px(img, 35, b - 35), kTraceRgb);
    EXPECT_NE(Px(img, 35, b - 36), kTraceRgb);
    // Sample 101 falls at x = trunc(36.07) = 36 and is back at the baseline, so column 37 has no
    // trace at the spike's height.
    EXPECT_NE(Px(img, 37, b - 35), kTraceRgb);
    EXPECT_EQ(Px(img, 500, b), kTraceRgb);

    // Flipping mirrors the trace about the baseline: the spike appears 35 px below it and nothing
    // remains above.
    v.ed.SetFlip(true);
    img = v.Graph().Render();
    EXPECT_EQ(Px(img, 35, b + 35), kTraceRgb);
    EXPECT_NE(Px(img, 35, b - 35), kTraceRgb);
    EXPECT_NE(Px(img, 35, b + 36), kTraceRgb);

    // Gain step 2 doubles the height: trunc(71.43).
    v.ed.SetFlip(false);
    // Gain step 2 is 20 mm/mV: 20 / 0.28 = 71.43 px, which truncates to 71.
    v.ed.SetGainStep(2);
    img = v.Graph().Render();
    EXPECT_EQ(Px(img, 35, b - 71), kTraceRgb);
    EXPECT_NE(Px(img, 35, b - 72), kTraceRgb);
}

TEST(SignalViewerPixels, OneSampleSpikeShowsWhenManySamplesShareAColumn)
{
    TViewer v(1, 100000);
    // The rate is read when the source is set, so the source is set again after the change.
    v.src.Rate = 1000;
    v.src.Sample = [](int, std::int64_t t) -> std::int32_t { return t == 1000 ? kOneMv : t == 2000 ? -kOneMv : 0; };
    v.ed.SetEcgProcessor(&v.src);
    // At 6.25 mm/s a pixel is 44.8 ms, about 45 samples at 1000 Hz. The lone positive and negative
    // samples must still reach full height in their columns.
    v.ed.SetSpeedStep(-1);  // 6.25 mm/s: about 45 samples a column
    const QImage img = v.Graph().Render();
    const int b = v.Baseline();
    // x = trunc(1000 * 0.0223) = 22 and trunc(2000 * 0.0223) = 44.
    EXPECT_EQ(Px(img, 22, b - 35), kTraceRgb);
    EXPECT_NE(Px(img, 22, b - 36), kTraceRgb);
    EXPECT_EQ(Px(img, 44, b + 35), kTraceRgb);
    EXPECT_NE(Px(img, 44, b + 36), kTraceRgb);
    EXPECT_EQ(Px(img, 300, b), kTraceRgb);
}

TEST(SignalViewerPixels, OutOfSignalValuesBreakTheLine)
{
    TViewer v(1, 5000);
    v.src.Sample = [](int, std::int64_t t) -> std::int32_t {
        // Samples 200 to 259 hold these two values, and the editor treats them as no signal.
        if (t >= 200 && t < 260)
            return t % 2 ? 0x7FFE : 0x7FFF;
        return kOneMv;
    };
    v.ed.UpdateView();
    const QImage img = v.Graph().Render();
    const int y = v.Baseline() - 35;
    EXPECT_EQ(Px(img, 60, y), kTraceRgb);
    // Sample 199 lands at trunc(199 * 0.357) = 71, the last column drawn at 1 mV before the gap.
    EXPECT_EQ(Px(img, 71, y), kTraceRgb) << "last sample before the gap, trunc(199 p)";
    EXPECT_FALSE(ColumnHas(img, 80, kTraceRgb)) << "nothing drawn across the gap";
    // Sample 261 lands at trunc(93.2) = 93, where the trace resumes after the gap.
    EXPECT_EQ(Px(img, 93, y), kTraceRgb);
}

TEST(SignalViewerPixels, LiveScreenBeforeTheFirstSampleDrawsNothingThere)
{
    TViewer v(1, 5000);
    v.src.Sample = [](int, std::int64_t) { return kOneMv; };
    v.ed.SetFTMode(true);
    // An offset of minus one screen with the marker at 100 starts the screen at -2700, so most of
    // it lies before sample 0.
    v.ed.SetFuncTestStartOffset(-2800);
    v.ed.SetMarkerTimeCount(100);  // the screen starts at -2700
    // Reads are copied before rendering, so only the reads of this render are checked.
    const std::vector<TFakeSignal::TRead> before = v.src.EcgReads;
    const QImage img = v.Graph().Render();
    for (std::size_t i = before.size(); i < v.src.EcgReads.size(); ++i)
        EXPECT_GE(v.src.EcgReads[i].Start, 0) << "never asks for samples before 0";
    const int y = v.Baseline() - 35;
    EXPECT_FALSE(ColumnHas(img, 900, kTraceRgb));
    // Columns sit at absolute sample positions: x of sample 0 is -floor(-2700 p).
    EXPECT_EQ(Px(img, 965, y), kTraceRgb) << "sample 0 at ceil(2700 p)";
    EXPECT_NE(Px(img, 964, y), kTraceRgb);
}

TEST(SignalViewerPixels, ALiveFrameReadsOnlyItsNewSamplesAndDrawsWhatAWholeScreenWould)
{
    TViewer v(1, 20000);
    // A varying pattern ensures any column drawn wrongly would change the image.
    v.src.Sample = [](int, std::int64_t t) { return std::int32_t((t * 37) % 900 - 450); };
    v.ed.SetFTMode(true);
    v.ed.SetFuncTestStartOffset(-v.ed.GetLineLengthInTimeCount());
    v.ed.SetMarkerTimeCount(10000);
    v.Graph().Render();
    // The reads are cleared after the first full render, so only the next frame's reads are
    // counted.
    v.src.EcgReads.clear();
    v.ed.SetMarkerTimeCount(10050);  // one frame later
    const QImage live = v.Graph().Render();
    ASSERT_EQ(v.src.EcgReads.size(), 1u);
    // A move of 50 samples must read about 50 new samples plus the few of the last column still
    // being filled, not the whole screen.
    EXPECT_LE(v.src.EcgReads[0].Length, 50 + 4) << "the new samples and the column still filling";

    v.ed.UpdateView();  // the samples may have changed: everything is read again
    const QImage whole = v.Graph().Render();
    EXPECT_EQ(v.src.EcgReads.back().Length, v.ed.GetLineLengthInTimeCount());
    // The frame built piece by piece must match, pixel for pixel, one drawn from a full read.
    EXPECT_EQ(live, whole);
}

TEST(SignalViewerPixels, BeatMarkersWithIntervalsBetweenThem)
{
    TViewer v(1, 5000);
    // The third beat has heart rate 0 and must get no marker.
    v.src.Beats = {{1000, 70}, {1800, 72}, {2000, 0}};
    v.ed.UpdateView();
    const QRgb green = 0x008000;
    QImage img = v.Graph().Render();
    // Markers are off by default, so the same spot stays free of green until they are switched on.
    EXPECT_NE(Px(img, 88, 11), green) << "markers are off";
    v.ed.SetShowBeatMarkers(true);
    img = v.Graph().Render();
    // Beat at 1000 ms = sample 250, x = trunc(89.3) = 89; square 4 x 4 from y = 10.
    EXPECT_EQ(Px(img, 87, 10), green);
    EXPECT_EQ(Px(img, 90, 13), green);
    EXPECT_NE(Px(img, 91, 11), green);
    EXPECT_NE(Px(img, 88, 14), green);
    EXPECT_EQ(Px(img, 159, 11), green) << "1800 ms: x = 160";
    // The beat at 2000 ms, sample 500, would sit near x 178 but has no heart rate.
    EXPECT_NE(Px(img, 177, 11), green) << "a beat without heart rate has no marker";
    // "800" between them.
    bool text = false;
    // Some dark pixel between the two markers shows that the interval text is drawn.
    for (int x = 100; x < 150; ++x)
        for (int y = 4; y < 20; ++y)
            text = text || qGray(img.pixel(x, y)) < 80;
    EXPECT_TRUE(text);
}

// ---------------------------------------------------------------- reads and layers

TEST(SignalViewer, PagingADayLongRecordReadsOnlyTheScreenAndRebuildsOnlyTheSignalLayer)
{
    TViewer v(12, std::int64_t(24) * 3600 * 1000);
    v.src.Rate = 1000;
    // Beats sit on both sides of the first hour's edge and at the last millisecond of the day.
    v.src.Beats = {{500, 60}, {3599999, 61}, {3600000, 62}, {86399999, 63}};
    // The constructor already set the source. Clearing the log and setting it again, now at 1000
    // Hz, counts only the reads of this new load.
    v.src.BeatReads.clear();
    v.ed.SetEcgProcessor(&v.src);
    const std::int64_t screen = v.ed.GetLineLengthInTimeCount();
    EXPECT_EQ(screen, 11200);
    // The strip reads an hour at once and the rest while the event loop turns.
    EXPECT_EQ(v.src.BeatReads.size(), 1u);
    // After the first hour the rest of the beats are still pending; they are read in later
    // event-loop turns.
    EXPECT_TRUE(v.ed.HrView()->Loading());
    // Gives up after 200 turns so a load that never finishes fails the assert below instead of
    // hanging.
    for (int i = 0; i < 200 && v.ed.HrView()->Loading(); ++i)
        QApplication::processEvents();
    ASSERT_FALSE(v.ed.HrView()->Loading());
    // 24 one-hour chunks plus one more for the final millisecond, because GetBeatChannelBuf
    // includes both ends of its range.
    ASSERT_EQ(v.src.BeatReads.size(), 25u) << "24 hours and the closing millisecond";
    // Since both ends are inclusive, each chunk starts one past the previous end. That keeps the
    // beats on an edge, such as 3600000, from being read twice or lost.
    for (std::size_t i = 1; i < v.src.BeatReads.size(); ++i)
        EXPECT_EQ(v.src.BeatReads[i].Start, v.src.BeatReads[i - 1].Start + v.src.BeatReads[i - 1].Length + 1)
            << "chunks neither overlap nor leave a gap";
    EXPECT_EQ(v.ed.HrView()->Beats(), v.src.Beats) << "each beat once, the one on a chunk's edge too";
    v.src.BeatReads.clear();
    v.ed.GraphPanel()->Render();
    // Build counts are taken after a first render, so later counts measure only the move to the
    // twelfth hour.
    const int paper = v.Graph().PaperLayerBuilds(), signal = v.Graph().SignalLayerBuilds();

    v.src.EcgReads.clear();
    v.ed.SetMarkerTimeCount(43200000);
    v.Graph().Render();
    v.Graph().Render();
    v.ed.grab();
    // Two renders and a grab after one marker move make a single read per channel: one for each of
    // the 12 channels, each covering the screen from the marker.
    ASSERT_EQ(v.src.EcgReads.size(), 12u);
    for (const auto& r : v.src.EcgReads) {
        EXPECT_EQ(r.Start, 43200000);
        EXPECT_EQ(r.Length, screen);
    }
    EXPECT_EQ(v.Graph().PaperLayerBuilds(), paper);
    // Moving the marker rebuilds only the signal layer, and only once; the paper layer is reused.
    EXPECT_EQ(v.Graph().SignalLayerBuilds(), signal + 1);
    EXPECT_TRUE(v.src.BeatReads.empty()) << "painting reads no beats";
    // UpdateView starts the beat load again from its first chunk.
    v.ed.UpdateView();
    EXPECT_EQ(v.src.BeatReads.size(), 1u) << "reading again starts over";
}

// ---------------------------------------------------------------- measuring

TEST(SignalViewer, MeasureButtonsFormAGroupOfAtMostOneDown)
{
    TViewer v;
    QToolButton* amp = v.Buttons().AmpButton();
    QToolButton* time = v.Buttons().TimeButton();
    // Mode 3 is amplitude measuring and mode 2 is time measuring.
    amp->click();
    EXPECT_EQ(v.ed.MeasureMode(), 3);
    time->click();
    EXPECT_FALSE(amp->isChecked());
    EXPECT_EQ(v.ed.MeasureMode(), 2);
    // Clicking the button that is down lifts it and leaves no measure mode.
    time->click();
    EXPECT_FALSE(amp->isChecked());
    EXPECT_FALSE(time->isChecked());
    EXPECT_EQ(v.ed.MeasureMode(), 0);
    // Setting the mode from code also updates the buttons.
    v.ed.SetMeasureMode(3);
    EXPECT_TRUE(amp->isChecked());
    EXPECT_FALSE(time->isChecked());
}

TEST(SignalViewer, MeasuringObjectsShowTimeAndAmplitudeFromTheScales)
{
    TViewer v;
    // With no measure mode a drag creates no object.
    v.ed.SetMeasureMode(0);
    v.Drag(v.Graph(), Qt::LeftButton, {100, 100}, {200, 100});
    EXPECT_TRUE(v.Graph().Measures().empty()) << "no measure mode, no object";

    v.ed.SetMeasureMode(2);
    v.Drag(v.Graph(), Qt::LeftButton, {100, 100}, {200, 130});
    ASSERT_EQ(v.Graph().Measures().size(), 1u);
    // Only the horizontal 100 px counts: 100 * 11.2 ms = 1120.
    EXPECT_EQ(v.Graph().MeasureText(v.Graph().Measures()[0]), "1120") << "100 px * 11.2 ms";
    // The text is worked out again from the current speed: 100 px * 5.6 ms = 560.
    v.ed.SetSpeedStep(2);
    EXPECT_EQ(v.Graph().MeasureText(v.Graph().Measures()[0]), "560");

    v.ed.SetMeasureMode(3);
    v.Drag(v.Graph(), Qt::LeftButton, {300, 100}, {320, 150});
    ASSERT_EQ(v.Graph().Measures().size(), 2u);
    // Only the vertical 50 px counts: 50 * 28 uV = 1400 uV, shown as 1.40.
    EXPECT_EQ(v.Graph().MeasureText(v.Graph().Measures()[1]), "1.40") << "50 px * 28 uV";
    v.Buttons().DeleteButton()->click();
    EXPECT_TRUE(v.Graph().Measures().empty());
    v.Drag(v.Graph(), Qt::LeftButton, {300, 100}, {320, 150});
    // UpdateView removes any measure that is on screen.
    v.ed.UpdateView();
    EXPECT_TRUE(v.Graph().Measures().empty());
}

// ---------------------------------------------------------------- ruler and strip

TEST(SignalViewer, RulerShowsTheMarkersTimeAndMovesItOnPressAndDrag)
{
    TViewer v(12, 250 * 600);  // 10 min
    v.ed.SetStartTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    TcvSignalTimeControl& r = *v.ed.TimeControl();
    // The ruler's fixed height in pixels.
    EXPECT_EQ(r.height(), 19);
    v.ed.SetMarkerTimeCount(250 * 75);
    // 250 * 75 samples is 75 s after 10:00:00.
    EXPECT_EQ(r.TimeFieldText(), "10:01:15");
    // Overview 900 pixels: x = 100 + 3 + round(s / 15000 * 88.8).
    EXPECT_EQ(r.XOfPosition(250 * 300), 100 + 3 + 444);
    // x 547 is the five-minute point, so the marker lands on 250 * 300 = 75000.
    v.Mouse(r, QEvent::MouseButtonPress, Qt::LeftButton, {547, 5});
    EXPECT_EQ(v.ed.MarkerTimeCount(), 75000);
    v.Mouse(r, QEvent::MouseMove, Qt::LeftButton, {999, 5});
    // A drag stops one sample short of the signal's length, while a press, below, may reach the
    // length itself.
    EXPECT_EQ(v.ed.MarkerTimeCount(), 250 * 600 - 1) << "dragging stops before the end";
    v.Mouse(r, QEvent::MouseButtonRelease, Qt::LeftButton, {999, 5});
    v.Mouse(r, QEvent::MouseButtonPress, Qt::LeftButton, {999, 5});
    EXPECT_EQ(v.ed.MarkerTimeCount(), 250 * 600) << "a press may reach the end";
    v.Mouse(r, QEvent::MouseButtonRelease, Qt::LeftButton, {999, 5});
    // After release, a move without a press does not change the marker.
    v.Mouse(r, QEvent::MouseMove, Qt::LeftButton, {300, 5});
    EXPECT_EQ(v.ed.MarkerTimeCount(), 250 * 600) << "released: moving does nothing";

    // Ticks on wall-clock multiples of the period; the marker inverts with yellow.
    const auto ticks = r.TickPositions();
    // Ticks fall on wall-clock multiples of the period; with a start on a whole hour, the first
    // one is at sample 0.
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().first, 0);
    const int period = r.Ticks().PeriodSec;
    EXPECT_GT(period, 1);
    EXPECT_EQ(ticks[1].first, std::int64_t(period) * 250);
    v.ed.SetMarkerTimeCount(250 * 300);
    // The marker column is drawn by XOR with yellow: white 0xFFFFFF becomes 0x0000FF, so no white
    // pixel survives and blue ones appear.
    const QImage img = r.grab().toImage();
    const int mx = r.XOfPosition(250 * 300);
    int blue = 0;
    for (int y = 0; y < img.height(); ++y) {
        EXPECT_NE(Px(img, mx, y), 0xFFFFFFu);
        blue += Px(img, mx, y) == 0x0000FFu;
    }
    EXPECT_GT(blue, 0) << "white under the marker turns blue";
}

TEST(SignalViewer, HeartRateStripScalesToItsBeatsAndPositionsTheMarker)
{
    TViewer v(12, 250 * 120);  // 2 min
    // The beat at 3200 ms has heart rate 0.
    v.src.Beats = {{500, 60}, {1400, 80}, {2300, 70}, {3200, 0}, {4000, 75}};
    v.ed.SetEcgProcessor(&v.src);
    THrView& hr = *v.ed.HrView();
    // The strip takes a quarter of the editor's 600 px height.
    EXPECT_EQ(hr.height(), 600 / 4);
    EXPECT_EQ(hr.SpanMs(), 120000);
    // Rates between 60 and 80 give an axis top of 100, as in the model's axis rule.
    EXPECT_EQ(hr.AxisMax(), 100);
    // At marker 0 the caption shows the rate of the next beat, at 500 ms.
    EXPECT_EQ(hr.Caption(), "ЧСС 60");
    // At 3000 ms the next beat, at 3200 ms, has no heart rate, so the caption shows no number.
    v.ed.SetMarkerTimeCount(250 * 3);  // 3000 ms: the next beat has no heart rate
    EXPECT_EQ(hr.Caption(), "ЧСС");
    v.ed.SetMarkerTimeCount(250 * 4);
    EXPECT_EQ(hr.Caption(), "ЧСС 75");
    // A click halfway along the plot: 60000 ms, sample 15000.
    const QRect plot = hr.PlotRect();
    // Half the 120000 ms span is 60000 ms, which is sample 15000 at 250 Hz.
    v.Mouse(hr, QEvent::MouseButtonPress, Qt::LeftButton, {plot.left() + plot.width() / 2, plot.center().y()});
    v.Mouse(hr, QEvent::MouseButtonRelease, Qt::LeftButton, {plot.left() + plot.width() / 2, plot.center().y()});
    // The tolerance is one pixel's worth of samples plus one, for rounding the click to a pixel.
    EXPECT_NEAR(double(v.ed.MarkerTimeCount()), 15000, 250 * 120000.0 / plot.width() / 1000 + 1);
    // The strip follows the marker in milliseconds, 4 ms per sample at 250 Hz.
    EXPECT_NEAR(double(hr.PositionMs()), double(v.ed.MarkerTimeCount() * 4), 2);
    // The bar hides and shows the strip.
    EXPECT_EQ(v.ed.HrToggleBar()->height(), 12);
    static_cast<QToolButton*>(v.ed.HrToggleBar())->click();
    EXPECT_FALSE(v.ed.ShowHrView());
    EXPECT_TRUE(hr.isHidden());
    static_cast<QToolButton*>(v.ed.HrToggleBar())->click();
    EXPECT_FALSE(hr.isHidden());
}

// A heart-rate strip drawn from a source, and whether its line crosses a moment of it.
struct TDrawnStrip {
    // The strip is built with the text table, then given the source, and its plot rect and image
    // are taken once.
    TDrawnStrip(TFakeSignal& src, int width) : hr(&texts)
    {
        hr.resize(width, 200);
        hr.SetSource(&src);
        plot = hr.PlotRect();
        img = hr.grab().toImage();
    }
    // Turns seconds into a column as a fraction of the strip's span, then looks for trace colour
    // anywhere in the plot's height at that column.
    bool LineAt(double seconds) const
    {
        const int x = plot.left() + int(std::lround(seconds * 1000.0 * plot.width() / double(hr.SpanMs())));
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            if (Px(img, x, y) == kTraceRgb)
                return true;
        return false;
    }
    // Members are built in declaration order, so app comes first, and texts exists before hr takes
    // its address.
    QApplication& app = App();  // before any widget
    const TConstList texts;
    THrView hr;
    QRect plot;
    QImage img;
};

TEST(SignalViewer, HeartRateLineBreaksAtBinsWithoutBeats)
{
    TFakeSignal src;
    src.Length = 250 * 600;  // 10 min
    // Beats for the first two minutes and from five to seven minutes, with rates from 60 to 79;
    // nothing in between or afterwards.
    for (std::int32_t ms = 0; ms < 420000; ms += 1000)
        if (ms < 120000 || ms >= 300000)
            src.Beats.push_back({ms, 60 + (ms / 1000) % 20});
    const TDrawnStrip strip(src, 600);
    // A 600000 ms span over about 600 px gives 1000 * round(2 * 600000 / 600 / 1000) = 2000 ms.
    ASSERT_EQ(strip.hr.BinMs(), 2000);
    EXPECT_TRUE(strip.LineAt(60));
    EXPECT_TRUE(strip.LineAt(360));
    // At 210 s no bin holds a beat, so the line breaks there rather than dropping to 0.
    EXPECT_FALSE(strip.LineAt(210)) << "no line across the empty bins, none down to 0";
    EXPECT_FALSE(strip.LineAt(500)) << "nothing after the last beat";
}

// Narrow bins lie empty between consecutive beats: the line must still run from beat to
// beat, and break only at a real pause.
TEST(SignalViewer, HeartRateLineOfAShortRecordRunsFromBeatToBeat)
{
    TFakeSignal src;
    // A 60000 ms span over 1000 px gives round(0.12) = 0, which becomes 1 ms bins.
    src.Length = 250 * 60;  // one minute: bins of 1 ms
    for (std::int32_t ms = 500; ms < 30000; ms += 1300)
        src.Beats.push_back({ms, 46});
    // The last beat before the pause is at 29100 ms, and the next one at 36000 ms.
    for (std::int32_t ms = 36000; ms < 60000; ms += 1300)  // after a pause of over 6 s
        src.Beats.push_back({ms, 46});
    const TDrawnStrip strip(src, 1000);
    // With 1 ms bins, almost every bin between two beats is empty, yet the line must still join
    // the beats.
    ASSERT_EQ(strip.hr.BinMs(), 1);
    EXPECT_TRUE(strip.LineAt(10.5)) << "between two beats 1.3 s apart";
    EXPECT_TRUE(strip.LineAt(45.0));
    // 33 s lies inside the 6.9 s pause, where the line must break.
    EXPECT_FALSE(strip.LineAt(33.0)) << "no line across the pause";
}

// ---------------------------------------------------------------- button panel

TEST(SignalViewer, ButtonPanelLabelsStepsAndOptionalControls)
{
    TViewer v;
    TSignalViewButtonPanel& b = v.Buttons();
    // The panel's fixed height in pixels.
    EXPECT_EQ(b.height(), 21);
    EXPECT_EQ(b.GainLabel()->text(), "10 мм/мВ");
    EXPECT_EQ(b.SpeedLabel()->text(), "25 мм/с");
    EXPECT_EQ(b.SpeedLabel()->toolTip(), "Скорость развертки");
    EXPECT_EQ(b.GainLabel()->toolTip(), "Масштаб ЭКГ");
    EXPECT_EQ(b.ModeButton()->toolTip(), "Выбор каналов");
    // One step up from gain step 1 is step 2: 20 mm/mV.
    b.GainButton(true)->click();
    EXPECT_EQ(b.GainLabel()->text(), "20 мм/мВ");
    EXPECT_EQ(v.ed.GainStep(), 2);
    // Two steps down from speed step 1 is step -1, 6.25 mm/s; this is the lowest step, so the
    // button is disabled and a line lasts 4000 ms.
    b.SpeedButton(false)->click();
    b.SpeedButton(false)->click();
    EXPECT_EQ(b.SpeedLabel()->text(), "6.25 мм/с");
    EXPECT_FALSE(b.SpeedButton(false)->isEnabled());
    EXPECT_EQ(v.ed.LineTimeLength(), 4000);

    EXPECT_TRUE(b.FilterLabel()->isHidden());
    EXPECT_TRUE(b.ElCntrlButton()->isHidden());
    // Filter support shows the filter buttons and the ElCntrl button, which are hidden until then.
    v.ed.SetFilterSupport(true);
    EXPECT_FALSE(b.FilterButton(2)->isHidden());
    EXPECT_EQ(b.FilterButton(2)->text(), "Сетевой 50Гц");
    EXPECT_FALSE(b.ElCntrlButton()->isHidden());
    // Several turns let the panel's layout and then the viewer's layout settle before widths are
    // checked.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();  // the panel's layout, then the viewer's
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(b.FilterButton(i)->width(), b.FilterButton(i)->sizeHint().width()) << "caption not cut";

    // Counts flip requests that the editor sends out.
    int flipReq = 0;
    QObject::connect(&v.ed, &TcvSignalEditor::FlipChangeRequest, [&] { ++flipReq; });
    EXPECT_TRUE(b.FlipButton()->isHidden());
    v.ed.SetFlipVisible(true);
    EXPECT_FALSE(b.FlipButton()->isHidden());
    EXPECT_EQ(b.FlipButton()->toolTip(), "Полярность");
    // The click flips the editor itself and also sends exactly one request.
    b.FlipButton()->click();
    EXPECT_TRUE(v.ed.Flip());
    EXPECT_EQ(flipReq, 1);
    EXPECT_EQ(b.ArrowButton(asPrevPage)->toolTip(), "на экран назад");
    EXPECT_EQ(b.ArrowButton(asNextSec)->toolTip(), "на 1 сек. вперед");
}

TEST(SignalViewer, GainLabelsInLiveModeRequestAChannelGain)
{
    TViewer v;
    std::vector<std::pair<int, double>> req;
    QObject::connect(&v.ed, &TcvSignalEditor::SetAmpRequest, [&](int ch, double g) { req.emplace_back(ch, g); });
    // In the all-channel mode, row 1 is chII. Four pixels above its baseline is its gain label at
    // the left edge.
    const int labelY = v.Baseline(1) - 4;  // chII's label
    v.Mouse(v.Graph(), QEvent::MouseButtonPress, Qt::LeftButton, {8, labelY});
    // Outside live mode a press on the label sends no request.
    EXPECT_EQ(req.size(), 0u) << "outside live mode the labels are plain";
    v.ed.SetFTMode(true);
    v.Mouse(v.Graph(), QEvent::MouseButtonPress, Qt::LeftButton, {8, labelY});
    ASSERT_EQ(req.size(), 1u);
    // In live mode a press on the label requests a gain of 2.0 for that channel, and the editor
    // records it as the channel's gain.
    EXPECT_EQ(req[0], std::make_pair(int(chII), 2.0));
    EXPECT_EQ(v.ed.ChannelGain(chII), 2.0);
}

TEST(SignalViewer, CyrillicTextsHaveTheirGlyphs)
{
    TViewer v;
    const TConstList texts;
    // The buttons, the strip and the ruler use separate fonts, so each text is checked against all
    // three.
    const QFont fonts[] = {v.Buttons().font(), v.ed.HrView()->LabelFont(), v.ed.TimeControl()->LabelFont()};
    // Ids of texts in the constant list; each must be non-empty and every one of its characters
    // must have a glyph.
    for (int n : {12, 13, 14, 15, 16, 32, 56, 57, 58, 59, 61, 63, 68, 69, 70, 76, 77, 391, 2140, 2141, 2148, 2149,
                  3081, 3082, 3083, 3084}) {
        const QString t = texts.GetItems(n);
        ASSERT_FALSE(t.isEmpty()) << n;
        for (const QFont& f : fonts)
            for (QChar c : t)
                EXPECT_TRUE(QFontMetrics(f).inFont(c)) << n << " " << QString(c).toStdString();
    }
    // Glyphs of the buttons' symbols as well.
    for (QToolButton* b : {v.Buttons().ArrowButton(asPrevPage), v.Buttons().ArrowButton(asNextSec),
                           v.Buttons().AmpButton(), v.Buttons().TimeButton(), v.Buttons().DeleteButton(),
                           v.Buttons().PageButton(true)})
        for (QChar c : b->text())
            EXPECT_TRUE(QFontMetrics(b->font()).inFont(c)) << b->text().toStdString();
}
