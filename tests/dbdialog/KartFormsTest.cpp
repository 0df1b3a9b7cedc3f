// The dialog's forms offscreen over a sample database, and the grids' column widths.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "KartSampleBase.h"
#include "dbdialog/KartLayout.h"
#include "dbdialog/TEditMeasForm.h"
#include "dbdialog/TKartDialogForm.h"
#include "dbdialog/TNewPatientForm.h"
#include "platform/MessageBox.h"

using namespace tessaryn::kart;

namespace {

// Drives the real Qt forms over a database that kart_sample::fill builds in a fresh temporary
// directory for each KartForms test, and checks the pure column-width functions. App creates one
// QApplication for the whole process on first use. MessageBoxRecorder answers every box the forms
// show and records its text, so tests can check questions and messages without a user. The forms
// work on a model or editor plus a TKartSession, and writes stay uncommitted until commit.
QApplication& App() {
    // argc and argv are static because QApplication needs both to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "kartdlg-tests";
    static char* argv[] = {name, nullptr};
    // The application is allocated once and never deleted, so every later test's widgets find it
    // alive.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class KartForms : public ::testing::Test {
protected:
    // The application must exist before any widget is made. A failed fill shows its error text.
    void SetUp() override {
        App();
        ASSERT_TRUE(dir_.isValid());
        const std::string path = (dir_.path() + "/k.db").toStdString();
        ASSERT_TRUE(tessaryn::db::createDatabase(path).ok());
        auto opened = tessaryn::db::TDbConnection::open(path);
        ASSERT_TRUE(opened.ok());
        db_ = std::move(*opened.value);
        std::string error;
        ASSERT_TRUE(kart_sample::fill(*db_, &error)) << error;
    }
    // dir_ is declared before db_, so db_ is destroyed first and the connection closes before the
    // directory is removed.
    QTemporaryDir dir_;
    std::unique_ptr<tessaryn::db::TDbConnection> db_;
};

// Every column is expected to have a header item.
QStringList headers(const QTableWidget* t) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out << t->horizontalHeaderItem(c)->text();
    return out;
}

}  // namespace

// Columns 0, 4 and 5 take 70, 30 and 70, or the wider caption widths passed in, and the five
// others share the rest. With captions 80, 40 and 110 and a 100-wide comment caption, 600 - 230 =
// 370 remains. The comment keeps its 100, so the four shared columns get (370 - 100) / 4 = 67
// each, and the comment takes 370 - 268 = 102.
TEST(KartLayout, PatientColumnsKeepTheirWidthsAndTheRestIsShared) {
    // 600 - 170 = 430: four columns of 86, the comment the remaining 86.
    EXPECT_EQ(patientColumnWidths(600), (std::array<int, 8>{70, 86, 86, 86, 30, 70, 86, 86}));
    // 601: the remainder goes to the last column.
    EXPECT_EQ(patientColumnWidths(604)[7], 90);
    // Captions wider than the defaults widen their columns; the comment caption is kept whole.
    EXPECT_EQ(patientColumnWidths(600, 80, 40, 110, 100), (std::array<int, 8>{80, 67, 67, 67, 40, 110, 67, 102}));
}

TEST(KartLayout, MeasurementColumnsShareTheWidthAndTheMarkIsNarrow) {
    // 515 - 15 = 500 gives five columns of 100. For 518, the extra 3 goes to the fifth column.
    EXPECT_EQ(measurementColumnWidths(515), (std::array<int, 6>{100, 100, 100, 100, 100, 15}));
    EXPECT_EQ(measurementColumnWidths(518), (std::array<int, 6>{100, 100, 100, 100, 103, 15}));
    // The start text needs 140: the others share 515 - 15 - 140 = 360.
    EXPECT_EQ(measurementColumnWidths(515, 140, 20), (std::array<int, 6>{140, 88, 88, 88, 91, 20}));
}

TEST_F(KartForms, TheDialogShowsTheModesGridsAndCaptions) {
    TKartDialogModel model(*db_, KartMode::Load);
    ASSERT_TRUE(model.load(0).ok());
    TKartDialogForm form(model);
    form.show();
    // Processing events lets the show and the layout finish before any sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "Загрузка измерения из базы данных");
    EXPECT_EQ(form.size(), QSize(696, 480));
    EXPECT_EQ(form.actionButton->text(), "Загрузить");
    EXPECT_EQ(form.patientsBox->title(), "Пациенты (4)");
    EXPECT_EQ(form.measurementsBox->title(), "Измерения (3)");
    EXPECT_EQ(headers(form.patients), (QStringList{"Таб. №", "Фамилия", "Имя", "Отчество", "Пол", "Дата рождения",
                                                   "Группа", "Комментарий"}));
    EXPECT_EQ(form.patients->item(0, 1)->text(), "Абрамов");
    EXPECT_EQ(form.patients->item(3, 2)->text(), "Ёлена");
    EXPECT_EQ(form.measurements->item(2, 5)->text(), "*");
    // The columns fill the grid exactly.
    int sum = 0;
    for (int c = 0; c < 6; ++c) sum += form.measurements->columnWidth(c);
    // The widths add up to the viewport width, not the widget width.
    EXPECT_EQ(sum, form.measurements->viewport()->width());

    // Another patient: that patient's (empty) list, and its commands disabled.
    form.patients->setCurrentCell(1, 1);
    // Changing the current cell goes through the model, which refills the measurement grid and
    // updates the commands.
    EXPECT_EQ(form.measurementsBox->title(), "Измерения (0)");
    EXPECT_FALSE(form.editMeasurementAction->isEnabled());
    EXPECT_TRUE(form.editPatientAction->isEnabled());

    TKartDialogModel choose(*db_, KartMode::ChoosePatient);
    ASSERT_TRUE(choose.load().ok());
    TKartDialogForm chooser(choose);
    chooser.show();
    // ChoosePatient mode hides the measurements box.
    EXPECT_FALSE(chooser.measurementsBox->isVisible());
    EXPECT_EQ(chooser.actionButton->text(), "Выбрать");
}

TEST_F(KartForms, DeletingAsksAndEnablesTheCommitAndClosingCanBeCancelled) {
    TKartDialogModel model(*db_, KartMode::Manage);
    ASSERT_TRUE(model.load(0).ok());
    TKartDialogForm form(model);
    form.show();
    // Commit stays disabled until a change is pending.
    EXPECT_FALSE(form.commitButton->isEnabled());
    {
        // The recorder only lives in this block and answers Yes to the delete question.
        platform::MessageBoxRecorder yes(platform::MessageResult::Yes);
        form.deleteMeasurements();
        ASSERT_EQ(yes.texts().size(), 1u);
        EXPECT_EQ(yes.texts()[0], "Вы действительно хотите удалить измерения для пациента по фамилии: Абрамов ?");
    }
    EXPECT_EQ(form.measurementsBox->title(), "Измерения (2)");
    EXPECT_TRUE(form.commitButton->isEnabled());
    {
        platform::MessageBoxRecorder cancel(platform::MessageResult::Cancel);
        // Closing with a change pending asks, and Cancel keeps the form open.
        form.reject();
        EXPECT_EQ(cancel.texts(), std::vector<std::string>{"Изменения не сохранены! Сохранить?"});
        EXPECT_TRUE(form.isVisible());
    }
    form.commit();
    EXPECT_FALSE(form.commitButton->isEnabled());
    // A recorder given no reply is used here because no box is expected at all.
    platform::MessageBoxRecorder none;
    form.reject();
    EXPECT_TRUE(none.texts().empty());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(KartForms, ThePatientFormReportsTheFaultyFieldAndSavesQuotes) {
    TKartSession session(*db_);
    auto patients = tessaryn::db::listPatients(*db_);
    TIndexLookup classes({{1, "Спортсмены"}, {2, "Студенты"}});
    TNewPatientForm form(TPatientEditor::forExisting(patients.value->front(), classes, {}), session);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Параметры пациента");
    EXPECT_EQ(form.lastName->text(), "Абрамов");
    EXPECT_EQ(form.month->currentText(), "Ноябрь");
    // The sex list is not editable, so only its fixed values can be chosen.
    EXPECT_FALSE(form.sex->isEditable());
    {
        platform::MessageBoxRecorder box;
        form.lastName->setText("");
        // A failed check shows the message and moves focus to the faulty field.
        EXPECT_FALSE(form.trySave());
        EXPECT_EQ(box.texts(), std::vector<std::string>{"Поле \"Фамилия\" не может быть пустым"});
        EXPECT_EQ(form.focusWidget(), form.lastName);
    }
    form.lastName->setText("Абрамов-О'Нил");
    // Choosing the group by title stores its key, 2.
    form.group->setCurrentText("Студенты");
    ASSERT_TRUE(form.trySave());
    EXPECT_TRUE(session.uncommitted());
    patients = tessaryn::db::listPatients(*db_);
    EXPECT_EQ(patients.value->front().lastName, "Абрамов-О'Нил");
    EXPECT_EQ(patients.value->front().classKey, QVariant(2));
}

TEST_F(KartForms, TheMeasurementFormStoresTheChosenTitles) {
    TKartSession session(*db_);
    TKartDialogModel model(*db_, KartMode::Manage);
    ASSERT_TRUE(model.load(0).ok());
    const auto& m = model.measurements().rows()[0].measurement;
    TEditMeasForm form(TMeasurementEditor::forExisting(m, "Абрамов", model.lookups(), {}), session);
    EXPECT_EQ(form.windowTitle(), "Параметры измерения (пациент Абрамов)");
    EXPECT_TRUE(form.start->isReadOnly());
    EXPECT_EQ(form.stress->currentText(), "Покой");
    // The titles chosen in the form are stored as keys; the stored stress key is expected to be 3.
    form.stress->setCurrentText("Велоэргометр");
    form.state->setCurrentText("<Нет данных>");
    form.comment->setText("«повтор» 'вечером'");
    ASSERT_TRUE(form.trySave());
    auto stored = tessaryn::db::readMeasurement(*db_, m.id);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value->stress, QVariant(3));
    EXPECT_TRUE(stored.value->stateOfHealth.isNull());
    EXPECT_EQ(stored.value->comment, "«повтор» 'вечером'");
}
