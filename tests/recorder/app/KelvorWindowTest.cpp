// The recorder program's main window driven as an operator drives it, against the recorder
// emulator over a real pseudo-terminal or TCP link.
#include "AppHarness.h"

#include "recorder/app/DemoRecorder.h"
#include "recorder/app/OpenRecord.h"
#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/ui/PortSelectForm.h"
#include "recorder/ui/electrodes/ElectrodesColorCode.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QCheckBox>
#include <QDialog>
#include <QMenuBar>
#include <QSpinBox>
#include <QComboBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

using namespace kelvor;
using namespace kelvor::test;

namespace {

// T returns numbered language text n with carriage returns turned into newlines, the form in which
// it is compared with message box texts.
QString T(const TcvECGFuncTestForm& f, int n)
{
    QString s = f.Texts().GetItems(n);
    return s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

bool Green(const TcvECGFuncTestForm& f)
{
    // The status box counts as green when its window colour has a green channel above 150. The
    // disconnected colour fails this.
    return f.StatusBox()->palette().color(QPalette::Window).green() > 150;
}

// Trace pixels (#000097) of the viewer between two fractions of its width.
int TracePixels(TcvSignalEditor& viewer, double from, double to)
{
    // Pixels are compared with the alpha byte masked off, over columns from `from`·width to
    // `to`·width and all rows.
    const QImage img = viewer.grab().toImage();
    int n = 0;
    for (int x = int(img.width() * from); x < int(img.width() * to); ++x)
        for (int y = 0; y < img.height(); ++y)
            if ((img.pixel(x, y) & 0xFFFFFF) == 0x000097) ++n;
    return n;
}

// Records `seconds` of live ECG into the records folder and returns the file's name.
QString RecordSomething(TcvECGFuncTestForm& form, int waitMs = 1500)
{
    // RecordSomething starts the live stream, starts recording, waits, then stops. The second
    // SaveAction ends streaming and opens the new record.
    form.StartAction();
    EXPECT_TRUE(WaitFor([&] { return form.Live(); }));
    form.SaveAction();
    EXPECT_TRUE(form.Recording());
    Pump(waitMs);
    form.SaveAction();
    return form.CurrentFileName();
}

}  // namespace

// ---- start-up ----------------------------------------------------------------------

TEST(KelvorStartupTest, WithoutConfigTheTsrModeStartsWithTwoLeadCableAt250HzAndNoLog)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    auto form = MakeForm(folders);
    // Without config.ini the window comes up in .tsr mode.
    EXPECT_TRUE(form->TsrMode());
    EXPECT_EQ(form->Cable(), cc2F);
    EXPECT_EQ(form->MeasFreq(), 250);
    EXPECT_TRUE(form->LogPanel()->isHidden());
    EXPECT_TRUE(form->TsrFilterBox()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    EXPECT_EQ(form->VersionText(), " v1.0.0");
    // The data folder is the program folder itself, with a trailing slash.
    EXPECT_EQ(form->Folders().DataDir, folders.program + "/");
    EXPECT_EQ(form->RecordsDir(), folders.program + "/Recs/");
    EXPECT_TRUE(QDir(form->RecordsDir()).exists());
    // The .tsr mode has a store of its own; the language code is written back.
    EXPECT_TRUE(folders.Store(true)->contains("LangCode"));
    EXPECT_FALSE(folders.Store(false)->contains("LangCode"));
    // There is either no menu bar or one without actions.
    EXPECT_TRUE(form->menuBar() == nullptr || form->menuBar()->actions().isEmpty());
    form->close();
    // Closing leaves no chk.tmp behind in the program folder.
    EXPECT_FALSE(QFile::exists(folders.program + "/chk.tmp"));
    // Start-up without configuration shows no message box at all.
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(KelvorStartupTest, StoredLanguageCodeChoosesTheFile)
{
    struct Row {
        int code;
        const char* file;
        const char* connectText;
    };
    // Codes 22 and 0x22 both pick ukr.xml, 9 picks eng.xml, and 19 and 7 pick rus.xml. The English
    // caption is not checked.
    const Row rows[] = {{22, "ukr.xml", "Підключити"}, {9, "eng.xml", nullptr}, {19, "rus.xml", "Подключить"},
                        {7, "rus.xml", "Подключить"},  {0x22, "ukr.xml", "Підключити"}};
    for (const Row& r : rows) {
        TAppFolders folders;
        folders.Store(true)->setValue("LangCode", r.code);
        auto form = MakeForm(folders);
        EXPECT_EQ(QFileInfo(form->LanguageFile()).fileName(), QString::fromLatin1(r.file)) << r.code;
        if (r.connectText) {
            EXPECT_EQ(form->ConnectButton()->text(), QString::fromUtf8(r.connectText)) << r.code;
        }
        // The stored code is written back unchanged, including 0x22.
        EXPECT_EQ(folders.Store(true)->value("LangCode").toInt(), r.code);
    }
}

TEST(KelvorStartupTest, UkrainianAndRussianTextsHaveGlyphsInTheWindowFont)
{
    TAppFolders folders;
    // The full-mode store is used because the configuration below sets TsrMode=0.
    folders.Store(false)->setValue("LangCode", 22);
    folders.WriteConfig("[Configuration]\r\nTsrMode=0\r\n");
    auto form = MakeForm(folders);
    form->show();
    ASSERT_EQ(form->ConnectButton()->text(), "Підключити");
    // The window's own captions come from the language file too, not only the numbered texts.
    auto* exit = form->findChild<QPushButton*>("btnExit");
    EXPECT_EQ(exit->text(), "Вихід");
    const QString shown = form->ConnectButton()->text() + form->StartButton()->toolTip() + form->windowTitle() +
                          exit->text() + form->HolterModeButton()->text() + T(*form, 117) + T(*form, 120) +
                          T(*form, 2370);
    // These letters are absent from the Russian alphabet, so finding them shows the Ukrainian
    // texts were loaded.
    for (const QString& must : {QStringLiteral("і"), QStringLiteral("ї"), QStringLiteral("є")})
        EXPECT_TRUE(shown.contains(must)) << must.toStdString();
    const QFontMetrics fm(form->ConnectButton()->font());
    // Every non-space character shown must have a glyph in the button's font. The same holds for
    // extra Cyrillic letters of both languages.
    for (const QChar c : shown + QStringLiteral("ЁЖЩЪЫЭЮЯёжщъыэюяҐґ"))
        if (!c.isSpace()) {
            EXPECT_TRUE(fm.inFont(c)) << QString(c).toStdString();
        }
}

TEST(KelvorStartupTest, UpdatedFlagShowsTheUpdateMessageOnceAndIsNotOpenedAsARecord)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    auto form = MakeForm(folders, {"/UPDATED"});
    form->show();
    Pump(100);
    form->hide();
    form->show();
    // The window is shown twice, so the update message must appear only on the first show.
    Pump(100);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Приложение успешно обновлено!");
    EXPECT_EQ(boxes.boxes()[0].caption, "Обновление");
    // The /UPDATED flag is not taken as the path of a record to open.
    EXPECT_EQ(form->RecordFile(), nullptr);
}

// ---- connecting --------------------------------------------------------------------

class KelvorConnectTest : public ::testing::TestWithParam<Transport> {};

TEST_P(KelvorConnectTest, StoredAddressConnectsAtStartAndRemembersTheRecorder)
{
    TAppFolders folders;
    TSimRecorder rec(GetParam());
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    // A terminal opens at once; a TCP connection only after the event loop turned.
    if (GetParam() == Transport::Tcp) {
        // Over TCP the status is still not green right after construction.
        EXPECT_FALSE(Green(*form));
    }
    ASSERT_TRUE(WaitIntroduced(*form));
    EXPECT_TRUE(Green(*form));
    EXPECT_EQ(form->ConnectButton()->text(), "Отключить");
    // The status panel shows the model name, " SN" and the serial number.
    EXPECT_EQ(form->StatusPanel(1)->text(), "KELVOR-12 SN1200345");
    // The emulator reports a battery level of 87, and the gauge must reach it.
    EXPECT_TRUE(WaitFor([&] { return form->BatteryGauge()->value() == 87; }));
    // Model 60040 without a running Holter mode offers the mode switch, not the study.
    EXPECT_TRUE(form->OperationModePanel()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->HolterPanel()->isVisibleTo(form.get()));
    // The configuration is read back from disk to check what the connection stored.
    TKelvorConfig stored(folders.program);
    EXPECT_EQ(stored.PortAddress(), rec.address);
    EXPECT_EQ(stored.RecorderModel(), "KELVOR-12");
    EXPECT_EQ(stored.RecorderSerialNo(), "1200345");

    form->ConnectAction();  // disconnect
    EXPECT_FALSE(form->Connected());
    EXPECT_EQ(form->ConnectButton()->text(), "Подключить");
    EXPECT_FALSE(form->StartButton()->isEnabled());
    // Disconnecting resets the battery gauge to 0.
    EXPECT_EQ(form->BatteryGauge()->value(), 0);
    EXPECT_FALSE(Green(*form));
}

// The instances are named Tcp and Pty after the transport.
INSTANTIATE_TEST_SUITE_P(Links, KelvorConnectTest, ::testing::Values(Transport::Tcp, Transport::Pty),
                         [](const auto& i) { return i.param == Transport::Tcp ? "Tcp" : "Pty"; });

TEST(KelvorConnectFailureTest, OpeningErrorIsShownOnlyWhenTheUserAskedForTheConnection)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    // A port nobody listens on: take a free one and close it again.
    QString address;
    {
        TSimRecorder gone(Transport::Tcp);
        address = gone.address;
    }
    // The emulator that owned this port has stopped, so connecting to it fails.
    folders.WriteConfig(FullModeConfig(address));
    auto form = MakeForm(folders);
    // The automatic connection attempt fails at start, and the button is enabled again.
    ASSERT_TRUE(WaitFor([&] { return form->ConnectButton()->isEnabled(); }));
    Pump(200);
    // A failed automatic attempt shows nothing.
    EXPECT_TRUE(boxes.boxes().empty());
    form->ConnectButton()->click();
    // A click by the user makes the same failure show a message.
    ASSERT_TRUE(WaitFor([&] { return !boxes.boxes().empty(); }));
    EXPECT_TRUE(Shown(boxes, "Ошибка подключения "));
    // The message goes beyond the prefix, so it carries detail about the error.
    EXPECT_GT(boxes.boxes()[0].text.size(), std::string("Ошибка подключения ").size());
    EXPECT_EQ(form->ConnectButton()->text(), "Подключить");
}

// ---- live ECG and recording ---------------------------------------------------------

TEST(KelvorLiveTest, StartRecordStopOpensTheRecordAndCommandLineRecordIsOpenedInsteadOfConnecting)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    // The rate is 1000 Hz, so a short recording still has many samples.
    folders.WriteConfig(FullModeConfig(rec.address, 1000));
    QString file;
    {
        auto form = MakeForm(folders);
        ASSERT_TRUE(WaitIntroduced(*form));
        EXPECT_EQ(form->StartButton()->text(), "Старт");
        EXPECT_EQ(form->StartButton()->toolTip(), "Начать прием данных с регистратора");
        EXPECT_EQ(form->SaveButton()->text(), "Запись");
        form->StartAction();
        ASSERT_TRUE(WaitFor([&] { return form->Live(); }));
        EXPECT_EQ(form->StartButton()->text(), " Стоп ");
        EXPECT_EQ(form->StartButton()->toolTip(), "Закончить прием данных с регистратора");
        // The display follows the screen's refresh thinned to at most 25 Hz, and only while live.
        EXPECT_TRUE(form->DisplayTimerActive());
        // An interval of 40 ms equals the 25 Hz ceiling.
        EXPECT_GE(form->DisplayIntervalMs(), 40);
        // While live, the viewer draws from the form's processor.
        EXPECT_EQ(form->Viewer()->EcgProcessor(), form->Processor());
        EXPECT_EQ(form->Processor()->EcgChannelCount(), 12);
        EXPECT_TRUE(WaitFor([&] { return form->HeartRateShown() > 0; }));
        // The newest data end at the right edge of the live screen.
        form->show();
        Pump(300);
        // More than 100 trace pixels lie in the right fifth of the viewer.
        EXPECT_GT(TracePixels(*form->Viewer(), 0.8, 1.0), 100);

        form->SaveAction();
        EXPECT_TRUE(form->Recording());
        EXPECT_EQ(form->SaveButton()->text(), "Стоп");
        Pump(1500);
        // This SaveAction stops recording and streaming together, and opens the record.
        form->SaveAction();
        EXPECT_FALSE(form->Recording());
        EXPECT_FALSE(form->Streaming());
        EXPECT_FALSE(form->DisplayTimerActive());
        EXPECT_EQ(form->SaveButton()->text(), "Запись");
        EXPECT_EQ(form->StartButton()->text(), "Старт");
        EXPECT_EQ(form->RecordTimeLabel()->text(), "00:00");
        file = form->CurrentFileName();
        ASSERT_TRUE(form->RecordFile());
        EXPECT_TRUE(file.startsWith(folders.program + "/Recs/"));
        // The viewer switches from the live processor to the record's signal.
        EXPECT_EQ(form->Viewer()->EcgProcessor(), form->RecordFile()->Signal());
        EXPECT_FALSE(form->Viewer()->FTMode());
        EXPECT_EQ(form->Viewer()->MarkerTimeCount(), 0);
        // The record is shown from its first sample: its traces start at the left.
        Pump(100);
        EXPECT_GT(TracePixels(*form->Viewer(), 0.02, 0.1), 50);
        // About 1.5 s at 1000 Hz gives roughly 1500 samples per lead, well above 500.
        EXPECT_GT(form->RecordFile()->Signal()->EcgLength(), 500);
        EXPECT_EQ(form->RecordFile()->Signal()->EcgChannelCount(), 12);
    }
    // The emulator's connection count is taken before a record is opened from the command line.
    const int connections = rec.server.Connections();
    auto viewer = MakeForm(folders, {file});
    Pump(300);
    // A record given on the command line is opened instead of connecting, so no new connection
    // reaches the emulator.
    EXPECT_EQ(rec.server.Connections(), connections);
    EXPECT_FALSE(viewer->Connected());
    ASSERT_TRUE(viewer->RecordFile());
    EXPECT_EQ(viewer->Viewer()->EcgProcessor(), viewer->RecordFile()->Signal());
}

TEST(KelvorLiveTest, PolarityChangedInTheViewerIsWrittenIntoTheRecord)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    const QString file = RecordSomething(*form);
    ASSERT_TRUE(form->RecordFile());
    EXPECT_FALSE(form->RecordFile()->Flip());
    form->Viewer()->SetFlip(true);
    // The request signal is emitted by hand after setting the flip, which makes the form write the
    // polarity into the record file.
    emit form->Viewer()->FlipChangeRequest();
    form->OpenRecordFile(file);  // read again from disk
    ASSERT_TRUE(form->RecordFile());
    EXPECT_TRUE(form->RecordFile()->Flip());
    EXPECT_TRUE(form->Viewer()->Flip());
}

TEST(KelvorLiveTest, MaxSecondsStopsTheRecordingWhenReachedAndNotOtherwise)
{
    struct Row {
        const char* field;
        bool stops;
    };
    // "60" limits recording to a minute. "0" and non-numeric text set no limit.
    const Row rows[] = {{"60", true}, {"0", false}, {"шестьдесят", false}};
    TSimRecorder rec(Transport::Tcp);
    for (const Row& r : rows) {
        TAppFolders folders;
        folders.WriteConfig(FullModeConfig(rec.address));
        auto form = MakeForm(folders);
        // The record timer reads the window's clock: a minute passes without waiting for it.
        std::int64_t now = 1'000'000;
        // The lambda captures `now` by reference, so the steps below move the window's clock
        // without sleeping.
        form->ClockMs = [&] { return now; };
        ASSERT_TRUE(WaitIntroduced(*form));
        form->MaxSecondsEdit()->setText(QString::fromUtf8(r.field));
        form->StartAction();
        ASSERT_TRUE(WaitFor([&] { return form->Live(); }));
        form->SaveAction();
        ASSERT_TRUE(form->Recording());
        // At 59.9 s the label still shows 00:59, and recording goes on.
        now += 59'900;
        ASSERT_TRUE(WaitFor([&] { return form->RecordTimeLabel()->text() == "00:59"; })) << r.field;
        EXPECT_TRUE(form->Recording()) << r.field;
        // At exactly 60 s the limit of 60 is reached.
        now += 100;
        ASSERT_TRUE(WaitFor([&] { return form->RecordTimeLabel()->text() != "00:59"; })) << r.field;
        if (r.stops) {
            EXPECT_FALSE(form->Recording());
            EXPECT_EQ(form->RecordTimeLabel()->text(), "00:00");
            EXPECT_TRUE(form->RecordFile()) << "the recorded file is opened";
        } else {
            EXPECT_TRUE(form->Recording()) << r.field;
            // Without a limit, recording goes on and the label reaches 01:00.
            EXPECT_EQ(form->RecordTimeLabel()->text(), "01:00");
        }
    }
}

TEST(KelvorLiveTest, LostElectrodeContactBlinksWhileLive)
{
    TAppFolders folders;
    auto o = TSimRecorder::DefaultOptions();
    // ContactOff sets only the first bit.
    o.ContactOff = 0x0001;
    TSimRecorder rec(Transport::Pty, o);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    // The blink timer runs only while live.
    EXPECT_FALSE(form->Electrodes()->TimerActive());
    form->StartAction();
    ASSERT_TRUE(WaitFor([&] { return form->Live(); }));
    ASSERT_TRUE(WaitFor([&] { return form->Electrodes()->TimerActive(); }));
    // The first lead's bit is set, matching ContactOff 0x0001.
    EXPECT_EQ(form->Electrodes()->Model().Leads() & 1, 1);
    EXPECT_TRUE(WaitFor([&] {
        // Any of the first 11 electrodes blinking is enough.
        for (int i = 0; i < 11; ++i)
            if (form->Electrodes()->Model().Blinking(i)) return true;
        return false;
    }));
    form->StartAction();
    // Stopping the live stream stops the blink timer.
    EXPECT_FALSE(form->Electrodes()->TimerActive());
}

TEST(KelvorLiveTest, CableNotConnectedIsShownOncePerStart)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    auto o = TSimRecorder::DefaultOptions();
    o.CableMissing = true;
    TSimRecorder rec(Transport::Tcp, o);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    // Each of two starts must add exactly one message.
    for (int start = 1; start <= 2; ++start) {
        form->StartAction();
        ASSERT_TRUE(WaitFor([&] { return CountShown(boxes, "Кабель ЭКГ не подключен к регистратору") == start; }));
        // After 1.2 s the count is unchanged, so repeated reports during one start do not repeat
        // the message.
        Pump(1200);
        EXPECT_EQ(CountShown(boxes, "Кабель ЭКГ не подключен к регистратору"), start);
        // The stream is stopped only if it is still running, because StartAction toggles.
        if (form->Streaming()) form->StartAction();
        ASSERT_TRUE(WaitFor([&] { return !form->Streaming() && form->StartButton()->isEnabled(); }));
    }
}

TEST(KelvorLiveTest, CableListFollowsTheRecorderModel)
{
    struct Row {
        std::uint16_t model;
        int items;
        const char* first;
        const char* last;
    };
    // Model 60060 offers three cables, and an unknown model offers the full list of 11.
    const Row rows[] = {{60060, 3, "2F (1B)", "V (1B)"}, {12345, 11, "2F (1B)", "10I (12S)"}};
    for (const Row& r : rows) {
        TAppFolders folders;
        auto o = TSimRecorder::DefaultOptions();
        o.Model = r.model;
        TSimRecorder rec(Transport::Tcp, o);
        folders.WriteConfig(FullModeConfig(rec.address));
        auto form = MakeForm(folders);
        ASSERT_TRUE(WaitIntroduced(*form)) << r.model;
        const QStringList items = form->CableListTexts();
        ASSERT_EQ(items.size(), r.items) << r.model;
        EXPECT_EQ(items.first(), QString::fromLatin1(r.first));
        EXPECT_EQ(items.last(), QString::fromLatin1(r.last));
    }
}

TEST(KelvorLiveTest, ChoosingACableIsStoredAndReachesTheProcessorAndTheElectrodes)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address, 250, 8));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    const int i = form->CableBox()->findText("4A (6S)");
    ASSERT_GE(i, 0);
    form->CableBox()->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand as a user's choice
    // would emit it.
    emit form->CableBox()->activated(i);
    EXPECT_EQ(form->Cable(), cc4AMonopolar);
    EXPECT_EQ(form->Processor()->Cable(), cc4AMonopolar);
    EXPECT_EQ(form->Electrodes()->Model().Selected()->CableID, cc4AMonopolar);
    // The chosen cable is persisted to config.ini.
    EXPECT_EQ(TKelvorConfig(folders.program).CableCode(), cc4AMonopolar);
}

TEST(KelvorLiveTest, GainAndFilterButtonsReachTheProcessor)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    // Button 4 gives gain code 6 and button 0 gives 0, so the button index is not the code.
    form->GainButton(4)->click();
    EXPECT_EQ(form->Processor()->GainCode(), 6);
    form->GainButton(0)->click();
    EXPECT_EQ(form->Processor()->GainCode(), 0);
    form->FilterButton(ftHF0005)->click();
    form->FilterButton(ftHF01)->click();
    // ftHF0005 and ftHF01 exclude each other: checking ftHF01 unchecks ftHF0005.
    EXPECT_FALSE(form->FilterButton(ftHF0005)->isChecked());
    EXPECT_TRUE(form->FilterButton(ftHF01)->isChecked());
    // Only ftHF01 of the two bits reaches the processor.
    EXPECT_EQ(form->Processor()->Filters() & (FilterBit(ftHF0005) | FilterBit(ftHF01)), FilterBit(ftHF01));
}

// ---- .tsr mode -----------------------------------------------------------------------

TEST(KelvorTsrTest, RecordingWithTheFilterOnCannotBeSavedAndWithoutItIsSaved)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig("[Configuration]\r\nTsrMode=1\r\nPortAddress=" + rec.address + "\r\n");
    auto form = MakeForm(folders);
    // The clock stays at 0 throughout and is never advanced.
    std::int64_t now = 0;
    form->ClockMs = [&] { return now; };
    ASSERT_TRUE(WaitIntroduced(*form));
    // The .tsr mode offers only these three cables.
    EXPECT_EQ(form->CableListTexts(), QStringList({"2F (1B)", "3A (1S)", "3I (1S)"}));
    for (bool filter : {true, false}) {
        // A click toggles the box, so it is clicked only when its state differs from the wanted
        // one.
        if (form->TsrFilterBox()->isChecked() != filter) form->TsrFilterBox()->click();
        // The filter box controls the ftAC50 bit of the filter set.
        EXPECT_EQ(bool(form->FilterSet() & FilterBit(ftAC50)), filter);
        ASSERT_TRUE(WaitFor([&] { return form->StartButton()->isEnabled(); }));
        form->StartAction();  // records at once in this mode
        EXPECT_FALSE(form->SaveButton()->isEnabled());
        EXPECT_FALSE(form->TsrFilterBox()->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return form->Live(); }));
        // The first seconds of a .tsr recording settle and are dropped.
        Pump(7500);
        // One lead, whatever cable the recorder last had: the .tsr mode offers no other.
        EXPECT_EQ(form->Processor()->EcgChannelCount(), 1);
        // Stopping in this mode enables saving.
        form->StartAction();
        ASSERT_TRUE(form->SaveButton()->isEnabled());
        // The boxes are cleared so that only messages from the save are checked.
        boxes.clear();
        form->SaveAction();
        if (filter) {
            EXPECT_TRUE(Shown(boxes, "Сохранение невозможно. Регистрация выполнена с включенным фильтром."));
            // After the refusal, Save stays enabled.
            EXPECT_TRUE(form->SaveButton()->isEnabled());
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
            // A successful save disables the button until the next recording.
            EXPECT_FALSE(form->SaveButton()->isEnabled());
            EXPECT_TRUE(form->CurrentFileName().endsWith(".tsr"));
            EXPECT_GT(QFileInfo(form->CurrentFileName()).size(), 1000);
        }
    }
}

// ---- Holter study --------------------------------------------------------------------

TEST(KelvorHolterTest, StudyStartIsRefusedBelowHalfChargeAndConfirmedAbove)
{
    // The values 49 and 50 lie on either side of the 50 % threshold.
    for (std::uint8_t battery : {49, 50}) {
        TAppFolders folders;
        // Yes answers both the mode-switch warning and the study confirmations.
        platform::MessageBoxRecorder boxes(platform::MessageResult::Yes);
        auto o = TSimRecorder::DefaultOptions();
        o.BatteryPercent = battery;
        TSimRecorder rec(Transport::Tcp, o);
        folders.WriteConfig(FullModeConfig(rec.address));
        auto form = MakeForm(folders);
        ASSERT_TRUE(WaitIntroduced(*form));
        ASSERT_TRUE(WaitFor([&] { return form->BatteryGauge()->value() == battery; }));
        form->HolterModeButton()->click();
        EXPECT_TRUE(Shown(boxes, "При смене режима работы регистратора, несчитанные записи будут потеряны"));
        EXPECT_TRUE(form->HolterPanel()->isVisibleTo(form.get()));
        EXPECT_EQ(form->HolterButton()->text(), "Запустить");
        boxes.clear();
        form->HolterButton()->click();
        if (battery < 50) {
            // Below 50 % the message shown is language text 117.
            EXPECT_TRUE(Shown(boxes, T(*form, 117)));
            Pump(500);
            // After the refusal, no study is started on the emulator.
            EXPECT_FALSE(rec.sim.HolterRunning());
        } else {
            EXPECT_TRUE(Shown(boxes, "Вы действительно хотите запустить регистратор на холтеровское исследование?"));
            ASSERT_TRUE(WaitFor([&] { return rec.sim.HolterRunning(); }));
            ASSERT_TRUE(WaitFor([&] { return form->HolterButton()->text() == "Остановить"; }));
            EXPECT_TRUE(form->HolterButton()->isEnabled());
            boxes.clear();
            form->HolterButton()->click();
            EXPECT_TRUE(Shown(boxes, "Вы действительно хотите остановить холтеровское исследование?"));
            ASSERT_TRUE(WaitFor([&] { return !rec.sim.HolterRunning(); }));
            ASSERT_TRUE(WaitFor([&] { return form->HolterButton()->text() == "Запустить"; }));
        }
    }
}

TEST(KelvorHolterTest, StudyDurationIsSetInHours)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    ASSERT_TRUE(form->HolterChangeButton()->isEnabled());
    int shownHours = -1;
    // ExecDialog replaces the modal run of the dialog. The lambda reads the shown hours, checks
    // the range 1 to 168 and sets 48.
    form->ExecDialog = [&](QDialog& d) {
        auto* box = d.findChild<QSpinBox*>("seDuration");
        shownHours = box->value();
        EXPECT_EQ(d.windowTitle(), "Параметры исследования");
        EXPECT_EQ(box->minimum(), 1);
        EXPECT_EQ(box->maximum(), 168);
        box->setValue(48);
        return int(QDialog::Accepted);
    };
    form->HolterChangeAction();
    EXPECT_EQ(shownHours, 24);  // the emulator's study lasts a day
    // 48 hours reach the emulator in seconds: 48 × 3600 = 172800.
    ASSERT_TRUE(WaitFor([&] { return rec.sim.Holter().rInvDuration == 48u * 3600u; }));
}

// ---- log panel -------------------------------------------------------------------------

TEST(KelvorLogTest, FullLogGoesToADatedFileWithWindowsLineEnds)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address) + "ShowLog=1\r\n");
    auto form = MakeForm(folders);
    form->show();
    EXPECT_TRUE(form->LogPanel()->isVisible());
    form->FullLogBox()->setChecked(true);
    // The log file name exists once the full log is checked. It is dated to the minute, in the log
    // folder under the program folder.
    const QString name = form->LogFileName();
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(folders.program) +
                                   R"(/log/\d{4}-\d{2}-\d{2}-\d{2}-\d{2}\.log)")
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    ASSERT_TRUE(WaitIntroduced(*form));
    // Level 3 applies while the full log is checked, and level 1 after unchecking.
    EXPECT_EQ(form->Processor()->LogLevel(), 3);
    form->StartAction();
    ASSERT_TRUE(WaitFor([&] { return form->Live(); }));
    form->StartAction();
    // Stopping the stream logs HCancelTransfer, which the wait looks for.
    ASSERT_TRUE(WaitFor([&] { return form->LogText()->toPlainText().contains("HCancelTransfer"); }));
    form->FullLogBox()->setChecked(false);
    EXPECT_EQ(form->Processor()->LogLevel(), 1);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("HCancelTransfer\r\n"));
    // Every newline in the file is preceded by a carriage return.
    EXPECT_EQ(text.count("\n"), text.count("\r\n"));

    form->findChild<QPushButton*>("btnHideLog")->click();
    EXPECT_FALSE(form->LogPanel()->isVisible());
    // Hiding the panel persists ShowLog as off.
    EXPECT_FALSE(TKelvorConfig(folders.program).ShowLog());
}

// ---- files, folders, firmware, demonstration ----------------------------------------------

TEST(KelvorFilesTest, RecordsFolderIsChosenCreatedAndRememberedAndCancelKeepsIt)
{
    TAppFolders folders;
    folders.WriteConfig("[Configuration]\r\nTsrMode=0\r\n");
    auto form = MakeForm(folders);
    const QString before = form->RecordsDir();
    // An empty answer means the dialog was cancelled, and the folder stays as it was.
    form->ChooseFolder = [](const QString&) { return QString(); };
    form->SelectRecordsDir();
    EXPECT_EQ(form->RecordsDir(), before);
    const QString chosen = folders.root.filePath("elsewhere/records");
    form->ChooseFolder = [&](const QString& start) {
        // The chooser starts at the current records folder.
        EXPECT_EQ(start, before);
        return chosen;
    };
    form->SelectRecordsDir();
    // A trailing slash is added, and the missing folders are created.
    EXPECT_EQ(form->RecordsDir(), chosen + "/");
    EXPECT_TRUE(QDir(chosen).exists());
    EXPECT_EQ(form->StatusPanel(2)->text(), chosen + "/");
    EXPECT_EQ(form->RecordsDirButton()->toolTip(), chosen + "/");
    EXPECT_EQ(folders.Store(false)->value("RecordsPath").toString(), chosen + "/");
    form.reset();
    // A new window reads the folder back from the per-user store.
    EXPECT_EQ(MakeForm(folders)->RecordsDir(), chosen + "/");
}

TEST(KelvorFilesTest, OpenRecordIsExportedToEdfAndADamagedFileIsReported)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address));
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    RecordSomething(*form);
    ASSERT_TRUE(form->RecordFile());
    const QString edf = folders.root.filePath("out.edf");
    form->ChooseExportFile = [&](const QString& suggested) {
        // The suggested export name ends in .edf.
        EXPECT_TRUE(suggested.endsWith(".edf"));
        return edf;
    };
    form->EdfButton()->click();
    QFile f(edf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An EDF header begins with the version field "0" padded with spaces.
    EXPECT_TRUE(f.read(8).startsWith("0 "));
    EXPECT_TRUE(Shown(boxes, "Запись сохранена в EDF+"));

    const QString junk = folders.root.filePath("junk.bse");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // 5000 'x' bytes are not a valid record.
    j.write(QByteArray(5000, 'x'));
    j.close();
    boxes.clear();
    form->OpenRecordFile(junk);
    // The message names the damaged file.
    EXPECT_TRUE(Shown(boxes, junk));
    EXPECT_EQ(form->RecordFile(), nullptr);
    // After the failure, the viewer returns to the live processor.
    EXPECT_EQ(form->Viewer()->EcgProcessor(), form->Processor());
}

TEST(KelvorFirmwareTest, Flash0WaitsForTheLoaderWithoutBlockingAndSendsTheImage)
{
    TAppFolders folders;
    // Ok answers the power-on prompt.
    platform::MessageBoxRecorder boxes(platform::MessageResult::Ok);
    TSimRecorder rec(Transport::Tcp);
    folders.WriteConfig(FullModeConfig(rec.address));
    QDir().mkpath(folders.program + "/fw");
    QByteArray image(3000, '\0');
    // Byte i is i·7 truncated to a char, so a shifted or dropped byte changes the comparison.
    for (int i = 0; i < image.size(); ++i) image[i] = char(i * 7);
    QFile fw(folders.program + "/fw/firmware0.bin");
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    fw.write(image);
    fw.close();
    auto form = MakeForm(folders);
    ASSERT_TRUE(WaitIntroduced(*form));
    form->FlashFirmware(0);
    EXPECT_TRUE(Shown(boxes, "Включите прибор, если прибор выключен."));
    // The window disconnects to wait for the loader.
    EXPECT_FALSE(form->Connected());
    // The wait runs on a timer: the window keeps handling events meanwhile.
    bool ticked = false;
    // The single-shot timer firing proves that events are handled while the firmware wait is
    // pending.
    QTimer::singleShot(100, [&] { ticked = true; });
    ASSERT_TRUE(WaitFor([&] { return ticked; }, 1000));
    // Nothing has been sent yet, 100 ms into the wait.
    EXPECT_TRUE(rec.sim.Firmware(false).empty());
    // The transfer has up to 15 s to deliver every byte.
    ASSERT_TRUE(WaitFor([&] { return rec.sim.Firmware(false).size() == std::size_t(image.size()); }, 15000));
    const auto got = rec.sim.Firmware(false);
    // The comparison goes byte by byte, with char converted to uint8_t.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin(), [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

TEST(KelvorDemoTest, EmulatorStartsBesideTheProgramAndEndsWithIt)
{
    App();
    qint64 pid = 0;
    {
        TDemoRecorder demo;
        QString error;
        // Start returns the emulator's TCP address on the loopback interface. On failure, error
        // explains why.
        const QString address = demo.Start(QStringLiteral(BIN_DIR), cc10AMonopolar, &error);
        ASSERT_TRUE(address.startsWith("tcp:127.0.0.1:")) << error.toStdString();
        EXPECT_FALSE(demo.Record().isEmpty());
        pid = demo.ProcessId();
        ASSERT_GT(pid, 0);
        // kill with signal 0 sends nothing; it only checks that the process exists.
        EXPECT_EQ(::kill(pid_t(pid), 0), 0);
    }
    // Once the demo object is destroyed, its process no longer exists.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST(KelvorPortDialogTest, OkTakesAddressAndRateAndACableOutsideTheDialogsSixBecomesCableOne)
{
    TAppFolders folders;
    TSimRecorder rec(Transport::Pty);
    folders.WriteConfig("[Configuration]\r\nTsrMode=0\r\nCableCode=6\r\n");  // cc2H: not one of the dialog's six
    auto form = MakeForm(folders);
    EXPECT_FALSE(form->Connected());
    int shownRate = 0;
    form->ExecDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<TPortSelectForm&>(d);
        shownRate = dlg.MeasFreq();
        dlg.SetAddress(rec.address);
        dlg.SetMeasFreq(500);
        return int(QDialog::Accepted);
    };
    // Clicking the red status box while disconnected opens the dialog.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A release event is sent, because the status box reacts to the button release.
    QApplication::sendEvent(form->StatusBox(), &press);
    // The dialog opened with the default 250 Hz.
    EXPECT_EQ(shownRate, 250);
    ASSERT_TRUE(WaitIntroduced(*form));
    EXPECT_EQ(form->MeasFreq(), 500);
    // Cable 6 is outside the dialog's six cables, so it is replaced by cc2F.
    EXPECT_EQ(form->Cable(), cc2F);
    TKelvorConfig stored(folders.program);
    EXPECT_EQ(stored.MeasFreq(), 500);
    EXPECT_EQ(stored.CableCode(), cc2F);
    EXPECT_EQ(stored.PortAddress(), rec.address);

    // Cancelled, nothing changes.
    form->ConnectAction();
    // A rejected dialog changes nothing in config.ini.
    form->ExecDialog = [](QDialog&) { return int(QDialog::Rejected); };
    form->ShowPortDialog();
    EXPECT_EQ(TKelvorConfig(folders.program).MeasFreq(), 500);
}

TEST(KelvorStartupTest, WindowPlacementIsKeptBetweenRunsAndTheWindowFitsALaptopScreen)
{
    TAppFolders folders;
    // The [ECGFuncTestForm] section holds the stored window placement.
    folders.WriteConfig("[Configuration]\r\nTsrMode=0\r\n[ECGFuncTestForm]\r\nWidth=1250\r\nHeight=800\r\nLeft=30\r\nTop=40\r\nState=0\r\n");
    TKelvorOptions o;
    o.ProgramDir = folders.program;
    {
        TcvECGFuncTestForm form(o);
        // The minimum width fits a 1366-pixel-wide screen.
        EXPECT_LE(form.minimumSizeHint().width(), 1366);
        EXPECT_EQ(form.size(), QSize(1250, 800));
        form.show();
        form.resize(1300, 720);
        Pump(50);
        // Closing writes the placement last set by resize.
        form.close();
    }
    const TWindowPlacement p = TKelvorConfig(folders.program).Placement();
    EXPECT_EQ(p.Width, 1300);
    EXPECT_EQ(p.Height, 720);
    EXPECT_EQ(p.State, 0);
    TcvECGFuncTestForm again(o);
    // A new window takes the saved size.
    EXPECT_EQ(again.size(), QSize(1300, 720));
}

TEST(KelvorConnectFailureTest, SearchForARecorderOutOfReachEndsAndOffersTheButtonAgain)
{
    TAppFolders folders;
    platform::MessageBoxRecorder boxes;
    // No device answers at this address, so the search cannot succeed.
    folders.WriteConfig("[Configuration]\r\nTsrMode=0\r\nPortAddress=00:1A:7D:DA:71:13\r\n");
    auto form = MakeForm(folders);
    // The search starts at construction. The button is disabled and shows the connecting text.
    EXPECT_FALSE(form->ConnectButton()->isEnabled());
    EXPECT_EQ(form->ConnectButton()->text(), "Подключение...");
    // The search is shortened to 200 ms, so it ends within the wait below.
    form->ConnectSearchMs = 200;
    form->ConnectTo("00:1A:7D:DA:71:13", true);  // as the operator asking again
    ASSERT_TRUE(WaitFor([&] { return form->ConnectButton()->isEnabled(); }, 3000));
    EXPECT_EQ(form->ConnectButton()->text(), "Подключить");
    // Because the retry was asked for by the operator, its failure shows a message naming the
    // address.
    EXPECT_TRUE(Shown(boxes, "Ошибка подключения 00:1A:7D:DA:71:13"));
}
