#pragma once
// The EXP_ATTRIBUTES row of a finished measurement, built from the signal model's
// results, and the save that stores a measurement together with its row.
#include <optional>

#include "analysis/core/db/ChartImages.h"
#include "analysis/core/db/ExpAttributes.h"
#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/signal/TSignal.h"

namespace tessaryn::db {

// What the row needs besides the signal.
struct TExpAttributesInput {
    std::int32_t id = -1;           // measurement id; the save sets it
    TSignalIdentity identity;       // patient and measurement fields (the patient key included)
    bool usedForStat = true;        // false when the measurement's reserved2 is 1
    bool negativeT = false;         // the engine's "analyse a negative T wave" setting
    // The live phase trajectory drawer's snapshot; chart6 stays empty without one.
    std::optional<TPhaseChartImage> phaseTrajectory;
};

// Whether the T wave allows the symmetry analysis (and so the S-T chart): a positive T,
// or with the negative-T setting on any T that was found.
bool symmetryAnalysable(std::uint8_t tWaveMode, bool negativeT);

// The identity of a stored measurement and its patient, as a rescan gives it.
TSignalIdentity identityOf(const TPatientRec& patient, const TMeasRec& measurement);

// Every column of the row from a finished signal. Without a reference cycle the
// parameters are the engine's zeros and nulls and the chart columns stay empty.
TExpAttributesRow buildExpAttributesRow(const TSignal& signal, const TExpAttributesInput& input);

// The row that belongs in the table: none without a reference cycle, so that saving
// and rescanning agree on which measurements the comparison and the trends see.
std::optional<TExpAttributesRow> expAttributesFor(const TSignal& signal, const TExpAttributesInput& input);

// Stores the measurement and, when given, its row (with the new id and the patient key,
// start, stress, state of health, day type, comment and used-for-statistics flag of the
// measurement) in one transaction; creates the
// table when it is missing. Returns the new id; on failure nothing is stored.
DbResult<std::int32_t> saveMeasurementWithAttributes(TDbConnection& db, const TNewMeasurement& measurement,
                                                     std::optional<TExpAttributesRow> row);

}  // namespace tessaryn::db
