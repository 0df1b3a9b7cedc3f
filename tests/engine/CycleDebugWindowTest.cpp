// The cardiocycle debug window: its list, the cycles as the comparison sees them,
// the charts, its settings and placement, and the export that opens it.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <numeric>

#include "SyntheticEcg.h"
#include "engine/core/TAlgDoer.h"
#include "engine/dialogs/CycleDebugModel.h"
#include "engine/dialogs/DebugPlot.h"
#include "engine/dialogs/TDebugForm.h"
#include "engine/dialogs/WindowPlacement.h"
#include "engine/exports/Strovel.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"

using namespace strovel;
using namespace strovel::dialogs;

namespace {

using windowtest::ensureApp;
using windowtest::whenModal;

// Every hand-made cycle is 100 samples long, with its R point at sample 40 of the cycle.
constexpr int kCycleLength = 100;
constexpr int kR = 40;

// Seven cycles of 100 samples, R at 40: a peak on a level that differs per cycle;
// the third cycle has an extra bump. Statuses: reference, accepted, discarded,
// unclassified, accepted, accepted, and the newest (incomplete) one.
TCycleDebugInput handMadeStream(bool withReference = true) {
    TCycleDebugInput in;
    TStreamData& d = in.data;
    const int cycles = 7;
    // 7 × 100 + 50 = 750 samples, the last 50 after the final cycle; Cycles has room for 10, but
    // CyclesCount limits use to 7.
    d.Processed = TDynArrDbl(cycles * kCycleLength + 50);
    d.Cycles = TDynArrCycle(10);
    d.CyclesCount = cycles;
    const std::uint8_t status[] = {csReference, csAccepted, csDiscarded, csUnclassified, csAccepted, csAccepted,
                                   csUnclassified};
    const double korr[] = {1.0, 0.95123, 0.41237, 0.0, 0.9, 0.88, 0.0};
    for (int c = 0; c < cycles; ++c) {
        TCycle& cyc = d.Cycles[c];
        cyc.Start = c * kCycleLength;
        cyc.Points[cpR] = kR;
        // Without a reference every cycle is unclassified with correlation 0, and the template
        // below is 1000 zeros, longer than any cycle.
        cyc.CycleStatus = withReference ? status[c] : std::uint8_t{csUnclassified};
        cyc.Classified = cyc.CycleStatus != csUnclassified;
        cyc.Korrelation = withReference ? korr[c] : 0.0;
        for (int j = 0; j < kCycleLength; ++j) {
            // A level of 0.1 per cycle plus a triangle of height 1 peaking at R and falling to
            // zero 10 samples away; cycle 3 gives 1.3 at sample 40 and 0.8 at sample 35.
            double v = 0.1 * c + std::max(0.0, 1.0 - std::abs(j - kR) / 10.0);
            // Adds 0.5 to samples 61 to 79 of cycle 2 only, the bump that sets it apart from the
            // template.
            if (c == 2 && j > 60 && j < 80) v += 0.5;
            d.Processed[cyc.Start + j] = v;
        }
    }
    d.SamplesCount = static_cast<int>(d.Processed.size());
    in.processedUpTo = 650;  // the newest cycle starts at 600, inside
    // The template is cycle 0's own 100 samples, so that cycle matches it exactly.
    if (withReference) in.reference.assign(d.Processed.data(), d.Processed.data() + kCycleLength);
    else in.reference.assign(1000, 0.0);
    // axisA is the top of the y range and axisB its bottom, as the range test shows.
    in.axisA = 2.0;
    in.axisB = -0.5;
    return in;
}

// Counts pixels whose RGB equals the colour's, ignoring alpha.
int countColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

}  // namespace

TEST(CycleDebugModel, ListsCompleteCyclesWithCorrelationAndStatus) {
    TCycleDebugModel m;
    m.load(handMadeStream());
    // Six lines: the seventh cycle is the newest one and is left out.
    ASSERT_EQ(m.lineCount(), 6);
    EXPECT_EQ(m.referenceLine(), 0);
    struct Case {
        int k;
        const char* ru;
        const char* en;
        std::uint32_t colour;
    };
    // The number is right-aligned in four characters. A classified cycle adds its correlation
    // rounded to four places (0.41237 to 0.4124) and a word for reference or discarded, while the
    // unclassified cycle shows the number alone. Reference is red, discarded silver, the rest
    // black.
    const Case cases[] = {
        {0, "   1    1 опорный", "   1    1 reference", 0xFF0000},
        {1, "   2    0.9512", "   2    0.9512", 0x000000},
        {2, "   3    0.4124 отброшен", "   3    0.4124 discarded", 0xC0C0C0},
        {3, "   4", "   4", 0x000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.lineText(c.k, false), c.ru);
        EXPECT_EQ(m.lineText(c.k, true), c.en);
        EXPECT_EQ(m.lineColour(c.k), c.colour) << c.k;
    }
    // The third argument sets the decimal separator.
    EXPECT_EQ(m.lineText(1, false, ','), "   2    0,9512");

    // Only cycles before the newest one starting inside the processed signal.
    auto in = handMadeStream();
    struct Listed {
        int processedUpTo;
        int lines;
    };
    // Lines are the cycles that start before processedUpTo, less the newest of them: at 600 cycles
    // 0 to 5 qualify and 5 are listed, at 601 cycle 6 joins and 6 are listed, and at 100 only
    // cycle 0 qualifies, so none is listed.
    for (const auto& l : std::initializer_list<Listed>{{650, 6}, {601, 6}, {600, 5}, {101, 1}, {100, 0}, {0, 0}})
        EXPECT_EQ(TCycleDebugModel::listedCycleCount(in.data, l.processedUpTo), l.lines) << l.processedUpTo;
    // With no cycles the count is 0, whatever the processed length.
    in.data.CyclesCount = 0;
    EXPECT_EQ(TCycleDebugModel::listedCycleCount(in.data, 650), 0);
}

TEST(CycleDebugModel, RangesFollowTheCallerAndTheTemplate) {
    TCycleDebugModel m;
    auto in = handMadeStream();
    m.load(in);
    // y follows the caller's axisB and axisA. x spans the template length with 5 samples of margin
    // on each side, and the scatter's x range is the y range widened by 0.001 on each side.
    EXPECT_DOUBLE_EQ(m.yAxis().min, -0.5);
    EXPECT_DOUBLE_EQ(m.yAxis().max, 2.0);
    EXPECT_DOUBLE_EQ(m.xAxis().min, -5.0);
    EXPECT_DOUBLE_EQ(m.xAxis().max, kCycleLength + 5.0);
    EXPECT_DOUBLE_EQ(m.scatterXAxis().min, -0.501);
    EXPECT_DOUBLE_EQ(m.scatterXAxis().max, 2.001);
    // With top equal to bottom, the model still has to produce a non-empty range.
    in.axisA = in.axisB = 1.0;
    m.load(in);
    EXPECT_LT(m.yAxis().min, m.yAxis().max) << "an empty range still gets a scale";
}

TEST(CycleDebugModel, PreparesCyclesOntoTheTemplateAndPairsThemForTheScatter) {
    TCycleDebugModel m;
    const auto in = handMadeStream();
    m.load(in);
    // Same length and R as the template: the prepared cycle is the cycle itself.
    const auto c2 = m.prepared(2, false);
    ASSERT_EQ(c2.size(), static_cast<std::size_t>(kCycleLength));
    for (int j = 0; j < kCycleLength; ++j) EXPECT_DOUBLE_EQ(c2[j], in.data.Processed[2 * kCycleLength + j]);
    // Level compensation removes the mean of the middle 60 %.
    const auto iso = m.prepared(4, true);
    ASSERT_EQ(iso.size(), c2.size());
    // Samples 20 to 79 are the middle 60 of the 100, so their sum is zero after compensation; a
    // constant shift keeps sample differences, so iso[0] - iso[40] equals the raw difference.
    EXPECT_NEAR(std::accumulate(iso.begin() + 20, iso.begin() + 80, 0.0), 0.0, 1e-9);
    EXPECT_NEAR(iso[0] - iso[kR], in.data.Processed[400] - in.data.Processed[400 + kR], 1e-12);

    // The scatter pairs template sample j (x) with prepared cycle sample j (y), one point per
    // sample; a line of -1 gives no points.
    const TScatter s = m.scatter(2, false);
    EXPECT_FALSE(s.lengthMismatch);
    ASSERT_EQ(s.points.size(), static_cast<std::size_t>(kCycleLength));
    EXPECT_DOUBLE_EQ(s.points[kR].first, in.reference[kR]);
    EXPECT_DOUBLE_EQ(s.points[kR].second, c2[kR]);
    EXPECT_TRUE(m.scatter(-1, false).points.empty()) << "no selected line";

    auto broken = handMadeStream();
    // A 99-sample template no longer matches the 100-sample cycles, which the scatter flags as
    // lengthMismatch.
    broken.reference.resize(kCycleLength - 1);
    m.load(broken);
    EXPECT_TRUE(m.scatter(1, false).lengthMismatch);

    // Without a reference there is no reference line, no correlation text and no prepared cycle,
    // and the 1000-sample zero template is not reported as a mismatch.
    m.load(handMadeStream(false));
    EXPECT_EQ(m.referenceLine(), -1);
    EXPECT_EQ(m.lineText(0, false), "   1");
    EXPECT_TRUE(m.prepared(1, false).empty()) << "nothing to compare with";
    EXPECT_FALSE(m.scatter(1, false).lengthMismatch);
}

// The window must show each cycle exactly as classification compared it: the
// correlation of the prepared cycle with the template is the stored one.
TEST(CycleDebugModel, PreparedCyclesReproduceTheClassification) {
    std::vector<double> mv;
    {
        // Two synthetic signals differing only in their last argument; from sample 14 × 512 = 7168
        // on, the second one's samples replace the first's.
        const auto a = testecg::makeEcg(512, 24, {0.85}, 1.0, 1.0);
        const auto b = testecg::makeEcg(512, 24, {0.85}, 1.0, 2.5);
        mv = a.mv;
        for (std::size_t i = 14 * 512; i < mv.size(); ++i) mv[i] = b.mv[i];
    }
    for (bool removeIso : {false, true}) {
        TEngineSettings s;
        s.selection.learnCycleNum = 6;
        s.selection.korrThr = 0.995;
        s.selection.removeIso = removeIso;
        TEngine e(s);
        TStreamData data;
        TRitmStruc ritm;
        e.doer.reset(data, 0.0, mv.size() / 512.0, 1.0 / 512, 1.0, {});
        // Data goes in 64 samples at a time, the last chunk taking whatever is left.
        for (std::size_t at = 0; at < mv.size(); at += 64)
            e.doer.addData(mv.data() + at, static_cast<int>(std::min<std::size_t>(64, mv.size() - at)), data);
        e.doer.endDataIntake(data, ritm);
        ASSERT_TRUE(e.marker.referenceFound());

        TCycleDebugModel m;
        // Line k of the list is data.Cycles[k]; only classified cycles are compared, and their
        // correlation must match the stored Korrelation to 1e-12 in both compensation modes.
        m.load({e.doer.data(), e.doer.processedUpTo(), e.marker.referenceSamples(), -1.0, 2.0});
        ASSERT_GT(m.lineCount(), 10);
        ASSERT_GE(m.referenceLine(), 0);
        int compared = 0, discarded = 0;
        for (int k = 0; k < m.lineCount(); ++k) {
            const TCycle& c = data.Cycles[k];
            if (!c.Classified) continue;
            EXPECT_NEAR(correlation(m.prepared(k, removeIso), m.reference()), c.Korrelation, 1e-12) << k;
            ++compared;
            discarded += c.CycleStatus == csDiscarded;
        }
        EXPECT_GT(compared, 10);
        EXPECT_GT(discarded, 0) << "the changed beats should be discarded";
    }
}

TEST(PlotMapping, EndsOfTheRangesLandOnTheEdgesAndSamePixelPointsAreDropped) {
    // The rectangle is left 10, top 20, 101 by 51 pixels, so x spans columns 10 to 110 and y rows
    // 20 to 70; the range ends map to those edges and the middle (50, 0) to (60, 45).
    const TPlotRect r{10, 20, 101, 51};
    const TAxisRange x{0.0, 100.0}, y{-1.0, 1.0};
    EXPECT_EQ(toPixel(0.0, -1.0, x, y, r), (TPixel{10, 70}));
    EXPECT_EQ(toPixel(100.0, 1.0, x, y, r), (TPixel{110, 20}));
    EXPECT_EQ(toPixel(50.0, 0.0, x, y, r), (TPixel{60, 45}));

    // 1000 points over 101 pixels: a flat line keeps one point per pixel column.
    std::vector<double> flat(1001, 0.0);
    // 1001 points over a 101-pixel width: consecutive points landing on the same pixel are
    // dropped, leaving one per column.
    const auto line = pixelPolyline(flat, {0.0, 1000.0}, y, r);
    EXPECT_EQ(line.size(), 101u);
    for (std::size_t i = 1; i < line.size(); ++i) EXPECT_FALSE(line[i] == line[i - 1]);
    // Ticks are round steps inside the range: -5 to 105 gives 0, 50, 100, and -0.5 to 1.5 gives
    // steps of 0.2 from -0.4, since -0.5 is not on the step.
    EXPECT_EQ(axisTicks({-5.0, 105.0}, 4), (std::vector<double>{0.0, 50.0, 100.0}));
    EXPECT_EQ(axisTicks({-0.501, 2.001}, 5), (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_EQ(axisTicks({-0.5, 1.5}, 10), (std::vector<double>{-0.4, -0.2, 0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4}));
    // A value far off the scale still maps (off the plot), without overflow.
    const auto far = pixelPolyline(std::vector<double>{0.0, 1e300}, x, y, r);
    ASSERT_EQ(far.size(), 2u);
    EXPECT_LT(far[1].y, r.top);
}

TEST(WindowPlacement, DefaultsCentreA640x480WindowAndBadRectanglesFallBack) {
    // On a 1025 × 768 screen the 640 × 480 default sits at (1025 − 640) / 2 = 192.5, rounded to
    // 192, and (768 − 480) / 2 = 144.
    const TScreenArea screen{0, 0, 1025, 768};
    platform::IniFile ini;
    const auto d = readPlacement(ini, "DebugForm", screen);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.showCmd, kShowNormal);
    EXPECT_EQ(d.left, 192);  // round(192.5) to even
    EXPECT_EQ(d.right, 832);
    EXPECT_EQ(d.top, 144);
    EXPECT_EQ(d.bottom, 624);

    struct Case {
        const char* text;
        int showCmd, left, top, right, bottom;
    };
    // A stored showCmd of 2 comes back as 1, while 3 is kept. Missing Right and Bottom give the
    // default size from the stored corner (10 + 640, 20 + 480). A rectangle with right before
    // left, or lying off the screen, falls back to the centred default.
    const Case cases[] = {
        {"showCmd=2\nRECT.Left=10\nRECT.Top=20\nRECT.Right=410\nRECT.Bottom=320", 1, 10, 20, 410, 320},
        {"showCmd=3\nRECT.Left=10\nRECT.Top=20\nRECT.Right=410\nRECT.Bottom=320", 3, 10, 20, 410, 320},
        {"RECT.Left=10\nRECT.Top=20", 1, 10, 20, 650, 500},                                  // size defaults
        {"RECT.Left=500\nRECT.Top=20\nRECT.Right=400\nRECT.Bottom=320", 1, 192, 144, 832, 624},  // no width
        {"RECT.Left=3000\nRECT.Top=20\nRECT.Right=3400\nRECT.Bottom=320", 1, 192, 144, 832, 624},  // off screen
    };
    for (const auto& c : cases) {
        platform::IniFile f;
        ASSERT_TRUE(f.loadFromText(std::string("[DebugForm]\n") + c.text + "\n"));
        const auto p = readPlacement(f, "DebugForm", screen);
        EXPECT_EQ(p.showCmd, c.showCmd) << c.text;
        EXPECT_EQ((std::array{p.left, p.top, p.right, p.bottom}), (std::array{c.left, c.top, c.right, c.bottom}))
            << c.text;
    }
}

TEST(DebugForm, TicksTheReferenceAndDrawsTickedCyclesInTheirColours) {
    ensureApp();
    platform::IniFile ini;
    TDebugForm form(ini);
    form.fill(handMadeStream());
    form.resize(900, 500);
    form.show();
    QApplication::processEvents();

    // The test finds the list and charts by their object names.
    auto* list = form.findChild<QListWidget*>("CL");
    auto* chart = form.findChild<TDebugPlot*>("DebugChart");
    auto* scatter = form.findChild<TDebugPlot*>("ScatterChart");
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->item(0)->text(), "   1    1 опорный");
    EXPECT_EQ(list->currentRow(), 0);
    // After fill, only the reference line, row 0, is ticked and current.
    for (int k = 0; k < list->count(); ++k) EXPECT_EQ(list->item(k)->checkState() == Qt::Checked, k == 0) << k;
    const QFontMetrics fm(list->font());
    EXPECT_TRUE(fm.inFont(QChar(0x043E)) && fm.inFont(QChar(0x0439))) << "Cyrillic glyphs missing from the list";

    EXPECT_EQ(chart->yAxis().min, -0.5);
    EXPECT_EQ(chart->xAxis().max, kCycleLength + 5.0);
    EXPECT_EQ(scatter->xAxis().min, -0.501);
    // The scatter chart must stay square, checked here and again after a resize.
    EXPECT_EQ(scatter->width(), scatter->height()) << "the scatter chart stays square";
    QImage img = chart->grab().toImage();
    EXPECT_GT(countColour(img, qRgb(255, 0, 0)), 50) << "the reference in red";
    // Silver is counted before ticking the discarded cycle, so the difference afterwards measures
    // only that cycle's line; the scatter's squares are silver too.
    const int silverBefore = countColour(img, qRgb(192, 192, 192));
    EXPECT_GT(countColour(scatter->grab().toImage(), qRgb(192, 192, 192)), 20) << "scatter squares";

    list->item(2)->setCheckState(Qt::Checked);  // the discarded cycle
    img = chart->grab().toImage();
    EXPECT_GT(countColour(img, qRgb(192, 192, 192)) - silverBefore, 50) << "a discarded cycle in silver";
    EXPECT_EQ(chart->series().size(), 2u);

    // Making row 2 current redraws the scatter with that cycle's prepared samples as y values.
    list->setCurrentRow(2);
    EXPECT_DOUBLE_EQ(scatter->squares()[70].second, form.model().prepared(2, false)[70]);

    form.resize(1000, 400);
    QApplication::processEvents();
    EXPECT_EQ(scatter->width(), scatter->height());
    form.hide();
}

TEST(DebugForm, LevelCompensationRedrawsAndSurvivesThroughTheSettingsFile) {
    ensureApp();
    platform::IniFile ini;
    // The switch is read from [Settings] when the form is built.
    ASSERT_TRUE(ini.loadFromText("[Settings]\nRemoveIsoCB=1\n"));
    {
        TDebugForm form(ini);
        auto* iso = form.findChild<QCheckBox*>("RemoveIsoCB");
        EXPECT_TRUE(iso->isChecked());
        form.fill(handMadeStream());
        auto* chart = form.findChild<TDebugPlot*>("DebugChart");
        // Only the reference is ticked, so there is one series, drawn compensated; unchecking the
        // box redraws it at once with the raw samples.
        ASSERT_EQ(chart->series().size(), 1u);
        const auto& compensated = chart->series()[0].values;
        EXPECT_NEAR(std::accumulate(compensated.begin() + 20, compensated.begin() + 80, 0.0), 0.0, 1e-9);
        iso->setChecked(false);
        EXPECT_DOUBLE_EQ(chart->series()[0].values[0], handMadeStream().data.Processed[0]);
    }
    EXPECT_FALSE(ini.readBool("Settings", "RemoveIsoCB", true)) << "written when the window goes";
}

TEST(DebugForm, WithoutAReferenceNothingIsTickedOrDrawn) {
    ensureApp();
    platform::IniFile ini;
    platform::MessageBoxRecorder boxes;
    TDebugForm form(ini);
    form.fill(handMadeStream(false));
    auto* list = form.findChild<QListWidget*>("CL");
    // The list still has six lines, each just the number padded to four characters, and none is
    // ticked.
    ASSERT_EQ(list->count(), 6);
    for (int k = 0; k < list->count(); ++k) {
        EXPECT_EQ(list->item(k)->text(), QString("%1").arg(k + 1, 4));
        EXPECT_EQ(list->item(k)->checkState(), Qt::Unchecked);
    }
    // Ticking and selecting a cycle draws nothing without a template and raises no message box.
    list->item(1)->setCheckState(Qt::Checked);
    list->setCurrentRow(1);
    EXPECT_TRUE(form.findChild<TDebugPlot*>("DebugChart")->series().empty());
    EXPECT_TRUE(form.findChild<TDebugPlot*>("ScatterChart")->squares().empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(DebugForm, ScatterOfMismatchedLengthsReportsAndDrawsNothing) {
    ensureApp();
    platform::IniFile ini;
    platform::MessageBoxRecorder boxes;
    TDebugForm form(ini);
    auto in = handMadeStream();
    // A 103-sample template against 100-sample cycles: fill reports one box with this exact text
    // and leaves the scatter empty.
    in.reference.resize(kCycleLength + 3);
    form.fill(in);
    ASSERT_EQ(boxes.texts(), std::vector<std::string>{"Error in procedure \"ScatterChartBeforeDrawAxes\""});
    EXPECT_TRUE(form.findChild<TDebugPlot*>("ScatterChart")->squares().empty());
    EXPECT_EQ(form.findChild<TDebugPlot*>("DebugChart")->series().size(), 1u) << "the cycle chart still draws";
}

TEST(DebugForm, EnglishTextsAndEmptiedHelp) {
    ensureApp();
    platform::IniFile ini;
    TDebugForm form(ini);
    form.fill(handMadeStream());
    EXPECT_EQ(form.windowTitle(), "Кардиоциклы");
    EXPECT_EQ(form.findChild<QCheckBox*>("RemoveIsoCB")->text(), "Компенсация уровня");
    EXPECT_EQ(form.findChild<QWidget*>("DebugChart")->toolTip(), "Обработанный сигнал");
    QStringList help;
    for (auto* l : form.findChildren<QLabel*>()) help << l->text();
    EXPECT_TRUE(help.contains("Для вывода скатерограммы щёлкните мышью"));
    EXPECT_TRUE(help.contains("номер интересующего цикла в списке."));

    // Switching to English replaces the title, captions, tooltips and list lines, and clears every
    // help label.
    form.setEnglish(true);
    EXPECT_EQ(form.windowTitle(), "Cardiocycles");
    EXPECT_EQ(form.findChild<QCheckBox*>("RemoveIsoCB")->text(), "Level compensation");
    EXPECT_EQ(form.findChild<QWidget*>("DebugChart")->toolTip(), "Processed signal");
    EXPECT_EQ(form.findChild<QWidget*>("ScatterChart")->toolTip(), "Scatterogram");
    for (auto* l : form.findChildren<QLabel*>()) EXPECT_TRUE(l->text().isEmpty());
    EXPECT_EQ(form.findChild<QListWidget*>("CL")->item(2)->text(), "   3    0.4124 discarded");
}

TEST(DebugForm, RestoresItsPlacementOnShowAndSavesItOnClose) {
    ensureApp();
    platform::IniFile ini;
    TDebugForm form(ini);
    QRect shown;
    // The callback receives the shown dialog; reject closes it, and the placement written then is
    // read back below.
    whenModal([&](QDialog* w) {
        shown = w->geometry();
        w->reject();
    });
    form.execute(handMadeStream());
    const QRect screen = form.screen()->availableGeometry();
    // With an empty ini the window opens 640 × 480, centred on the available screen area, and on
    // close Right and Bottom are written as Left + 640 and Top + 480, with showCmd 1 and flags 0.
    EXPECT_EQ(shown.size(), QSize(640, 480));
    EXPECT_EQ(shown.center(), screen.center());
    EXPECT_EQ(ini.readInteger("DebugForm", "RECT.Left", -1), shown.left());
    EXPECT_EQ(ini.readInteger("DebugForm", "RECT.Right", -1), shown.left() + 640);
    EXPECT_EQ(ini.readInteger("DebugForm", "RECT.Bottom", -1), shown.top() + 480);
    EXPECT_EQ(ini.readInteger("DebugForm", "showCmd", -1), 1);
    EXPECT_EQ(ini.readInteger("DebugForm", "flags", -1), 0);

    // A stored minimized state still opens as a normal window at the stored rectangle, and a
    // resize during the modal run is what gets saved.
    writePlacement(ini, "DebugForm", {0, kShowMinimized, 30, 40, 30 + 700, 40 + 450});
    whenModal([&](QDialog* w) {
        shown = w->geometry();
        w->resize(720, 460);
        w->reject();  // Esc and the close button end the same way
    });
    form.execute(handMadeStream());
    EXPECT_EQ(shown, QRect(30, 40, 700, 450));
    EXPECT_EQ(ini.readInteger("DebugForm", "RECT.Right", -1), 30 + 720);
    EXPECT_EQ(ini.readInteger("DebugForm", "showCmd", -1), 1);
}

// Through the module: the window shows the measurement of the moment each time it
// opens, and its switch survives unloading the library.
TEST(StrovelDebugWindowExport, ShowsTheCurrentMeasurementAndKeepsLevelCompensation) {
    ensureApp();
    namespace fs = std::filesystem;
    // The process id in the name keeps concurrent runs apart; the file is removed before and
    // after, and the environment variable points the module at it.
    const fs::path ini = fs::temp_directory_path() / ("strovel_debugwnd_" + std::to_string(::getpid()) + ".ini");
    fs::remove(ini);
    setenv(api::kSettingsPathVariable, ini.c_str(), 1);
    const auto ecg = testecg::makeEcg(512, 20, {0.8});

    // Each round loads the library afresh; round 1 passes true as StartInit's third argument,
    // expects English texts and must find the switch that round 0 ticked.
    for (int round = 0; round < 2; ++round) {
        std::string error;
        auto module = platform::Module::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", &error);
        ASSERT_TRUE(module) << error;
        auto startInit = module->resolve<api::StartInit_t>("StartInit");
        auto reset = module->resolve<api::AlgDoer_ResetData_t>("AlgDoer_ResetData");
        auto add = module->resolve<api::AlgDoer_AddData_t>("AlgDoer_AddData");
        auto end = module->resolve<api::AlgDoer_EndDataIntake_t>("AlgDoer_EndDataIntake");
        auto show = module->resolve<api::AlgDoer_ShowDebugWindow_t>("AlgDoer_ShowDebugWindow");
        ASSERT_TRUE(startInit && reset && add && end && show);
        startInit(0, 0, round == 1, nullptr);

        int lines = -1;
        bool isoChecked = false;
        whenModal([&](QDialog* w) {
            lines = w->findChild<QListWidget*>("CL")->count();
            isoChecked = w->findChild<QCheckBox*>("RemoveIsoCB")->isChecked();
            w->reject();
        });
        // Opened before any data, the window lists no cycles.
        show(1.5, -0.5);
        EXPECT_EQ(lines, 0) << "no measurement yet";
        EXPECT_EQ(isoChecked, round == 1) << "the switch comes back from the settings file";

        TStreamData data;
        TRitmStruc ritm;
        reset(&data, 0.0, 20.0, 1.0 / 512, 1.0, {});
        // The signal goes in 512 samples at a time, the last call taking what remains.
        for (std::size_t at = 0; at < ecg.mv.size(); at += 512)
            add(ecg.mv.data() + at, static_cast<std::int32_t>(std::min<std::size_t>(512, ecg.mv.size() - at)), &data);
        end(&data, &ritm);

        QStringList ticked;
        QString title;
        whenModal([&](QDialog* w) {
            title = w->windowTitle();
            auto* list = w->findChild<QListWidget*>("CL");
            lines = list->count();
            for (int k = 0; k < list->count(); ++k)
                if (list->item(k)->checkState() == Qt::Checked) ticked << list->item(k)->text();
            w->findChild<QCheckBox*>("RemoveIsoCB")->setChecked(true);
            w->reject();
        });
        show(1.5, -0.5);
        EXPECT_EQ(title, round == 1 ? "Cardiocycles" : "Кардиоциклы");
        EXPECT_GT(lines, 15);
        // Exactly one line is ticked, the reference, whose text ends with the status word of the
        // current language.
        ASSERT_EQ(ticked.size(), 1);
        EXPECT_TRUE(ticked[0].endsWith(round == 1 ? " reference" : " опорный")) << ticked[0].toStdString();
    }
    // After both rounds the settings file holds the switch and a DebugForm placement section.
    platform::IniFile written(ini.string());
    EXPECT_TRUE(written.readBool("Settings", "RemoveIsoCB", false));
    EXPECT_TRUE(written.hasSection("DebugForm"));
    fs::remove(ini);
    unsetenv(api::kSettingsPathVariable);
}
