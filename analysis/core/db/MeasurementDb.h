#pragma once
// The statements the programs run on patients and measurements. Every value is
// bound; keys and ids come from the counter in `indexes`.
#include <QVariant>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/core/db/TDbConnection.h"
#include "analysis/core/signal/SignalTypes.h"

namespace tessaryn::db {

inline constexpr int kMaxNameLength = 25;  // characters, each of the three names

struct TPatientRec {
    std::int32_t key = -1;
    QVariant tabNum;  // int or null
    std::string lastName, firstName, secondName;
    QVariant classKey;  // int or null
    std::string comment;
    QVariant sex;        // 1 male, 0 female, null
    QVariant birthDate;  // QDate or null
    // The three names joined by blanks, trimmed.
    std::string fullName() const;
};

struct TNewMeasurement {
    std::int32_t patientKey = -1;
    TDateTime start = 0.0;
    QVariant stress, stateOfHealth, dayAttrib;  // keys of the index tables, or null
    std::string comment;
    double samplePeriodSec = 0.0;
    std::vector<std::uint8_t> cardiogram;  // the packed blob
    bool usedForStat = true;               // false stores reserved2 = 1
    QVariant reserved1;
};

struct TMeasRec {
    std::int32_t id = -1;
    std::int32_t patientKey = -1;
    TDateTime start = 0.0;
    QVariant stress, stateOfHealth, dayAttrib;
    std::string comment;
    double samplePeriodSec = 0.0;
    std::vector<std::uint8_t> cardiogram;
    bool usedForStat = true;  // reserved2 is not exactly 1
    // Of the patient; empty when the patient row is missing.
    std::string lastName, firstName, secondName;
    std::string patientName() const;
};

// A row of the measurement list (no blob).
struct TMeasSummary {
    std::int32_t id = -1;
    TDateTime start = 0.0;
    QVariant stress, stateOfHealth, dayAttrib;
    std::string comment;
    bool usedForStat = true;
};

// Takes the counter's value and advances it, in the caller's transaction or its own.
DbResult<std::int32_t> nextKey(TDbConnection& db);
// Stores a patient under a new key from the counter; returns the key.
DbResult<std::int32_t> insertPatient(TDbConnection& db, const TPatientRec& patient);
// Stores a measurement and its blob under a new id, with the counter update, in one
// transaction; returns the id. A patient that does not exist is refused.
DbResult<std::int32_t> insertMeasurement(TDbConnection& db, const TNewMeasurement& m);
// The measurement with the names of its patient; NoRow for an unknown id.
DbResult<TMeasRec> readMeasurement(TDbConnection& db, std::int32_t id);
// Ordered by last name, then key.
DbResult<std::vector<TPatientRec>> listPatients(TDbConnection& db);
// Ordered by start, then id.
DbResult<std::vector<TMeasSummary>> listMeasurements(TDbConnection& db, std::int32_t patientKey);
// The key of the first patient with this personal number, or -1.
DbResult<std::int32_t> findPatientByTabNum(TDbConnection& db, std::int32_t tabNum);

}  // namespace tessaryn::db
