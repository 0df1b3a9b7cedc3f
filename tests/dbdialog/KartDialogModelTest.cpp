// The dialog's model: the mode's texts, the lists it fills, deletions, closing.
#include "KartTestSupport.h"
#include "dbdialog/TKartDialogModel.h"

using namespace tessaryn::kart;
using namespace kart_test;
using tessaryn::TDateTime;
using namespace db_test;

// Tests TKartDialogModel against a real database. Per mode, it checks the window title, the action
// button text and whether the measurement grid is shown. It also checks loading patients and
// measurements with a clamped selection, and deleting measurements and patients only after a TAsk
// callback answers. Finally it checks mayClose, which asks about pending work and then commits or
// rolls back. The fixture's fill creates two patients, with all three measurements belonging to
// the second, and DB_ON_BOTH_BACKENDS runs every TEST_P once per backend.
TEST(KartDialogModelTexts, EachModeHasItsTitleButtonAndGrids) {
    struct Case {
        KartMode mode;
        QString title, button;
        bool measurements;
    };
    const Case cases[] = {
        {KartMode::Save, "Сохранение измерения в базе данных", "Сохранить", false},
        {KartMode::Load, "Загрузка измерения из базы данных", "Загрузить", true},
        {KartMode::Manage, "Управление базой данных", "Менеджер", true},
        {KartMode::ChoosePatient, "Выбор пациента", "Выбрать", false},
        {KartMode::LoadById, "Загрузка измерения из базы данных", "Загрузить", true},
    };
    app();
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/k.db").toStdString();
    ASSERT_TRUE(createDatabase(path).ok());
    auto db = TDbConnection::open(path);
    ASSERT_TRUE(db.ok());
    for (const Case& c : cases) {
        TKartDialogModel m(**db.value, c.mode);
        EXPECT_EQ(m.title(), c.title);
        EXPECT_EQ(m.actionButton(), c.button);
        EXPECT_EQ(m.showsMeasurements(), c.measurements);
    }
    // A text set under key 1 replaces the Save mode's button caption, so callers can supply their
    // own texts instead of the built-in ones.
    TKartTexts english;
    english.set(1, "Save");
    EXPECT_EQ(TKartDialogModel(**db.value, KartMode::Save, english).actionButton(), "Save");
}

class KartDialogModel : public DbBackendTest {
protected:
    // The first patient gets no measurements and the second gets three on consecutive days; the
    // keys are kept so that checks can match rows.
    void fill(TDbConnection& db) {
        fillIndexTables(db);
        first = patient(db, "Абрамова");
        second = patient(db, "Борисов");
        m1 = measurement(db, second, at(2024, 1, 1));
        m2 = measurement(db, second, at(2024, 1, 2));
        m3 = measurement(db, second, at(2024, 1, 3));
    }
    // Each key stays -1 until fill sets it.
    std::int32_t first = -1, second = -1, m1 = -1, m2 = -1, m3 = -1;
};
DB_ON_BOTH_BACKENDS(KartDialogModel);

TEST_P(KartDialogModel, SelectingAPatientRefillsTheMeasurementsWhereTheyAreShown) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fill(*db);
    TKartDialogModel load(*db, KartMode::Load);
    // Patient row 1 is the one with three measurements; the requested measurement row 7 is past
    // the end, so it is clamped to row 2.
    ASSERT_TRUE(load.load(1, 7).ok());
    EXPECT_EQ(load.patientsCaption(), "Пациенты (2)");
    EXPECT_EQ(load.measurementsCaption(), "Измерения (3)");
    EXPECT_EQ(load.selectedMeasurements(), std::vector<int>{2});  // clamped to the last row
    // Selecting the patient without measurements refills the grid to zero rows. Measurement
    // editing is then disabled because nothing is selected, while patient editing stays enabled.
    ASSERT_TRUE(load.selectPatient(0).ok());
    EXPECT_EQ(load.measurementsCaption(), "Измерения (0)");
    EXPECT_FALSE(load.canEditMeasurement());
    EXPECT_TRUE(load.canEditPatient());

    // ChoosePatient mode never fills the measurement list, even for the patient who has three.
    TKartDialogModel choose(*db, KartMode::ChoosePatient);
    ASSERT_TRUE(choose.load(1).ok());
    EXPECT_TRUE(choose.measurements().rows().empty());
}

TEST_P(KartDialogModel, DeletionsAskFirstAndRemoveEveryRowOfTheirMeasurements) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fill(*db);
    // An attributes row tied to m2 lets the test check that deleting a measurement also removes
    // that measurement's rows in other tables.
    ASSERT_TRUE(db->run("insert into attributes(ID,PK) values(?,?)", {m2, 900}, "attr").ok());
    TKartDialogModel m(*db, KartMode::Manage);
    ASSERT_TRUE(m.load(1).ok());

    std::vector<QString> asked;
    Answer answer = Answer::No;
    const TAsk ask = [&](const QString& q) {
        asked.push_back(q);
        return answer;
    };
    // Rows 1 and 2 hold m2 and m3. Answering No asks exactly once and deletes nothing.
    m.selectMeasurements({1, 2});
    EXPECT_FALSE(m.deleteSelectedMeasurements(ask));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Вы действительно хотите удалить измерения для пациента по фамилии: Борисов ?");
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 3);

    answer = Answer::Yes;
    DbStatus s;
    // After Yes, only m1 is left, m2's attributes row is gone, and the pending deletion makes
    // canCommit true.
    EXPECT_TRUE(m.deleteSelectedMeasurements(ask, &s)) << s.message;
    EXPECT_EQ(m.measurements().rows().size(), 1u);
    EXPECT_EQ(m.measurements().rows()[0].measurement.id, m1);
    EXPECT_EQ(count(*db, "select count(*) from attributes"), 0);
    EXPECT_TRUE(m.canCommit());

    // Deleting the patient also removes that patient's remaining measurement, and the current row
    // moves to the other patient.
    EXPECT_TRUE(m.deleteCurrentPatient(ask, &s)) << s.message;
    EXPECT_EQ(asked.back(), "Вы действительно хотите удалить запись про пациента по фамилии: Борисов ?");
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 0);
    EXPECT_EQ(count(*db, "select count(*) from patients"), 1);
    EXPECT_EQ(m.patientsCaption(), "Пациенты (1)");
    EXPECT_EQ(m.currentPatientRow()->patient.key, first);

    // "No" on closing throws the deletions away.
    EXPECT_TRUE(m.mayClose([](const QString&) { return Answer::No; }));
    EXPECT_EQ(count(*db, "select count(*) from patients"), 2);
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 3);
}

TEST_P(KartDialogModel, ClosingAsksAboutUnsavedMeasurementsAndUncommittedChanges) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fill(*db);
    // Loads with patient row 0 and deletes that patient with a Yes answer, leaving an uncommitted
    // change behind.
    const auto deleteFirst = [&](TKartDialogModel& m) {
        ASSERT_TRUE(m.load(0).ok());
        ASSERT_TRUE(m.deleteCurrentPatient([](const QString&) { return Answer::Yes; }));
    };
    std::vector<QString> asked;
    // Builds an ask callback that records each question and returns the given answers in order.
    // answers.at throws once the answers run out, so answering({}) fails the test if anything is
    // asked at all.
    const auto answering = [&](std::vector<Answer> answers) {
        return [&asked, answers, i = std::size_t{0}](const QString& q) mutable {
            asked.push_back(q);
            return answers.at(i++);
        };
    };

    TKartDialogModel save(*db, KartMode::Save);
    ASSERT_TRUE(save.load().ok());
    // In Save mode, closing before the measurement is saved asks first, and No keeps the dialog
    // open.
    EXPECT_FALSE(save.mayClose(answering({Answer::No})));
    EXPECT_EQ(asked.back(), "Измерение не сохранено! Закрыть окно?");
    EXPECT_TRUE(save.mayClose(answering({}), true));  // saved: nothing to ask

    TKartDialogModel m(*db, KartMode::Manage);
    deleteFirst(m);
    asked.clear();
    // Cancel keeps the dialog open and leaves the deletion pending.
    EXPECT_FALSE(m.mayClose(answering({Answer::Cancel})));
    EXPECT_EQ(asked, std::vector<QString>{"Изменения не сохранены! Сохранить?"});
    EXPECT_TRUE(m.canCommit());
    // Yes commits, so canCommit turns false and the deletion persists. This contrasts with the
    // earlier No, which rolled back.
    EXPECT_TRUE(m.mayClose(answering({Answer::Yes})));
    EXPECT_FALSE(m.canCommit());
    EXPECT_EQ(count(*db, "select count(*) from patients"), 1);
}
