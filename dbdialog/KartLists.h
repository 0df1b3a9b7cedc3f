#pragma once
// The two grids of the dialog as rows of texts: patients (by last name, then key)
// and the measurements of one patient (by start, then id).
#include <QDate>
#include <QStringList>
#include <array>
#include <vector>

#include "analysis/core/db/MeasurementDb.h"
#include "dbdialog/KartTexts.h"
#include "dbdialog/TIndexLookup.h"

namespace tessaryn::kart {

// How dates travel through the grids' cells and back.
QString birthDateText(const QVariant& date);  // "dd.MM.yyyy", empty for null
QVariant birthDateFromText(const QString& text);  // QDate or null
QString startText(TDateTime t);                   // "dd.MM.yyyy hh:mm:ss"
std::optional<TDateTime> startFromText(const QString& text);

struct TPatientRow {
    db::TPatientRec patient;
    std::array<QString, 8> cells;  // tabnum, last, first, second, sex, birth date, group, comment
};

class TPatientList {
public:
    static QStringList headers(const TKartTexts& texts);
    DbStatus load(TDbConnection& db, const TIndexLookup& classes, const TKartTexts& texts);
    const std::vector<TPatientRow>& rows() const { return rows_; }
    int rowOfKey(std::int32_t key) const;  // -1 when absent

private:
    std::vector<TPatientRow> rows_;
};

struct TMeasurementRow {
    db::TMeasSummary measurement;
    std::array<QString, 6> cells;  // start, stress, state, day type, comment, "*" when excluded
};

class TMeasurementList {
public:
    static QStringList headers(const TKartTexts& texts);
    DbStatus load(TDbConnection& db, std::int32_t patientKey, const TIndexLookups& lookups);
    void clear() { rows_.clear(); }
    const std::vector<TMeasurementRow>& rows() const { return rows_; }
    int rowOfId(std::int32_t id) const;

private:
    std::vector<TMeasurementRow> rows_;
};

}  // namespace tessaryn::kart
