#pragma once
// EXP_ATTRIBUTES: one row of 75 columns per analysed measurement, read by the
// comparison, the functional-state indicator and the trend monitor.
#include <QVariant>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/db/TDbConnection.h"
#include "analysis/core/signal/SignalTypes.h"

namespace tessaryn::db {

struct TExpAttributesRow {
    std::int32_t id = -1;
    std::int32_t patientKey = -1;
    TDateTime start = 0.0;
    QVariant tabNum;
    std::string patientName;
    QVariant birthDate;  // QDate or null
    QVariant sex, classKey, stateOfHealth, dayAttrib, stress;
    std::string patientComment, measComment;
    bool usedForStat = true;
    // attr1 ... attr40; null where a parameter was not measured.
    std::array<QVariant, 40> attr{};
    QVariant age;  // full years or null
    std::int32_t totalCycles = 0, badCycles = 0;
    // chart1 ... chart6; empty when not written.
    std::array<std::vector<std::uint8_t>, 6> charts{};
};

// The statement that creates the table, in the dialect's types.
QString expAttributesCreateStatement(const TDbDialect& dialect);
// Creates the table when the existence test fails.
DbStatus ensureExpAttributes(TDbConnection& db);
DbStatus insertExpAttributes(TDbConnection& db, const TExpAttributesRow& row);
DbStatus deleteExpAttributes(TDbConnection& db, std::int32_t id);
// The stored row (charts included); NoRow when there is none.
DbResult<TExpAttributesRow> readExpAttributes(TDbConnection& db, std::int32_t id);

// Full years between birth and the recording; 0 when born after it, null without
// a birth date.
QVariant ageAtRecording(const QVariant& birthDate, TDateTime recording);

}  // namespace tessaryn::db
