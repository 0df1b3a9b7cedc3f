// The engine's settings dialog: the decimal-field rules, the model behind the
// dialog, the dialog driven modally, and the export that shows it.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "engine/dialogs/DecimalInput.h"
#include "engine/dialogs/MorfSettingsModel.h"
#include "engine/dialogs/TMorfSettingsForm.h"
#include "engine/exports/Strovel.h"
#include "engine/settings/StrovelSettings.h"
#include "platform/Module.h"
#include "platform/WindowHandle.h"

using namespace strovel;
using namespace strovel::dialogs;

namespace {

using windowtest::ensureApp;
using windowtest::whenModal;

// Each character goes in as a key press with key code 0 and the character as its text, and no
// release follows. The line edit reads the event text, so the spin box's validator sees every
// character exactly as it is typed.
void typeInto(QWidget* target, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Sends a press and then a release of a bare key code with no text. It is used for Up, Return and
// Escape, which the spin box and the dialog handle as keys, not as text.
void pressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// Every key as the settings file would hold it, to compare whole settings.
std::string asFileText(const TEngineSettings& s) {
    // Both sides go through the same writer, so two settings compare equal exactly when every key
    // stores the same integer. This covers the hidden fields that the dialog never shows.
    platform::IniFile ini;
    writeEngineSettings(ini, s);
    return ini.toText();
}

// Settings away from every default, hidden fields included.
TEngineSettings unusualSettings() {
    // Every value here differs from its default. A dialog that reset a field, or wrote back one it
    // should leave alone, therefore shows up in the file text.
    TEngineSettings s;
    s.preprocessing.adaptTimeSec = 4;
    s.preprocessing.thresholdPercent = 4.5;
    s.preprocessing.smoothingMode = TSmoothingMode::Heuristic;
    s.preprocessing.useAbsThreshold = false;
    s.preprocessing.absThresholdMv = 0.03125;
    s.preprocessing.heuristicWindowSec = 0.085;
    s.preprocessing.trendWindowMs = 1200;
    s.selection.cutPercent = 40;
    s.selection.removeIso = true;
    s.selection.korrThr = 0.65;
    s.selection.learnCycleNum = 12;
    s.marking.minTToothMv = 0.035;
    s.rhythm.twoBands = true;
    s.rhythm.showDbgWindow = true;
    s.rhythm.quantMs = 125;
    s.rhythm.extrLeft = 0.7;
    s.rhythm.medianaCorrMs = 150;
    s.rhythm.correction = false;
    s.rhythm.automatMode = 1;
    s.rhythm.gomeoMode = 2;
    return s;
}

}  // namespace

TEST(DecimalInput, AcceptsDigitsAndOneSeparatorOfEitherKind) {
    struct Case {
        const char* typed;
        char system;
        const char* shown;  // nullptr: refused
    };
    // Typed text is rewritten with the system separator: "1,5" under '.' shows as "1.5". Only one
    // separator of either kind is allowed, so "1.5," is refused just as "1.5." is. Signs,
    // exponents and spaces are refused, and empty text is accepted.
    const Case cases[] = {
        {"1,5", '.', "1.5"}, {"1.5", '.', "1.5"}, {"1.5", ',', "1,5"}, {",5", ',', ",5"},
        {"12", '.', "12"},   {"", '.', ""},       {"1.5.", '.', nullptr}, {"1,5,", ',', nullptr},
        {"1.5,", '.', nullptr}, {"-1", '.', nullptr}, {"1e3", '.', nullptr}, {" 1", '.', nullptr},
    };
    for (const auto& c : cases) {
        const auto got = acceptDecimalText(c.typed, c.system);
        if (c.shown) {
            ASSERT_TRUE(got) << c.typed;
            EXPECT_EQ(*got, c.shown) << c.typed;
        } else {
            EXPECT_FALSE(got) << c.typed;
        }
    }
    // Either separator parses, and a missing integer or fraction part reads as zero. Empty text
    // and a lone separator give no value.
    EXPECT_EQ(parseDecimal("1,5"), 1.5);
    EXPECT_EQ(parseDecimal("1.5"), 1.5);
    EXPECT_EQ(parseDecimal(",25"), 0.25);
    EXPECT_EQ(parseDecimal("7."), 7.0);
    EXPECT_EQ(parseDecimal("0.1"), 0.1);
    EXPECT_FALSE(parseDecimal(""));
    EXPECT_FALSE(parseDecimal(","));
    // Formatting rounds to the given number of places and then drops trailing zeros, and the
    // separator too when nothing is left after it: 0.70 at two places is "0,7" and 3.0 is "3".
    EXPECT_EQ(formatDecimal(0.70, 2, ','), "0,7");
    EXPECT_EQ(formatDecimal(3.0, 2, '.'), "3");
    EXPECT_EQ(formatDecimal(0.03125, 5, '.'), "0.03125");
}

TEST(MorfSettingsModel, UpDownStepsAndStopsAtTheBounds) {
    struct Case {
        TDecimalField field;
        const char* start;
        int steps;
        const char* shown;
    };
    // Values pushed past a bound show the bound: 0.995 + 0.01 gives 1.005, which shows as "1". The
    // model accepts either separator whatever its own, so "10,4" is taken under '.'.
    const Case cases[] = {
        {dfKorrThr, "0.7", 1, "0.71"},
        {dfKorrThr, "0.995", 1, "1"},        // pushed above the maximum: the maximum
        {dfKorrThr, "0.004", -1, "0"},       // below the minimum: the minimum
        {dfSigmaCount, "3", -5, "0.5"},      // 0.5 is the least sigma count
        {dfSigmaCount, "9.8", 1, "10"},
        {dfHeuristicWindow, "0.06", 10, "0.11"},
        {dfWorkZone, "80", 1, "81"},
        {dfWorkZone, "10,4", -1, "10"},
        {dfThreshold, "99.95", 1, "100"},
        {dfAbsThreshold, "0.03125", 1, "0.04125"},
    };
    for (const auto& c : cases) {
        // A fresh model for each case, so each step starts only from the text set just before it.
        TMorfSettingsModel m('.');
        m.load(TEngineSettings{}, true);
        ASSERT_TRUE(m.setText(c.field, c.start));
        m.step(c.field, c.steps);
        EXPECT_EQ(m.text(c.field), c.shown) << fieldKey(c.field) << " from " << c.start;
    }

    // Single presses add up without binary noise.
    TMorfSettingsModel m('.');
    m.load(TEngineSettings{}, true);
    for (int i = 0; i < 30; ++i) m.step(dfKorrThr, 1);
    EXPECT_EQ(m.text(dfKorrThr), "1");
    for (int i = 0; i < 13; ++i) m.step(dfKorrThr, -1);
    EXPECT_EQ(m.text(dfKorrThr), "0.87");
    // An emptied field steps from its previous value.
    ASSERT_TRUE(m.setText(dfFastKorrThr, ""));
    m.step(dfFastKorrThr, -1);
    EXPECT_EQ(m.text(dfFastKorrThr), "0.94");
}

TEST(MorfSettingsModel, OkClampsEveryDecimalFieldAndLeavesOtherSettingsAlone) {
    const TEngineSettings loaded = unusualSettings();
    // With ',' as the separator, the loaded values show with commas: 0.65 is "0,65" and 0.03125
    // keeps all five places.
    TMorfSettingsModel m(',');
    m.load(loaded, true);
    EXPECT_EQ(m.text(dfKorrThr), "0,65");
    EXPECT_EQ(m.text(dfAbsThreshold), "0,03125");

    struct Case {
        TDecimalField field;
        const char* typed;
        double stored;
    };
    // Out-of-range text is kept as typed until commit, which stores the nearest bound: 0.2 becomes
    // 1.0 and 250 becomes 100. Empty text, or a lone separator, keeps the loaded value: 0.035, and
    // the default RaznThr of 15.
    const Case cases[] = {
        {dfKorrThr, "1.5", 1.0},          {dfFastKorrThr, "0,97", 0.97}, {dfWorkWindow, "0,2", 1.0},
        {dfWorkZone, "250", 100.0},       {dfSigmaCount, "0", 0.5},      {dfExtrRight, "0", 0.1},
        {dfMinTTooth, "", 0.035},  // left empty: keeps its value
        {dfRaznThr, ",", 15.0},    // a lone separator reads as nothing
        {dfArtefThr, "100.5", 100.0},
    };
    for (const auto& c : cases) ASSERT_TRUE(m.setText(c.field, c.typed)) << c.typed;
    // Refused text leaves the field unchanged, so it still shows the earlier "1.5", rewritten with
    // the model's comma.
    EXPECT_FALSE(m.setText(dfKorrThr, "1.5.")) << "a second separator is refused";
    EXPECT_EQ(m.text(dfKorrThr), "1,5");

    // Commit also rewrites the shown texts from the stored values. KorrThr now shows its clamp
    // "1", and the emptied MinTTooth shows "0,035" again.
    const TEngineSettings stored = m.commit();
    TEngineSettings expected = loaded;
    expected.selection.korrThr = 1.0;
    expected.selection.fastKorrThr = 0.97;
    expected.preprocessing.workWindowSec = 1.0;
    expected.preprocessing.workZonePercent = 100.0;
    expected.rhythm.sigmaCount = 0.5;
    expected.rhythm.extrRight = 0.1;
    expected.rhythm.artefThr = 100.0;
    EXPECT_EQ(asFileText(stored), asFileText(expected));
    EXPECT_EQ(m.text(dfKorrThr), "1");
    EXPECT_EQ(m.text(dfMinTTooth), "0,035");
}

TEST(MorfSettingsForm, EnterKeepsTypedValuesAndEveryUntouchedSetting) {
    ensureApp();
    TMorfSettingsForm form('.');
    TEngineSettings s = unusualSettings();
    bool negT = false;
    QString korrShown, bySeparators;
    bool glyphs = false;
    // whenModal runs the lambda once the dialog is open modally. Everything is read inside it
    // because the widgets are reachable only while the dialog is open, and the final Return closes
    // it.
    whenModal([&](QWidget* w) {
        auto* korr = w->findChild<QAbstractSpinBox*>("KorrThr");
        auto* fast = w->findChild<QAbstractSpinBox*>("FastKorrThr");
        ASSERT_TRUE(korr && fast);
        korrShown = korr->text();
        korr->selectAll();
        // selectAll makes the typing replace "0.65". The first comma is shown as '.' and the
        // second is refused, which leaves 0.82.
        typeInto(korr->findChild<QLineEdit*>(), "0,8,2");  // the second separator never arrives
        // FastKorrThr is not set by unusualSettings, so it starts at the default 0.95 and Up gives
        // 0.96.
        pressKey(fast, Qt::Key_Up);
        bySeparators = korr->text() + "|" + fast->text();
        const QFontMetrics fm(w->findChild<QTabWidget*>("Pages")->font());
        glyphs = fm.inFont(QChar(0x0421)) && fm.inFont(QChar(0x0436)) && fm.inFont(QChar(0x0412));  // С ж В
        pressKey(korr, Qt::Key_Return);
    });
    // execute returns true on accept and writes back only what changed. negT goes in false, and
    // nothing in the lambda touches its check box.
    ASSERT_TRUE(form.execute(s, negT));
    EXPECT_EQ(korrShown, "0.65");
    EXPECT_EQ(bySeparators, "0.82|0.96");
    EXPECT_TRUE(glyphs) << "Cyrillic glyphs missing from the dialog font";

    TEngineSettings expected = unusualSettings();
    expected.selection.korrThr = 0.82;
    expected.selection.fastKorrThr = 0.96;
    EXPECT_EQ(asFileText(s), asFileText(expected));
    EXPECT_EQ(s.preprocessing.adaptTimeSec, 4);
    EXPECT_EQ(s.selection.cutPercent, 40);
    EXPECT_TRUE(s.selection.removeIso);
    EXPECT_TRUE(s.rhythm.twoBands) << "hidden fields keep their values";
    EXPECT_FALSE(negT);
}

TEST(MorfSettingsForm, EscapeCancelsEverything) {
    ensureApp();
    TMorfSettingsForm form('.');
    TEngineSettings s = unusualSettings();
    bool negT = true;
    // Three kinds of edits are made before Escape: a check box, a radio button and a spin box
    // step. None of them may reach the settings or negT.
    whenModal([](QWidget* w) {
        w->findChild<QCheckBox*>("Correction")->setChecked(true);
        w->findChild<QRadioButton*>("SmoothNone")->setChecked(true);
        auto* korr = w->findChild<QAbstractSpinBox*>("KorrThr");
        pressKey(korr, Qt::Key_Up);
        pressKey(korr, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.execute(s, negT));
    EXPECT_EQ(asFileText(s), asFileText(unusualSettings()));
    EXPECT_TRUE(negT);
}

TEST(MorfSettingsForm, SmoothingChoiceEnablesItsGroupOnly) {
    ensureApp();
    TMorfSettingsForm form('.');
    // The form is loaded but never executed: a radio click alone must switch the group enablement
    // and also the model's smoothing mode at once, not only at commit.
    form.load(TEngineSettings{}, true);
    auto* adaptive = form.findChild<QGroupBox*>("AdaptiveGroup");
    auto* heuristic = form.findChild<QGroupBox*>("HeuristicGroup");
    struct Case {
        const char* radio;
        bool adaptiveOn;
        bool heuristicOn;
        TSmoothingMode mode;
    };
    const Case cases[] = {{"SmoothHeuristic", false, true, TSmoothingMode::Heuristic},
                          {"SmoothNone", false, false, TSmoothingMode::None},
                          {"SmoothAdaptive", true, false, TSmoothingMode::Adaptive}};
    for (const auto& c : cases) {
        form.findChild<QRadioButton*>(c.radio)->click();
        EXPECT_EQ(adaptive->isEnabled(), c.adaptiveOn) << c.radio;
        EXPECT_EQ(heuristic->isEnabled(), c.heuristicOn) << c.radio;
        EXPECT_EQ(heuristic->findChild<QAbstractSpinBox*>("EvristicSmoothWnd")->isEnabled(), c.heuristicOn);
        EXPECT_EQ(form.model().settings().preprocessing.smoothingMode, c.mode);
    }
    // Loading a heuristic setting sets the groups without a click.
    TEngineSettings h;
    h.preprocessing.smoothingMode = TSmoothingMode::Heuristic;
    // Loading sets the groups straight from the stored mode, with no click.
    form.load(h, true);
    EXPECT_FALSE(adaptive->isEnabled());
    EXPECT_TRUE(heuristic->isEnabled());
}

TEST(MorfSettingsForm, RussianByDefaultEnglishOnRequest) {
    ensureApp();
    TMorfSettingsForm form('.');
    auto* pages = form.findChild<QTabWidget*>("Pages");
    auto* rules = form.findChild<QComboBox*>("AutomatMode");
    // Collects every label text and group title, so that English is checked across the whole form,
    // including widgets without an object name.
    auto labels = [&] {
        QStringList all;
        for (auto* l : form.findChildren<QLabel*>()) all << l->text();
        for (auto* g : form.findChildren<QGroupBox*>()) all << g->title();
        return all;
    };
    EXPECT_EQ(form.windowTitle(), "Настройки обработки сигнала");
    EXPECT_EQ(pages->tabText(0), "Сглаживание");
    EXPECT_EQ(pages->tabText(3), "ВРС");
    EXPECT_EQ(form.findChild<QPushButton*>("CancelButton")->text(), "Отмена");
    EXPECT_EQ(rules->itemText(1), "Правило \"И\"");
    EXPECT_EQ(rules->itemText(3), "Правило \"Среднее\"");
    EXPECT_EQ(form.findChild<QRadioButton*>("SmoothNone")->text(), "Без сглаживания");
    EXPECT_EQ(form.findChild<QRadioButton*>("TwoBands")->text(), "Две полосы");

    // After the switch, no collected text may keep a character from U+0400 on, where the Cyrillic
    // block begins. The expected English texts are compared exactly as the form spells them.
    form.setEnglish(true);
    EXPECT_EQ(form.windowTitle(), "Settings of signal processing");
    const QStringList tabs = {pages->tabText(0), pages->tabText(1), pages->tabText(2), pages->tabText(3)};
    EXPECT_EQ(tabs, QStringList({"Smoothing", "Selection", "Morfology", "HRV"}));
    EXPECT_EQ(form.findChild<QPushButton*>("CancelButton")->text(), "Cancel");
    EXPECT_EQ(form.findChild<QPushButton*>("OkButton")->text(), "OK");
    const QStringList items = {rules->itemText(0), rules->itemText(1), rules->itemText(2), rules->itemText(3)};
    EXPECT_EQ(items, QStringList({"Table", "AND", "OR", "Average"}));
    EXPECT_EQ(form.findChild<QRadioButton*>("SmoothHeuristic")->text(), "Euristic");
    EXPECT_EQ(form.findChild<QCheckBox*>("AutoSearchForSmoothPoints")->text(), "Autoindent");
    EXPECT_EQ(form.findChild<QCheckBox*>("AnalyseNegT")->text(), "Analyse negative T");
    const QStringList english = labels();
    for (const char* t : {"Trend removal", "Adaptive smoothing", "Thr. (abs)", "Proc. zone", "Euristic smoothing",
                          "Cardiocycles for reference cycle setup", "Threshold - Correlation",
                          "Quick ref. cycle search", "Setup cycles", "T-wave", "P-wave", "Min level",
                          "Artifacts correction", "Sigma's count (3 sigmas rule)", "Correction iterations",
                          "Balance of powers", "Automatizm function", "Vegetative homeostasis",
                          "Spline interpolation step", "Select smoothing", "pnt", "sec", "s.", "Indent"})
        EXPECT_TRUE(english.contains(t)) << t;
    for (const QString& t : english)
        for (QChar c : t) EXPECT_LT(c.unicode(), 0x0400) << t.toStdString() << " still Russian";
}

// The export: OK stores the values, reports the negative-T switch through the
// callback and tells the application; Cancel does neither.
namespace {
// These are globals because the export takes a plain function pointer, which cannot capture. The
// value starts true so that a call with false is visible.
int g_callbackCalls = 0;
bool g_callbackValue = true;
void negTCallback(bool on) {
    ++g_callbackCalls;
    g_callbackValue = on;
}
}  // namespace

TEST(StrovelSettingsExport, OkAppliesTheDialogAndNotifiesCancelDoesNot) {
    ensureApp();
    namespace fs = std::filesystem;
    // Each process gets its own file name under the temp directory, which is removed first so the
    // module starts from defaults. The environment variable is set before the module loads, so the
    // module reads and writes this file.
    const fs::path ini = fs::temp_directory_path() / ("strovel_dialog_" + std::to_string(::getpid()) + ".ini");
    fs::remove(ini);
    setenv(api::kSettingsPathVariable, ini.c_str(), 1);
    std::string error;
    auto module = platform::Module::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", &error);
    ASSERT_TRUE(module) << error;
    auto startInit = module->resolve<api::StartInit_t>("StartInit");
    auto show = module->resolve<api::ShowSettingsDialog_t>("ShowSettingsDialog");
    auto korrThr = module->resolve<api::GetKorrelationThr_t>("GetKorrelationThr");
    ASSERT_TRUE(startInit && show && korrThr);

    int settingsChanged = 0;
    // Counts only the settings-changed messages that the module posts to the application window.
    platform::CallbackWindow app([&](unsigned msg, platform::WParam, platform::LParam) -> platform::LResult {
        settingsChanged += msg == kMsgSettingsChanged;
        return 0;
    });
    g_callbackCalls = 0;
    // At start-up the callback is reported once with true, the default negative-T switch.
    startInit(app.handle(), app.handle(), true, &negTCallback);
    EXPECT_EQ(g_callbackCalls, 1);
    EXPECT_TRUE(g_callbackValue);

    QString title;
    // The exported dialog comes up in English. The lambda unchecks negative T, types 0.85 over the
    // correlation threshold and accepts with OK.
    whenModal([&](QWidget* w) {
        title = w->windowTitle();
        w->findChild<QCheckBox*>("AnalyseNegT")->setChecked(false);
        auto* korr = w->findChild<QAbstractSpinBox*>("KorrThr");
        korr->selectAll();
        typeInto(korr->findChild<QLineEdit*>(), "0.85");
        w->findChild<QPushButton*>("OkButton")->click();
    });
    // show returns after the dialog has closed. OK yields one more callback with false, one
    // settings-changed message, and the new threshold from the getter.
    show();
    EXPECT_EQ(title, "Settings of signal processing");
    EXPECT_EQ(g_callbackCalls, 2);
    EXPECT_FALSE(g_callbackValue);
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(korrThr()), 0.85);

    // The reopened dialog must show the value now in use. Cancel then leaves the callback count,
    // the message count and the threshold unchanged.
    whenModal([](QWidget* w) {
        auto* korr = w->findChild<QAbstractSpinBox*>("KorrThr");
        EXPECT_EQ(korr->text(), "0.85") << "the dialog shows the values in use";
        korr->selectAll();
        typeInto(korr->findChild<QLineEdit*>(), "0.5");
        w->findChild<QPushButton*>("CancelButton")->click();
    });
    show();
    EXPECT_EQ(g_callbackCalls, 2);
    EXPECT_EQ(settingsChanged, 1);
    EXPECT_DOUBLE_EQ(static_cast<double>(korrThr()), 0.85);

    // The file is read only after the module is released. It holds KorrThr as 85, the per-hundred
    // integer for 0.85, not the cancelled 0.5.
    module.reset();
    platform::IniFile written(ini.string());
    EXPECT_EQ(written.readInteger("Settings", "KorrThr", -1), 85);
    fs::remove(ini);
    unsetenv(api::kSettingsPathVariable);
}
