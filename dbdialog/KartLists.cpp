/*
 * Turns database records into the text cells of the patient and measurement grids, and converts
 * the date cells back. Each load call reads its list through the database layer and maps keys to
 * titles with index lookups. It stores the record beside its cells, so a selected row can be
 * traced back to its key or id by a linear search that returns the first match.
 */
#include "dbdialog/KartLists.h"

#include <QDateTime>

#include "analysis/core/db/TDbDialect.h"

namespace tessaryn::kart {

namespace {
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
const QString kStartFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
}  // namespace

QString birthDateText(const QVariant& date) {
    // A null variant and one that does not convert to a valid date both give an empty cell.
    return date.isNull() || !date.toDate().isValid() ? QString() : date.toDate().toString(kDateFormat);
}

QVariant birthDateFromText(const QString& text) {
    const QDate d = QDate::fromString(text.trimmed(), kDateFormat);
    // Unparsable text yields a typed null QDate variant rather than an invalid date.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}

QString startText(TDateTime t) {
    // The time goes through the database layer's ISO text with milliseconds, which the display
    // format then drops.
    return QDateTime::fromString(db::dateTimeText(t), Qt::ISODateWithMs).toString(kStartFormat);
}

std::optional<TDateTime> startFromText(const QString& text) {
    const QDateTime dt = QDateTime::fromString(text.trimmed(), kStartFormat);
    if (!dt.isValid()) return std::nullopt;
    // The cell carries whole seconds only, so the rebuilt ISO text always ends in .000
    // milliseconds.
    return db::dateTimeFromText(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
}

QStringList TPatientList::headers(const TKartTexts& texts) {
    QStringList h;
    // Entries 8 to 15 give the eight captions in the order of the row cells.
    for (int e = 8; e <= 15; ++e) h << texts(e);
    return h;
}

DbStatus TPatientList::load(TDbConnection& db, const TIndexLookup& classes, const TKartTexts& texts) {
    auto list = db::listPatients(db);
    if (!list.ok()) return list.status();
    // Rows are cleared only after the read succeeded, so a failed load keeps the previous
    // contents.
    rows_.clear();
    for (db::TPatientRec& p : *list.value) {
        TPatientRow r;
        r.cells[0] = p.tabNum.isNull() ? QString() : QString::number(p.tabNum.toInt());
        r.cells[1] = QString::fromStdString(p.lastName);
        r.cells[2] = QString::fromStdString(p.firstName);
        r.cells[3] = QString::fromStdString(p.secondName);
        // Any nonzero value shows as male, zero as female and null as an empty cell.
        r.cells[4] = p.sex.isNull() ? QString() : texts(p.sex.toInt() != 0 ? entry::kMale : entry::kFemale);
        r.cells[5] = birthDateText(p.birthDate);
        r.cells[6] = classes.titleOf(p.classKey);
        r.cells[7] = QString::fromStdString(p.comment);
        // The record is moved in only after every cell has been read from it.
        r.patient = std::move(p);
        rows_.push_back(std::move(r));
    }
    return DbStatus::success();
}

int TPatientList::rowOfKey(std::int32_t key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].patient.key == key) return static_cast<int>(i);
    return -1;
}

QStringList TMeasurementList::headers(const TKartTexts& texts) {
    return {texts(16), texts(17), texts(18), texts(19), texts(15), QStringLiteral(" !")};
}

DbStatus TMeasurementList::load(TDbConnection& db, std::int32_t patientKey, const TIndexLookups& lookups) {
    auto list = db::listMeasurements(db, patientKey);
    if (!list.ok()) return list.status();
    rows_.clear();
    for (db::TMeasSummary& m : *list.value) {
        TMeasurementRow r;
        r.cells[0] = startText(m.start);
        r.cells[1] = lookups.stresses.titleOf(m.stress);
        r.cells[2] = lookups.statesOfHealth.titleOf(m.stateOfHealth);
        r.cells[3] = lookups.dayTypes.titleOf(m.dayAttrib);
        r.cells[4] = QString::fromStdString(m.comment);
        // The mark column shows an asterisk only for measurements excluded from statistics.
        r.cells[5] = m.usedForStat ? QString() : QStringLiteral("*");
        r.measurement = std::move(m);
        rows_.push_back(std::move(r));
    }
    return DbStatus::success();
}

int TMeasurementList::rowOfId(std::int32_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].measurement.id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace tessaryn::kart
