// Rules of the recorder program's window that need no window: cable lists by model,
// beat-marker qualification, gain codes, filter sets, the record timer and its limit,
// configuration defaults and the folders.
#include "recorder/app/KelvorSettings.h"
#include "recorder/app/TcvECGFuncTestForm.h"
#include "recorder/app/WorkflowRules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace kelvor;

namespace {

// Joins each item's Text in list order, so that a whole cable list can be checked with one
// comparison.
QStringList Texts(const std::vector<TCableItem>& items)
{
    QStringList out;
    for (const auto& i : items) out << i.Text;
    return out;
}

}  // namespace

TEST(CableListTest, EveryModelRowInBothModes)
{
    struct Row {
        int model;
        bool tsr;
        QStringList texts;
    };
    // Eleven entries, expected for model 60023 and for the unlisted model 12345 when TSR mode is
    // off.
    const QStringList longList{"2F (1B)", "3A (1S)",  "3I (1S)", "4A (6S)", "4I (6S)", "5A (7S)",
                               "5I (7S)", "7A (9S)",  "7I (9S)", "10A (12S)", "10I (12S)"};
    // Each row pairs a model and TSR flag with the exact list in order. Model 60060 gives the same
    // three entries in both modes. Model 12345 gets eleven entries without TSR but seven with it.
    const Row rows[] = {
        {6000, true, {"2F (1B)", "3A (1S)", "3I (1S)"}},
        {60021, false, {"2F (1B)", "3A (1S)", "3I (1S)", "4A (6S)", "4I (6S)"}},
        {60040, false, {"2F (1B)", "3A (1S)", "3I (1S)", "4A (6S)", "4I (6S)"}},
        {60035, true, {"2A (1S)", "2I (1S)"}},
        {60034, false, {"2A (1S)", "2I (1S)", "3A (6S)", "3I (6S)"}},
        {60033, false, {"2A (1S)", "2I (1S)"}},
        {60060, false, {"2F (1B)", "H (1B)", "V (1B)"}},
        {60060, true, {"2F (1B)", "H (1B)", "V (1B)"}},
        {60070, true,
         {"3A (1S)", "3I (1S)", "5A (2B)", "5I (2B)", "5A (3B)", "5I (3B)", "4A (6S)", "4I (6S)", "5A (7S)",
          "5I (7S)"}},
        {60023, false, longList},
        {12345, false, longList},
        {12345, true, {"2F (1B)", "H (1B)", "V (1B)", "2A (1S)", "2I (1S)", "3A (1S)", "3I (1S)"}},
    };
    // The model and flag in the message name the row that failed.
    for (const Row& r : rows) EXPECT_EQ(Texts(CableItemsForModel(r.model, r.tsr)), r.texts) << r.model << " " << r.tsr;
}

TEST(CableListTest, ItemsCarryTheirCablesAndTheCurrentCableIsFoundByItsLowBits)
{
    // The texts 2F, H and V carry the cables cc2F, cc2H and cc2V in that order.
    const auto items = CableItemsForModel(60060, false);
    EXPECT_EQ(items[0].Cable, cc2F);
    EXPECT_EQ(items[1].Cable, cc2H);
    EXPECT_EQ(items[2].Cable, cc2V);
    // Model 0 yields a list whose tenth entry, at index 9, is the 10A monopolar cable.
    const auto full = CableItemsForModel(0, false);
    EXPECT_EQ(full[9].Cable, cc10AMonopolar);
    // The 0x80 bit on the given cable ID is ignored, because only the low bits are matched, so the
    // search still finds index 9.
    EXPECT_EQ(CableItemIndex(full, TCableID(0x80 | cc10AMonopolar)), 9);
    // The 60060 list has no 10A entry, so the lookup reports -1.
    EXPECT_EQ(CableItemIndex(items, cc10AMonopolar), -1);
}

TEST(BeatMarkerTest, FirmwareThresholdsByModel)
{
    // The major version sits at bit 48 and the minor at bit 32. The thresholds therefore compare
    // code >> 32, which equals major × 65536 + minor.
    auto fw = [](std::int64_t major, std::int64_t minor) { return (major << 48) | (minor << 32); };
    struct Row {
        const char* model;
        std::int64_t code;
        bool shown;
    };
    // Thresholds shown here: CV06000.22 needs 1.125, CV06000.70 needs 1.148, plain CV06000 needs
    // 0.59 and CV12010 needs 0.19. KELVOR-12 qualifies even with a zero code.
    const Row rows[] = {
        {"CV06000.22", fw(1, 124), false}, {"CV06000.22", fw(1, 125), true},  // 65661 = 1 × 65536 + 125
        {"CV06000.60", fw(1, 125), true},  {"CV06000.70", fw(1, 147), false},
        {"CV06000.70", fw(1, 148), true},  {"CV06000", fw(0, 58), false},
        {"CV06000", fw(0, 59), true},      {"CV12010", fw(0, 18), false},
        {"CV12010", fw(0, 19), true},      {"CV06000.21", fw(1, 100), false},  // 65636 is not enough
        {"CV06000.33", fw(1, 101), true},  {"KELVOR-12", 0, true},
    };
    // The message prints code >> 32, the same combined number used in the row comments.
    for (const Row& r : rows)
        EXPECT_EQ(BeatMarkersQualify(QString::fromLatin1(r.model), r.code), r.shown) << r.model << " " << (r.code >> 32);
}

TEST(GainTest, SelectorsMapToCodesAndBack)
{
    // Selector positions 0 to 4 map to codes 0, 1, 3, 5 and 6, so codes 2 and 4 have no selector.
    const int codes[] = {0, 1, 3, 5, 6};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GainSelectorIndex(codes[i]), i);
        EXPECT_EQ(GainCodeOfSelector(i), codes[i]);
    }
    // A selector of -1 (out of range) falls back to code 1.
    EXPECT_EQ(GainCodeOfSelector(-1), 1);
    EXPECT_EQ(GainSelectorIndex(2), -1);
}

TEST(FilterTest, HighPassButtonsAreExclusiveAndOthersToggleAlone)
{
    std::uint16_t f = FilterBit(ftHF0005) | FilterBit(ftAC50);
    // Turning on HF01 clears HF0005, the high-pass bit that was set, and leaves AC50 alone.
    f = ToggleFilter(f, ftHF01, true);
    EXPECT_EQ(f, FilterBit(ftHF01) | FilterBit(ftAC50));
    // LF is not a high-pass bit, so it is added without touching HF01. HF005 then replaces HF01.
    f = ToggleFilter(f, ftLF, true);
    f = ToggleFilter(f, ftHF005, true);
    EXPECT_EQ(f, FilterBit(ftHF005) | FilterBit(ftAC50) | FilterBit(ftLF));
    // Switching a non-high-pass filter off clears only its own bit.
    f = ToggleFilter(f, ftAC50, false);
    EXPECT_EQ(f, FilterBit(ftHF005) | FilterBit(ftLF));
}

TEST(FilterTest, TsrFilterBoxKeepsTheModuleFiltersAndSetsItsOwn)
{
    // These five module bits pass through TsrFilterSet unchanged whichever way the box is set.
    const std::uint16_t kept = FilterBit(ftADS) | FilterBit(ftAC60) | FilterBit(ftF25) | FilterBit(ftF35) | FilterBit(ftFQRS);
    const std::uint16_t before = kept | FilterBit(ftHF0005) | FilterBit(ftHF001) | FilterBit(ftHF005) | FilterBit(ftLF);
    // With the box on, the high-pass choice collapses to HF01, and AC50, LF and Finger are set.
    EXPECT_EQ(TsrFilterSet(before, true),
              kept | FilterBit(ftAC50) | FilterBit(ftHF01) | FilterBit(ftLF) | FilterBit(ftFinger));
    // With the box off, AC50, Finger and LF are cleared, while HF01 stays.
    EXPECT_EQ(TsrFilterSet(before | FilterBit(ftAC50) | FilterBit(ftFinger), false), kept | FilterBit(ftHF01));
}

TEST(RecordTimerTest, TextAndLimit)
{
    // The input is milliseconds truncated to whole seconds: 59999 shows 00:59. Minutes do not wrap
    // into hours, so 6000000 ms shows 100:00.
    EXPECT_EQ(RecordTimeText(0), "00:00");
    EXPECT_EQ(RecordTimeText(59999), "00:59");
    EXPECT_EQ(RecordTimeText(61000), "01:01");
    EXPECT_EQ(RecordTimeText(6000000), "100:00");
    EXPECT_EQ(MaxRecordSeconds("60"), 60);
    // Spaces are trimmed. Zero, negative, non-numeric and empty text all give 0.
    EXPECT_EQ(MaxRecordSeconds(" 5 "), 5);
    EXPECT_EQ(MaxRecordSeconds("0"), 0);
    EXPECT_EQ(MaxRecordSeconds("-3"), 0);
    EXPECT_EQ(MaxRecordSeconds("сорок"), 0);
    EXPECT_EQ(MaxRecordSeconds(""), 0);
}

TEST(HolterRuleTest, AStudyRunsOnlyWithDurationAndStartCodeFour)
{
    // A study counts as running only when the duration is non-zero and the start code is exactly
    // 4.
    TRecordingState s;
    s.rDuration = 3600;
    s.rStartCode = 4;
    EXPECT_TRUE(HolterStudyRunning(s));
    s.rStartCode = 1;
    EXPECT_FALSE(HolterStudyRunning(s));
    s.rStartCode = 4;
    s.rDuration = 0;
    EXPECT_FALSE(HolterStudyRunning(s));
}

TEST(ConfigTest, MissingFileGivesTheTsrModeDefaultsAndBadValuesKeepThem)
{
    QTemporaryDir dir;
    {
        // The folder has no config.ini yet, so every value is a default.
        TKelvorConfig c(dir.path());
        EXPECT_TRUE(c.TsrMode());
        EXPECT_EQ(c.CableCode(), cc2F);
        EXPECT_EQ(c.MeasFreq(), 250);
        EXPECT_FALSE(c.ShowLog());
    }
    QFile f(dir.filePath("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // TsrMode=0 is read. The unreadable MeasFreq keeps 250, while the unreadable CableCode gives
    // cc3ABipolar once TSR mode is off.
    f.write("[Configuration]\r\nTsrMode=0\r\nMeasFreq=abc\r\nCableCode=x\r\nShowLog=1\r\n");
    f.close();
    TKelvorConfig full(dir.path());
    EXPECT_FALSE(full.TsrMode());
    EXPECT_EQ(full.MeasFreq(), 250);
    EXPECT_EQ(full.CableCode(), cc3ABipolar);
    EXPECT_TRUE(full.ShowLog());
}

TEST(ConfigTest, TsrModeForcesTheRateAndChangesAreWrittenAtOnce)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("config.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Configuration]\r\nTsrMode=1\r\nMeasFreq=1000\r\n");
    f.close();
    TKelvorConfig c(dir.path());
    // TSR mode forces 250 even though the file asks for 1000.
    EXPECT_EQ(c.MeasFreq(), 250);
    c.SetCableCode(cc2H);
    c.SetPlacement({800, 600, 10, 20, 2, true});
    // A second object on the same folder, created while the first still exists, sees the new cable
    // and placement. So each setter writes to the file straight away.
    TKelvorConfig again(dir.path());
    EXPECT_EQ(again.CableCode(), cc2H);
    const TWindowPlacement p = again.Placement();
    EXPECT_EQ(p.Width, 800);
    EXPECT_EQ(p.Top, 20);
    EXPECT_EQ(p.State, 2);
}

TEST(FolderTest, WritableProgramFolderHoldsTheDataAndItsCheckFileGoesOnRelease)
{
    QTemporaryDir dir;
    // A writable program folder becomes DataDir with a trailing slash, and chk.tmp is left in it
    // until ReleaseFolders.
    const TKelvorFolders f = ChooseFolders(dir.path());
    EXPECT_EQ(f.DataDir, dir.path() + "/");
    EXPECT_TRUE(QFile::exists(dir.filePath("chk.tmp")));
    EXPECT_EQ(DefaultRecordsDir(dir.path()), dir.path() + "/Recs/");
    ReleaseFolders(f);
    EXPECT_FALSE(QFile::exists(dir.filePath("chk.tmp")));
}

TEST(FolderTest, ProgramFolderThatCannotBeWrittenSendsDataAndRecordsToTheUsersFolders)
{
    QTemporaryDir home;
    // HOME and XDG_DATA_HOME are pointed into the temporary folder, so the user folders that
    // QStandardPaths returns land there.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(".local/share").toUtf8());
    // A folder below a plain file can never be created or written, even by root.
    QFile plain(home.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The program folder would sit below a plain file, so it cannot be written.
    const QString program = home.filePath("plain/prog");
    const TKelvorFolders f = ChooseFolders(program);
    // Data moves to XDG_DATA_HOME/Kelvor/, which is created, and no check file is made.
    EXPECT_EQ(f.DataDir, home.filePath(".local/share") + "/Kelvor/");
    EXPECT_TRUE(QDir(f.DataDir).exists());
    EXPECT_TRUE(f.CheckFile.isEmpty());
    EXPECT_EQ(DefaultRecordsDir(program),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Kelvor/");
    EXPECT_TRUE(DefaultRecordsDir(program).startsWith(home.path()));
}

TEST(DisplayRateTest, EveryKthScreenRefreshAtMostTheCap)
{
    struct Row {
        double screenHz;
        int intervalMs;
    };
    // The cap is 25 Hz, and each refresh rate is divided by the smallest k that keeps it at or
    // below the cap. For example, 60/3 = 20 Hz gives 50 ms, 144/6 = 24 Hz gives 41.67, rounded to
    // 42, and 59.94/3 gives 50.05, rounded to 50.
    const Row rows[] = {{60, 50}, {50, 40}, {75, 40}, {144, 42}, {25, 40}, {20, 50}, {59.94, 50}};
    for (const Row& r : rows) EXPECT_EQ(DisplayIntervalMs(r.screenHz, 25.0), r.intervalMs) << r.screenHz;
}
