/*
 * Holds the dialog's state apart from any widgets: the mode, the texts, the database session, the
 * lookups, both lists, the current patient index and the sorted selection of measurement rows.
 * Choosing a patient drives the measurements: selectPatient clamps the row, and fillMeasurements
 * rereads that patient's measurements and selects the first one. Every deletion goes through
 * session_.change, so it waits in the session's transaction until commit or mayClose ends it.
 */
#include "dbdialog/TKartDialogModel.h"

#include <algorithm>

namespace tessaryn::kart {

TKartDialogModel::TKartDialogModel(TDbConnection& db, KartMode mode, TKartTexts texts)
    : session_(db), mode_(mode), texts_(std::move(texts)) {}

// Titles use the even text entries and button captions the odd ones. Load, SaveSilently and
// LoadById share entries 2 and 3.
QString TKartDialogModel::title() const {
    switch (mode_) {
    case KartMode::Save: return texts_(0);
    case KartMode::Manage: return texts_(4);
    case KartMode::ChoosePatient: return texts_(6);
    default: return texts_(2);
    }
}

QString TKartDialogModel::actionButton() const {
    switch (mode_) {
    case KartMode::Save: return texts_(1);
    case KartMode::Manage: return texts_(5);
    case KartMode::ChoosePatient: return texts_(7);
    default: return texts_(3);
    }
}

bool TKartDialogModel::showsMeasurements() const {
    return mode_ == KartMode::Load || mode_ == KartMode::Manage || mode_ == KartMode::LoadById;
}

QString TKartDialogModel::patientsCaption() const {
    return texts_(entry::kPatientsGroup) + QStringLiteral(" (%1)").arg(patients_.rows().size());
}

QString TKartDialogModel::measurementsCaption() const {
    return texts_(entry::kMeasurementsGroup) + QStringLiteral(" (%1)").arg(measurements_.rows().size());
}

// Returns null for -1 and for an index past the end of the list.
const TPatientRow* TKartDialogModel::currentPatientRow() const {
    if (currentPatient_ < 0 || currentPatient_ >= static_cast<int>(patients_.rows().size())) return nullptr;
    return &patients_.rows()[static_cast<std::size_t>(currentPatient_)];
}

// The lookups are read first because the patient list is built with lookups_.classes.
// selectPatient selects measurement row 0, and the clamped measurementRow then replaces it; for
// example, 7 with 3 measurements selects row 2. An early failure leaves the parts read before it
// in place.
DbStatus TKartDialogModel::load(int patientRow, int measurementRow) {
    auto lookups = TIndexLookups::load(session_.db());
    if (!lookups.ok()) return lookups.status();
    lookups_ = std::move(*lookups.value);
    if (DbStatus s = patients_.load(session_.db(), lookups_.classes, texts_); !s.ok()) return s;
    if (DbStatus s = selectPatient(patientRow); !s.ok()) return s;
    if (!measurements_.rows().empty())
        selectMeasurements({std::clamp(measurementRow, 0, static_cast<int>(measurements_.rows().size()) - 1)});
    return DbStatus::success();
}

// The selection is emptied first, so after a failed read it stays empty. In modes without
// measurements, or with no patient, the list is just cleared.
DbStatus TKartDialogModel::fillMeasurements() {
    selectedMeasurements_.clear();
    const TPatientRow* p = currentPatientRow();
    if (!showsMeasurements() || !p) {
        measurements_.clear();
        return DbStatus::success();
    }
    DbStatus s = measurements_.load(session_.db(), p->patient.key, lookups_);
    if (s.ok() && !measurements_.rows().empty()) selectedMeasurements_ = {0};
    return s;
}

// For example, with 5 rows a row of 9 becomes 4 and -3 becomes 0; an empty list gives -1.
DbStatus TKartDialogModel::selectPatient(int row) {
    const int n = static_cast<int>(patients_.rows().size());
    currentPatient_ = n == 0 ? -1 : std::clamp(row, 0, n - 1);
    return fillMeasurements();
}

// With 4 rows, {3, -1, 1, 3} becomes {1, 3}.
void TKartDialogModel::selectMeasurements(std::vector<int> rows) {
    const int n = static_cast<int>(measurements_.rows().size());
    std::erase_if(rows, [n](int r) { return r < 0 || r >= n; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    selectedMeasurements_ = std::move(rows);
}

QString TKartDialogModel::deletePatientQuestion() const {
    const TPatientRow* p = currentPatientRow();
    return texts_(entry::kAskDeletePatient) + (p ? p->cells[1] : QString()) + QStringLiteral(" ?");
}

QString TKartDialogModel::deleteMeasurementsQuestion() const {
    const TPatientRow* p = currentPatientRow();
    return texts_(entry::kAskDeleteMeasurements) + (p ? p->cells[1] : QString()) + QStringLiteral(" ?");
}

// The key and row are copied before the list is reloaded, because p points into patients_.
// Reselecting the same row, clamped, makes the next patient current, or the new last one when the
// last was deleted.
bool TKartDialogModel::deleteCurrentPatient(const TAsk& ask, DbStatus* dbStatus) {
    const TPatientRow* p = currentPatientRow();
    if (!p || ask(deletePatientQuestion()) != Answer::Yes) return false;
    const std::int32_t key = p->patient.key;
    const int row = currentPatient_;
    DbStatus s = session_.change([key](TDbConnection& db) { return kart::deletePatient(db, key); });
    if (s.ok()) {
        s = patients_.load(session_.db(), lookups_.classes, texts_);
        if (s.ok()) s = selectPatient(row);
    }
    if (dbStatus) *dbStatus = s;
    return s.ok();
}

// The ids are taken while the selected rows still index the old list. Deletion stops at the first
// failure, and the session's savepoint undoes the earlier deletions of this call.
bool TKartDialogModel::deleteSelectedMeasurements(const TAsk& ask, DbStatus* dbStatus) {
    if (selectedMeasurements_.empty() || ask(deleteMeasurementsQuestion()) != Answer::Yes) return false;
    std::vector<std::int32_t> ids;
    for (int r : selectedMeasurements_) ids.push_back(measurements_.rows()[static_cast<std::size_t>(r)].measurement.id);
    DbStatus s = session_.change([&ids](TDbConnection& db) {
        for (std::int32_t id : ids)
            if (DbStatus d = kart::deleteMeasurement(db, id); !d.ok()) return d;
        return DbStatus::success();
    });
    if (s.ok()) s = fillMeasurements();
    if (dbStatus) *dbStatus = s;
    return s.ok();
}

// The key to keep is taken before the reload invalidates the row pointer. If that key is no longer
// listed, the old index is reused, clamped.
DbStatus TKartDialogModel::refresh(std::optional<std::int32_t> key) {
    const std::int32_t keep = key ? *key : (currentPatientRow() ? currentPatientRow()->patient.key : -1);
    auto lookups = TIndexLookups::load(session_.db());
    if (!lookups.ok()) return lookups.status();
    lookups_ = std::move(*lookups.value);
    if (DbStatus s = patients_.load(session_.db(), lookups_.classes, texts_); !s.ok()) return s;
    const int row = patients_.rowOfKey(keep);
    return selectPatient(row >= 0 ? row : currentPatient_);
}

// In Save mode an unsaved dialog first asks whether to close, and any answer but Yes keeps it
// open. Pending changes are then committed on Yes, discarded on No, and Cancel keeps the dialog
// open. dbStatus is written only when a commit is tried.
bool TKartDialogModel::mayClose(const TAsk& ask, bool saved, DbStatus* dbStatus) {
    if (mode_ == KartMode::Save && !saved && ask(texts_(entry::kAskCloseUnsaved)) != Answer::Yes) return false;
    if (session_.uncommitted()) {
        switch (ask(texts_(entry::kAskSaveChanges))) {
        case Answer::Cancel: return false;
        case Answer::Yes: {
            const DbStatus s = session_.commit();
            if (dbStatus) *dbStatus = s;
            if (!s.ok()) return false;
            break;
        }
        case Answer::No: session_.discard(); break;
        }
    }
    return true;
}

}  // namespace tessaryn::kart
