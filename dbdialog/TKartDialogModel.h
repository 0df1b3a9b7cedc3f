#pragma once
// The database dialog without widgets: the mode's title and button, the two lists
// and their selection, deletions with their questions, committing and closing.
// The module's exported function and the form both drive this object.
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "dbdialog/KartLists.h"
#include "dbdialog/KartTexts.h"
#include "dbdialog/TIndexLookup.h"
#include "dbdialog/TKartSession.h"

namespace tessaryn::kart {

enum class KartMode { Save = 0, Load = 1, Manage = 2, ChoosePatient = 3, SaveSilently = 4, LoadById = 5 };

// A question to the user: the text and the answer. Yes/No questions return Yes or No.
enum class Answer { Yes, No, Cancel };
using TAsk = std::function<Answer(const QString& question)>;

class TKartDialogModel {
public:
    TKartDialogModel(TDbConnection& db, KartMode mode, TKartTexts texts = {});

    // Reads the lookups and both lists; the patient row and measurement row are
    // 0-based and clamped to the lists.
    DbStatus load(int patientRow = 0, int measurementRow = 0);

    KartMode mode() const { return mode_; }
    QString title() const;
    QString actionButton() const;
    bool showsMeasurements() const;
    QString patientsCaption() const;      // "Пациенты (n)"
    QString measurementsCaption() const;  // "Измерения (n)"
    const TKartTexts& texts() const { return texts_; }
    const TIndexLookups& lookups() const { return lookups_; }
    TKartSession& session() { return session_; }

    const TPatientList& patients() const { return patients_; }
    const TMeasurementList& measurements() const { return measurements_; }
    int currentPatient() const { return currentPatient_; }  // -1 when there are none
    const TPatientRow* currentPatientRow() const;
    // Selects a patient row and refills the measurements in the modes that show them.
    DbStatus selectPatient(int row);
    std::vector<int> selectedMeasurements() const { return selectedMeasurements_; }
    void selectMeasurements(std::vector<int> rows);

    bool canEditPatient() const { return !patients_.rows().empty(); }
    bool canEditMeasurement() const { return !measurements_.rows().empty(); }
    bool canCommit() const { return session_.uncommitted(); }

    // Deletes after a Yes to the confirmation; false when refused or nothing to delete.
    bool deleteCurrentPatient(const TAsk& ask, DbStatus* dbStatus = nullptr);
    bool deleteSelectedMeasurements(const TAsk& ask, DbStatus* dbStatus = nullptr);
    QString deletePatientQuestion() const;
    QString deleteMeasurementsQuestion() const;

    // After an editor saved: reread lookups and lists, keeping the patient `key`
    // current when it is given.
    DbStatus refresh(std::optional<std::int32_t> key = std::nullopt);
    DbStatus commit() { return session_.commit(); }

    // The closing questions; false keeps the dialog open. `saved` tells whether a
    // save-mode dialog stored its measurements.
    bool mayClose(const TAsk& ask, bool saved = false, DbStatus* dbStatus = nullptr);

private:
    DbStatus fillMeasurements();

    TKartSession session_;
    KartMode mode_;
    TKartTexts texts_;
    TIndexLookups lookups_;
    TPatientList patients_;
    TMeasurementList measurements_;
    int currentPatient_ = -1;
    std::vector<int> selectedMeasurements_;
};

}  // namespace tessaryn::kart
