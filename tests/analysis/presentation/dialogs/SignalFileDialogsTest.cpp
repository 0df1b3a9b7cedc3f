// The save and load commands of signal files with a scripted file-name question and
// scripted message boxes, on a real signal model over the engine module.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/presentation/dialogs/SignalFileDialogs.h"
#include "platform/MessageBox.h"
#include "tests/analysis/signal/SignalTestSupport.h"

using namespace tessaryn;
using namespace tessaryn::dialogs;
namespace fs = std::filesystem;

namespace {

// Keeps every box and answers from a script (Ok once the script is used up).
class ScriptedBoxes {
public:
    // Installs a presenter that records each box request and pops the next scripted reply, falling
    // back to Ok when the script is empty. The lambda captures this, so the object must stay alive
    // while it is the installed presenter.
    explicit ScriptedBoxes(std::deque<platform::MessageResult> replies = {}) : replies_(std::move(replies)) {
        previous_ = platform::setMessageBoxPresenter([this](const platform::MessageBoxRequest& r) {
            boxes.push_back(r);
            if (replies_.empty()) return platform::MessageResult::Ok;
            const auto reply = replies_.front();
            replies_.pop_front();
            return reply;
        });
    }
    // Restoring the previous presenter lets two instances nest: in the overwrite test `no` is
    // installed over `boxes` and gets every later box, then destruction in reverse order puts back
    // `boxes` and finally the original presenter.
    ~ScriptedBoxes() { platform::setMessageBoxPresenter(previous_); }
    std::vector<platform::MessageBoxRequest> boxes;

private:
    std::deque<platform::MessageResult> replies_;
    platform::MessageBoxPresenter previous_;
};

// A directory per process id under the temp directory, so concurrent test runs do not share files;
// only the folder is created, never the file.
fs::path scratch(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("file_dialogs_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// Reads the whole file as raw bytes, so comparing it with asText of an image checks byte for byte.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Parent folders are created first so tests can write into subfolders such as "sub"; the temporary
// stream is flushed and closed at the end of the statement.
void writeText(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The header is fixed so loads can be checked against it: name "Изфайла" (which a load must never
// take as the patient), start 05.03.2009 14:07:33, and a default period of 1/512 = 0.001953125,
// the text the damaged-file test searches for.
std::vector<std::uint8_t> tsrImage(const std::vector<double>& mv, double period = 1.0 / 512) {
    TsrHeader h;
    h.lastName = "Изфайла";
    h.samplePeriodSec = period;
    h.start = TsrDateTime{2009, 3, 5, 14, 7, 33};
    return *writeTsr(h, mv).value;
}

// Turns an image into a string of the same bytes, for comparison with readText.
std::string asText(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Removing the settings file gives each test empty remembered folders. The members must stay in
// this order, because context is built from ini and asker; its empty third field is the patient
// chooser and false the English flag, both assigned by later tests.
struct Fixture : ::testing::Test {
    Fixture() {
        signal_test::app();
        fs::remove(ini.path());
    }
    // A measurement on screen: 4 s of spikes, 75 per minute.
    void loadSomething(TSignal& s) {
        // 4 s at 512 Hz gives 2048 samples, the count the damaged-load cases expect to survive,
        // and "Прежнее" is the caption they expect to keep.
        ASSERT_TRUE(loadStoredSignal(s, signal_test::spikeTrain(4.0, 512, 0.8, 1.0), 40000.5, "Прежнее", 1.0 / 512));
    }
    platform::IniFile ini{scratch("settings.ini").string()};
    TScriptedFileNameAsker asker;
    TFileDialogContext context{ini, asker, {}, false};
};

using SaveDialog = Fixture;
using LoadDialog = Fixture;

// Both answers name the same existing file with filter 1. The first overwrite question is answered
// No, so the name is asked again, and the second Yes lets the save replace "old" with the filter-1
// image.
TEST_F(SaveDialog, NoToOverwriteAsksAgainAndYesReplacesTheFile) {
    TSignal s(signal_test::engine());
    loadSomething(s);
    const fs::path target = scratch("over.tsr");
    writeText(target, "old");

    ScriptedBoxes boxes({platform::MessageResult::No, platform::MessageResult::Yes});
    asker.answer(target.string(), 1);
    asker.answer(target.string(), 1);
    EXPECT_TRUE(SaveToFileDialog(s, context));
    ASSERT_EQ(asker.questions().size(), 2u);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.text, "Файл " + target.string() + " уже существует. Перезаписать?");
        EXPECT_EQ(b.caption, "Подтверждение");
        EXPECT_EQ(b.buttons, platform::MessageButtons::YesNo);
    }
    EXPECT_EQ(readText(target), asText(BuildFileImage(s, 1)));

    // No, then cancel: the command ends and the file stays.
    writeText(target, "old");
    // Installed over `boxes`, this instance takes the single No; the asker then cancels, so the
    // command fails and the file keeps "old".
    ScriptedBoxes no({platform::MessageResult::No});
    asker.answer(target.string(), 1);
    asker.cancel();
    EXPECT_FALSE(SaveToFileDialog(s, context));
    EXPECT_EQ(readText(target), "old");
}

// Filter index 4 is the R-R choice; its image is written exactly as BuildFileImage(s, 4) builds it
// and differs from the filter-1 image.
TEST_F(SaveDialog, TheChosenFilterDecidesTheImage) {
    TSignal s(signal_test::engine());
    // A real recording, so that the engine finds R peaks for the R-R file.
    ASSERT_TRUE(loadTsrFile(s, std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr").ok);
    const fs::path target = scratch("rr.dtd");
    fs::remove(target);
    ScriptedBoxes boxes;
    asker.answer(target.string(), 4);
    ASSERT_TRUE(SaveToFileDialog(s, context));
    EXPECT_TRUE(boxes.boxes.empty());
    const auto rr = BuildFileImage(s, 4);
    // The R-R image is checked as whole 8-byte records; 3 minutes at about 75 beats a minute gives
    // roughly 225 beats, so more than 200 records are required.
    ASSERT_EQ(rr.size() % 8, 0u);
    ASSERT_GT(rr.size(), 8u * 200);  // record 100 beats about 75 times a minute
    EXPECT_EQ(readText(target), asText(rr));
    EXPECT_NE(asText(rr), asText(BuildFileImage(s, 1)));
}

// A signal with nothing loaded gives one message box and no file, even though a name was answered.
TEST_F(SaveDialog, NothingToSaveIsSaidAndNoFileIsMade) {
    TSignal empty(signal_test::engine());
    const fs::path target = scratch("none.tsr");
    fs::remove(target);
    ScriptedBoxes boxes;
    asker.answer(target.string(), 1);
    EXPECT_FALSE(SaveToFileDialog(empty, context));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Нет данных для сохранения");
    EXPECT_FALSE(fs::exists(target));
}

// Covers two write failures: a folder that does not exist, and a file size limit hit part-way
// through replacing an existing file.
TEST_F(SaveDialog, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    TSignal s(signal_test::engine());
    loadSomething(s);
    const fs::path missingFolder = scratch("no_such_folder") / "x.tsr";
    fs::remove_all(missingFolder.parent_path());
    {
        ScriptedBoxes boxes;
        asker.answer(missingFolder.string(), 1);
        EXPECT_FALSE(SaveToFileDialog(s, context));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Не удаётся создать файл " + missingFolder.string());
        EXPECT_EQ(boxes.boxes[0].caption, "Ошибка");
    }
    // The disk fills up halfway (a file size limit, which binds root too): the file
    // that was there is still whole.
    const fs::path kept = scratch("kept.tsr");
    writeText(kept, "old measurement");
    // The image must exceed the 4096-byte limit set below, or the write would succeed.
    ASSERT_GT(BuildFileImage(s, 1).size(), 4096u);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    ScriptedBoxes boxes({platform::MessageResult::Yes});
    asker.answer(kept.string(), 1);
    const bool saved = SaveToFileDialog(s, context);
    // The limit and handler are restored right after the call, before any assertion can end the
    // test with them still in force.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    // Box 0 is the overwrite question answered Yes, box 1 the write error.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, "Не удаётся создать файл " + kept.string());
    EXPECT_TRUE(readText(kept) == "old measurement") << "the file to be replaced was damaged";
    // No file whose name starts with "kept.tsr." may remain beside the target after the failed
    // save.
    for (const auto& e : fs::directory_iterator(kept.parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind("kept.tsr.", 0), std::string::npos) << "left behind: " << e.path();
}

// The patient chooser runs once per load; a chosen patient sets name and key 7, while no choice
// leaves an empty name, key -1 and the caption "Измерение из файла".
TEST_F(LoadDialog, TheFileTakesThePatientChosenInTheDatabaseOrNone) {
    const fs::path file = scratch("good.tsr");
    writeText(file, asText(tsrImage(signal_test::spikeTrain(3.0, 512, 0.8, 1.0))));
    struct Case {
        std::optional<std::string> patient;
        std::string caption;
    } cases[] = {
        {"Петров Пётр Петрович", "Петров Пётр Петрович - 05.03.2009 14:07:33"},
        {std::nullopt, "Измерение из файла - 05.03.2009 14:07:33"},
    };
    for (const auto& c : cases) {
        TSignal s(signal_test::engine());
        s.identity().PatientName = "Прежний";
        int asked = 0;
        context.choosePatient = [&]() -> std::optional<TSignalIdentity> {
            ++asked;
            if (!c.patient) return std::nullopt;
            TSignalIdentity id;
            id.PatientKey = 7;
            id.PatientName = *c.patient;
            return id;
        };
        ScriptedBoxes boxes;
        asker.answer(file.string());
        ASSERT_TRUE(LoadTsrFileDialog(s, context));
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(s.Caption(), c.caption);
        EXPECT_EQ(s.identity().PatientName, c.patient.value_or(""));  // never the file's own "Изфайла"
        EXPECT_EQ(s.identity().PatientKey, c.patient ? 7 : -1);
        // 3 s at 512 Hz: 1536 samples, and a freshly loaded measurement counts as unchanged.
        EXPECT_EQ(s.receivedCount(), 3 * 512);
        EXPECT_TRUE(s.Unchanged());
    }
}

// Each broken file must fail with one error box, never ask for a patient, and leave the earlier
// 2048-sample measurement, caption and name as they were.
TEST_F(LoadDialog, ADamagedFileLeavesThePreviousMeasurement) {
    const std::string good = asText(tsrImage(std::vector<double>(1000, 0.25)));
    std::string badPeriod = good;
    const std::string period = "0.001953125";
    ASSERT_NE(badPeriod.find(period), std::string::npos);
    // The header stores the period as text, so putting a letter into it damages only that field.
    badPeriod.replace(badPeriod.find(period), period.size(), "0.00x953125");
    struct Case {
        std::string name;
        std::optional<std::string> bytes;  // none: the file is missing
        std::string message;               // without the path for a missing file
    } cases[] = {
        {"magic.tsr", "Tessaryn File v2" + good.substr(16), "Неизвестный формат данных."},
        {"cut.tsr", good.substr(0, good.size() - 7), "Неожиданный конец файла."},
        {"period.tsr", badPeriod, "Ошибка"},
        {"missing.tsr", std::nullopt, "Не удаётся открыть файл "},
    };
    for (const auto& c : cases) {
        TSignal s(signal_test::engine());
        loadSomething(s);
        s.identity().PatientName = "Прежний";
        const fs::path file = scratch(c.name);
        fs::remove(file);
        if (c.bytes) writeText(file, *c.bytes);
        bool asked = false;
        context.choosePatient = [&] {
            asked = true;
            return std::optional<TSignalIdentity>{};
        };
        ScriptedBoxes boxes;
        asker.answer(file.string());
        EXPECT_FALSE(LoadTsrFileDialog(s, context)) << c.name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        // Only for the missing file is the path appended to the message.
        EXPECT_EQ(boxes.boxes[0].text, c.message + (c.bytes ? "" : file.string())) << c.name;
        EXPECT_EQ(boxes.boxes[0].kind, platform::MessageKind::Error) << c.name;
        EXPECT_FALSE(asked) << c.name << ": no patient is chosen for a file that is not loaded";
        EXPECT_EQ(s.Caption(), "Прежнее") << c.name;
        EXPECT_EQ(s.receivedCount(), 4 * 512) << c.name;
        EXPECT_EQ(s.identity().PatientName, "Прежний") << c.name;
    }
}

// Saving_TSR is seeded with "/start/here" and written to disk. A cancelled load leaves it as is,
// the load of m.tsr stores its folder, and the save, sharing the key, starts there; the partner
// key has nothing stored, so its question opens at the current directory.
TEST_F(LoadDialog, TheFolderOfTheChosenFileIsRememberedPerPurpose) {
    ini.writeString("Settings_Paths", "Saving_TSR", "/start/here");
    ASSERT_TRUE(ini.save());
    TSignal s(signal_test::engine());
    ScriptedBoxes boxes;

    asker.cancel();  // a cancelled dialog remembers nothing
    EXPECT_FALSE(LoadTsrFileDialog(s, context));
    const fs::path chosen = scratch("sub") / "m.tsr";
    writeText(chosen, asText(tsrImage(std::vector<double>(600, 0.1))));
    asker.answer(chosen.string());
    EXPECT_TRUE(LoadTsrFileDialog(s, context));
    asker.cancel();
    EXPECT_FALSE(SaveToFileDialog(s, context));
    const fs::path partner = scratch("partner") / "p.ecg";
    asker.answer(partner.string());
    // The partner file is never written, so the load returns 1, yet its folder is still stored
    // because a name was chosen.
    EXPECT_EQ(LoadMarvolenFile(s, context, "", false, false), 1);

    ASSERT_EQ(asker.questions().size(), 4u);
    EXPECT_EQ(asker.questions()[0].folder, "/start/here");
    EXPECT_EQ(asker.questions()[1].folder, "/start/here");
    EXPECT_EQ(asker.questions()[2].folder, chosen.parent_path().string()) << "saving shares the purpose";
    EXPECT_EQ(asker.questions()[3].folder, fs::current_path().string()) << "nothing remembered yet";
    // A fresh IniFile read from the same path shows the folders were saved to disk, not only held
    // in memory.
    const platform::IniFile onDisk(ini.path());
    EXPECT_EQ(onDisk.readString("Settings_Paths", "Saving_TSR", ""), chosen.parent_path().string());
    EXPECT_EQ(onDisk.readString("Settings_Paths", "LoadFromMarvolenFile", ""), partner.parent_path().string());
}

// Three queued cancels answer the save, TSR load and partner load questions; cancelling shows no
// box.
TEST_F(LoadDialog, EnglishDialogsShowTheEnglishTitlesAndFilters) {
    context.english = true;
    TSignal s(signal_test::engine());
    ScriptedBoxes boxes;
    asker.cancel();
    asker.cancel();
    asker.cancel();
    EXPECT_FALSE(SaveToFileDialog(s, context));
    EXPECT_FALSE(LoadTsrFileDialog(s, context));
    EXPECT_EQ(LoadMarvolenFile(s, context, "", true, false), 1);
    EXPECT_TRUE(boxes.boxes.empty()) << "cancelling is not a failure to report";
    ASSERT_EQ(asker.questions().size(), 3u);
    EXPECT_EQ(asker.questions()[0].mode, TFileQuestion::Mode::Save);
    EXPECT_EQ(asker.questions()[0].title, "Enter filename");
    EXPECT_EQ(asker.questions()[0].filter,
              "Tessaryn files (*.tsr)|*.tsr|Filtered signals (*.fpp)|*.fpp|Smoothed signals (*.fpp)|*.fpp|"
              "R-R интервалы (*.dtd)|*.dtd");
    EXPECT_EQ(asker.questions()[1].filter, "Tessaryn files (*.tsr)|*.tsr");
    EXPECT_EQ(asker.questions()[2].filter, "Marvolen files (*.*)|*.*");
    EXPECT_EQ(nameFilters(asker.questions()[0].filter),
              (std::vector<std::string>{"Tessaryn files (*.tsr)", "Filtered signals (*.fpp)", "Smoothed signals (*.fpp)",
                                        "R-R интервалы (*.dtd)"}));
    // A pattern already shown in its label adds nothing; otherwise it is appended in parentheses,
    // as "Файлы (*.a)" with "*.a;*.b" gives "Файлы (*.a) (*.a;*.b)".
    EXPECT_EQ(nameFilters("Файлы (*.a)|*.a;*.b"), (std::vector<std::string>{"Файлы (*.a) (*.a;*.b)"}));

    // The flag is read at each question, so the fourth question, asked after switching back, gets
    // the Russian title and filters.
    context.english = false;
    asker.cancel();
    EXPECT_FALSE(SaveToFileDialog(s, context));
    EXPECT_EQ(asker.questions()[3].title, "Введите имя файла");
    EXPECT_EQ(asker.questions()[3].filter,
              "Файлы Тессарина (*.tsr)|*.tsr|Фильтрованные сигналы (*.fpp)|*.fpp|Сглаженные сигналы (*.fpp)|*.fpp|"
              "R-R intervals (*.dtd)|*.dtd");
}

// Two groups of four 10-bit samples: 15 samples at 512 Hz, patient 4660.
std::string partnerFile(char magic1 = 'V') {
    // 32 header bytes followed by 10 data bytes; byte 1 is the magic the 'X' variant breaks for
    // the bad-format case.
    std::string b(32, '\0');
    b[0] = 'M';
    b[1] = magic1;
    b[4] = 0x14;  // 14:07
    b[5] = 0x07;
    b[6] = 0x05;  // 05.03.2009
    b[7] = 0x03;
    b[8] = 0x09;
    b[13] = 32;
    b[15] = 0x02;
    b[16] = 0x34;
    b[17] = 0x12;
    b[19] = 10;
    b[20] = 1;
    return b + std::string(10, '\0');
}

// With flags false,true a bad file returns 1 and shows nothing; with true,false it shows the
// format message with the path and the code "[2]", and the previous caption stays.
TEST_F(LoadDialog, APartnerFileNamesItsPatientOrFailsWithItsCode) {
    const fs::path good = scratch("good.ecg");
    const fs::path bad = scratch("bad.ecg");
    writeText(good, partnerFile());
    writeText(bad, partnerFile('X'));
    TSignal s(signal_test::engine());
    loadSomething(s);
    ScriptedBoxes boxes;

    EXPECT_EQ(LoadMarvolenFile(s, context, bad.string(), false, true), 1);
    EXPECT_TRUE(boxes.boxes.empty()) << "the watcher shows no error";
    EXPECT_EQ(LoadMarvolenFile(s, context, bad.string(), true, false), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Неизвестный формат данных." + bad.string() + " [2]");
    EXPECT_EQ(s.Caption(), "Прежнее");

    int number = 0;
    // The optional last argument receives the patient number; the caption shows seconds as 00
    // because the header gives only hours and minutes.
    EXPECT_EQ(LoadMarvolenFile(s, context, good.string(), false, true, &number), 0);
    EXPECT_EQ(number, 4660);
    EXPECT_EQ(s.Caption(), "Пациент 4660 - 05.03.2009 14:07:00");
    EXPECT_EQ(s.receivedCount(), 15);
    EXPECT_TRUE(s.Unchanged());

    // With true,false the same file gets no patient and the caption "Измерение из файла
    // Марволена".
    EXPECT_EQ(LoadMarvolenFile(s, context, good.string(), true, false), 0);
    EXPECT_EQ(s.Caption(), "Измерение из файла Марволена - 05.03.2009 14:07:00") << "no database: no patient";
}

}  // namespace
