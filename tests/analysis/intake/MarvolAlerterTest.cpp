// The partner-recorder watcher on a real folder: files still being written wait,
// damaged files go aside, good ones are loaded through the intake and stored.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "IntakeTestSupport.h"
#include "analysis/core/intake/TMarvolAlerter.h"
#include "platform/IniFile.h"

using namespace tessaryn;
using namespace intake_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A partner file of patient 12345 recorded 05.03.2009 14:07: 32-byte header and
// `groups` groups of four 10-bit samples (five bytes each).
Bytes partnerFile(int groups) {
    Bytes b(32, 0);
    b[0] = 'M', b[1] = 'V';
    b[4] = 0x14, b[5] = 0x07, b[6] = 0x05, b[7] = 0x03, b[8] = 0x09;
    b[13] = 32;
    b[15] = 0x02;
    b[16] = 0x39, b[17] = 0x30;
    b[19] = 10;
    b[20] = 1;
    for (int g = 0; g < groups; ++g)
        for (std::uint8_t x : {0x10, 0x20, 0x30, 0x40, 0xAA}) b.push_back(x);
    return b;
}

void write(const fs::path& p, const Bytes& b, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream out(p, std::ios::binary | mode);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Watcher {
    fs::path folder;
    Rig rig;
    std::vector<int> lookedUp;
    std::optional<int> patientKey = 40;
    int savedId = 7;
    std::vector<int> loadedIds;
    TMarvolAlerter alerter;

    explicit Watcher(const std::string& name)
        : folder(fresh(name)),
          rig(folder.string()),  // no driver modules here: the watcher needs none
          alerter(*rig.intake, rig.signal, hooks()) {
        alerter.WatchFolder = folder;
        alerter.SetAutoLoad(true);
    }
    static fs::path fresh(const std::string& name) {
        const fs::path p = fs::temp_directory_path() / ("marvol_" + std::to_string(::getpid())) / name;
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }
    TMarvolAlerter::Hooks hooks() {
        TMarvolAlerter::Hooks h;
        h.findPatient = [this](int number) {
            lookedUp.push_back(number);
            return patientKey;
        };
        h.saveToDatabase = [this](int) { return savedId; };
        h.loadFromDatabase = [this](int id) {
            loadedIds.push_back(id);
            return true;
        };
        return h;
    }
};

// A file that is still growing, or locked by its writer, is not taken (and so not
// judged damaged); once it stays the same for a tick it is loaded and put away.
TEST(MarvolAlerter, FileStillBeingWrittenWaitsForALaterTick) {
    Watcher w("writing");
    const fs::path file = w.folder / "a.ecg";
    const Bytes whole = partnerFile(256);
    write(file, Bytes(whole.begin(), whole.begin() + 40));
    EXPECT_FALSE(w.alerter.tick());
    write(file, Bytes(whole.begin() + 40, whole.end()), std::ios::app);
    EXPECT_FALSE(w.alerter.tick());  // grew since the last look
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(w.folder / TMarvolAlerter::kFailedFolder / "a.ecg"));
    EXPECT_EQ(w.rig.signal.state(), TSignal::TState::Empty);

    ASSERT_TRUE(w.alerter.tick());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(w.folder / TMarvolAlerter::kProcessedFolder / "a.ecg"));
    EXPECT_EQ(w.rig.signal.receivedCount(), 2 * 256 * 4 - 1);
    EXPECT_EQ(w.rig.signal.Kind(), skStored);
    EXPECT_EQ(w.rig.signal.Caption(), "Пациент 12345 - 05.03.2009 14:07:00");

    // A writer that holds a lock keeps its file, however long it stays unchanged.
    const fs::path locked = w.folder / "b.ecg";
    write(locked, whole);
    const int fd = ::open(locked.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(w.alerter.tick());
    EXPECT_FALSE(w.alerter.tick());
    ::close(fd);
    EXPECT_TRUE(w.alerter.tick());
    EXPECT_TRUE(fs::exists(w.folder / TMarvolAlerter::kProcessedFolder / "b.ecg"));
}

// A file that cannot be decoded goes to ECGs_Failed, beside an earlier one of the
// same name, and the signal on screen stays.
TEST(MarvolAlerter, DamagedFileIsMovedToFailed) {
    Watcher w("damaged");
    Bytes bad = partnerFile(16);
    bad[0] = 'X';
    fs::create_directories(w.folder / TMarvolAlerter::kFailedFolder);
    write(w.folder / TMarvolAlerter::kFailedFolder / "c.ecg", {1, 2, 3});
    write(w.folder / "c.ecg", bad);
    EXPECT_FALSE(w.alerter.tick());
    ASSERT_TRUE(w.alerter.tick());
    EXPECT_FALSE(fs::exists(w.folder / "c.ecg"));
    EXPECT_EQ(fs::file_size(w.folder / TMarvolAlerter::kFailedFolder / "c.ecg"), 3u);
    EXPECT_EQ(fs::file_size(w.folder / TMarvolAlerter::kFailedFolder / "c (2).ecg"), bad.size());
    EXPECT_EQ(w.alerter.secondLine().text, "Загрузка не успешна!");
    EXPECT_TRUE(w.alerter.secondLine().red);
    EXPECT_EQ(w.rig.signal.state(), TSignal::TState::Empty);
    ASSERT_EQ(w.alerter.entries().size(), 1u);
    EXPECT_FALSE(w.alerter.entries()[0].saved);
    EXPECT_TRUE(w.lookedUp.empty());
    EXPECT_FALSE(w.alerter.tick());  // nothing left
}

// The database callbacks: the patient of the file's number is looked up; found and
// saved, the entry keeps the id; not found or refused, the loss is shown in red.
TEST(MarvolAlerter, LoadedMeasurementIsStoredForItsPatient) {
    struct Case {
        std::optional<int> patient;
        int id;
        const char* text;
        bool red;
        bool saved;
    };
    const Case cases[] = {{40, 7, "Сохранение в БД... успешно.", false, true},
                          {std::nullopt, 7, "Ошибка сохранения в БД!", true, false},
                          {40, -1, "Ошибка сохранения в БД!", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        Watcher w("store" + std::to_string(n++));
        w.patientKey = c.patient;
        w.savedId = c.id;
        write(w.folder / "d.ecg", partnerFile(512));
        w.alerter.tick();
        ASSERT_TRUE(w.alerter.tick());
        EXPECT_EQ(w.lookedUp, std::vector<int>{12345});
        EXPECT_EQ(w.alerter.firstLine().text, "Загрузка... успешно.");
        EXPECT_EQ(w.alerter.secondLine().text, c.text);
        EXPECT_EQ(w.alerter.secondLine().red, c.red);
        ASSERT_EQ(w.alerter.entries().size(), 1u);
        EXPECT_EQ(w.alerter.entries()[0].saved, c.saved);
        EXPECT_EQ(w.alerter.entries()[0].id, c.saved ? c.id : -1);
        EXPECT_EQ(w.alerter.entries()[0].path, w.folder / TMarvolAlerter::kProcessedFolder / "d.ecg");
        EXPECT_EQ(w.rig.signal.receivedCount(), 2 * 512 * 4 - 1);
    }
}

// Browsing the received measurements: a saved one comes back from the database by its
// id, an unsaved one from its file in ECGs_Processed; hiding the window restarts the list.
TEST(MarvolAlerter, ReceivedMeasurementsAreBrowsedFromDatabaseOrFile) {
    Watcher w("browse");
    write(w.folder / "f1.ecg", partnerFile(100));
    write(w.folder / "f2.ecg", partnerFile(300));
    w.alerter.tick();
    ASSERT_TRUE(w.alerter.tick());  // f1: saved as 7
    w.patientKey = std::nullopt;
    ASSERT_TRUE(w.alerter.tick());  // f2: no such patient, unsaved
    ASSERT_EQ(w.alerter.entries().size(), 2u);
    EXPECT_TRUE(w.alerter.arrowsVisible());
    EXPECT_TRUE(w.alerter.canShowPrevious());
    EXPECT_FALSE(w.alerter.canShowNext());

    ASSERT_TRUE(w.alerter.showEntry(0));
    EXPECT_EQ(w.alerter.firstLine().text, "Просмотр измерения ЭКГ (1 из 2).");
    EXPECT_EQ(w.loadedIds, std::vector<int>{7});
    EXPECT_TRUE(w.rig.signal.SavedToDb());
    EXPECT_TRUE(w.alerter.canShowNext());

    ASSERT_TRUE(w.alerter.showEntry(1));
    EXPECT_EQ(w.alerter.firstLine().text, "Просмотр измерения ЭКГ (2 из 2).");
    EXPECT_EQ(w.alerter.secondLine().text, "Загрузка... успешно.");
    EXPECT_EQ(w.loadedIds.size(), 1u);
    EXPECT_EQ(w.rig.signal.receivedCount(), 2 * 300 * 4 - 1);
    w.alerter.markShownSaved(9);
    EXPECT_TRUE(w.alerter.entries()[1].saved);
    EXPECT_EQ(w.alerter.entries()[1].id, 9);

    w.alerter.hideWindow();
    write(w.folder / "f3.ecg", partnerFile(100));
    w.alerter.tick();
    ASSERT_TRUE(w.alerter.tick());
    EXPECT_EQ(w.alerter.entries().size(), 1u);
    EXPECT_FALSE(w.alerter.arrowsVisible());
}

TEST(MarvolAlerter, SettingsUseThePartnerSection) {
    Watcher w("settings");
    platform::IniFile ini;
    ASSERT_TRUE(ini.loadFromText("[Marvolen_Settings]\nMarvolDirPath=/data/marvol\nMarvolAutoLoadIsAllowed=1\n"));
    w.alerter.SetAutoLoad(false);
    w.alerter.readSettings(ini);
    EXPECT_EQ(w.alerter.WatchFolder, fs::path("/data/marvol"));
    EXPECT_TRUE(w.alerter.AutoLoad());
    w.alerter.SetAutoLoad(false);
    w.alerter.writeSettings(ini);
    EXPECT_EQ(ini.readInteger("Marvolen_Settings", "MarvolAutoLoadIsAllowed", -1), 0);
    EXPECT_EQ(ini.readString("Marvolen_Settings", "MarvolDirPath", ""), "/data/marvol");
}

TEST(MarvolAlerter, NothingIsTakenWhileAutoLoadIsOff) {
    Watcher w("off");
    w.alerter.SetAutoLoad(false);
    write(w.folder / "e.ecg", partnerFile(16));
    EXPECT_FALSE(w.alerter.tick());
    EXPECT_FALSE(w.alerter.tick());
    EXPECT_TRUE(fs::exists(w.folder / "e.ecg"));
}

}  // namespace
