#pragma once
// Writes of the dialog the database layer does not have: patients under a chosen
// key, edits and deletions of patients and measurements, the index tables. Every
// value is bound; table and column names come only from the fixed lists below.
#include <QString>
#include <QVariant>
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbConnection.h"

namespace tessaryn::kart {

using db::DbResult;
using db::DbStatus;
using db::TDbConnection;

// A nested rollback point: everything run after it is undone unless released, so a
// failed step never leaves half of a change inside the dialog's open transaction.
class TSavepoint {
public:
    TSavepoint(TDbConnection& db, const char* name);
    ~TSavepoint();
    TSavepoint(const TSavepoint&) = delete;
    TSavepoint& operator=(const TSavepoint&) = delete;
    const DbStatus& status() const { return status_; }
    DbStatus release();

private:
    TDbConnection& db_;
    QString name_;
    DbStatus status_;
    bool open_ = false;
};

// The counter's value without advancing it (what a new patient will get).
DbResult<std::int32_t> peekKey(TDbConnection& db);
// Inserts under `p.key` and moves the counter past it.
DbStatus insertPatientWithKey(TDbConnection& db, const db::TPatientRec& p);
DbStatus updatePatient(TDbConnection& db, const db::TPatientRec& p);
// The patient's fields in the derived table, with each row's age recomputed from
// the new birth date. A missing table is not an error.
void updatePatientExpAttributes(TDbConnection& db, const db::TPatientRec& p);

struct TMeasEdit {
    std::int32_t id = -1;
    TDateTime start = 0.0;
    QVariant stress, stateOfHealth, dayAttrib;  // keys or null
    QString comment;
    bool usedForStat = true;
};
DbStatus updateMeasurement(TDbConnection& db, const TMeasEdit& m);

// The measurement with its attribute rows; the derived row too when the table exists.
DbStatus deleteMeasurement(TDbConnection& db, std::int32_t id);
// The patient and all their measurements.
DbStatus deletePatient(TDbConnection& db, std::int32_t key);

struct TIndexTableDef {
    const char* table;
    const char* keyColumn;
};
inline constexpr std::array<TIndexTableDef, 4> kIndexTables = {{{"classes", "class"},
                                                                 {"stresses", "stress"},
                                                                 {"statesofhealth", "STATEofHEALTH"},
                                                                 {"daytypes", "dayattrib"}}};
enum class IndexTable { Classes = 0, Stresses = 1, StatesOfHealth = 2, DayTypes = 3 };

struct TIndexRow {
    std::int32_t key = 0;
    QString title;
};
// Ordered by key.
DbResult<std::vector<TIndexRow>> readIndexTable(TDbConnection& db, IndexTable table);
// Replaces the four tables together: either all new rows are in place or nothing
// changed.
DbStatus replaceIndexTables(TDbConnection& db, const std::array<std::vector<TIndexRow>, 4>& tables);

}  // namespace tessaryn::kart
