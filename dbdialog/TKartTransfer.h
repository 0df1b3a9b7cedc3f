#pragma once
// What the dialog hands in and out: storing measurements for a patient, loading the
// selected measurements, returning the chosen patient. The exported function
// converts its records to and from these.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/core/db/MeasurementDb.h"
#include "dbdialog/TKartDialogModel.h"
#include "dbdialog/TMeasurementEditor.h"

namespace tessaryn::kart {

inline constexpr int kLegacyAttributeCount = 18;  // CHSS … TRSq

struct TSaveRecord {
    db::TNewMeasurement measurement;  // patientKey is the record's own key (silent save)
    // Written as an `attributes` row when greater than 0, and stored in reserved1.
    QVariant attributesFlag;
    std::array<double, kLegacyAttributeCount> attributes{};
};

struct TSaveOutcome {
    bool saved = false;
    std::vector<std::int32_t> ids;  // of the stored measurements, in input order
    db::TPatientRec patient;        // of the last record
    // Messages for the user (missing patient, missing `attributes` table).
    std::vector<QString> messages;
    DbStatus status;  // a failed write
};

// Lets the user decide each measurement's titles and flag before it is stored;
// nothing means the save was cancelled.
using TDecide = std::function<std::optional<TMeasDraft>(const TMeasDraft& proposed, const db::TPatientRec& patient)>;

// Stores every record for `patientKey` (or each record's own key when it is empty)
// in the dialog's session and commits. All or nothing: a missing patient, a cancel
// or a failed write stores none of them.
TSaveOutcome saveMeasurements(TKartSession& session, const std::vector<TSaveRecord>& records,
                              std::optional<std::int32_t> patientKey, const TDecide& decide = {});

// The selected measurements of the current patient, with their blobs; commits.
DbResult<std::vector<db::TMeasRec>> loadSelected(TKartDialogModel& model);
// The current patient; nothing when there are none; commits.
std::optional<db::TPatientRec> chooseCurrentPatient(TKartDialogModel& model, DbStatus* status = nullptr);

// "Пациента с keyField = <key> базе нет!"
QString missingPatientMessage(std::int32_t key);
extern const QString kMissingAttributesTable;

}  // namespace tessaryn::kart
