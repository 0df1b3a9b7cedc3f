/*
 * Implements the dialog's transfers. saveMeasurements stores every record inside a single session
 * change and then commits the session. loadSelected reads the full records of the selected rows
 * and commits, and chooseCurrentPatient commits and returns the current patient.
 */
#include "dbdialog/TKartTransfer.h"

#include "dbdialog/KartStatements.h"

namespace tessaryn::kart {

const QString kMissingAttributesTable =
    QStringLiteral("Не найдена таблица \"attributes\". Возможно вам необходимо пропатчить текущую базу патчем №2");

QString missingPatientMessage(std::int32_t key) {
    return QStringLiteral("Пациента с keyField = %1 базе нет!").arg(key);
}

namespace {

// Scans the whole patient list for the key; an unknown key gives an empty value, not a failure.
DbResult<std::optional<db::TPatientRec>> readPatient(TDbConnection& db, std::int32_t key) {
    using R = DbResult<std::optional<db::TPatientRec>>;
    auto list = db::listPatients(db);
    if (!list.ok()) return R::fail(list.status());
    for (db::TPatientRec& p : *list.value)
        if (p.key == key) return R::of(std::move(p));
    return R::of(std::nullopt);
}

// An `attributes` row; false when the table cannot take it.
bool insertAttributes(TDbConnection& db, std::int32_t id, const std::array<double, kLegacyAttributeCount>& a) {
    // The savepoint lets a failing insert undo only this row, so the surrounding save goes on. Two
    // leading placeholders (id and the new key) plus 18 values make 20.
    auto pk = db::nextKey(db);
    if (!pk.ok()) return false;
    TSavepoint sp(db, "kart_attributes");
    if (!sp.status().ok()) return false;
    QVariantList values{id, *pk.value};
    for (double v : a) values << v;
    QString marks = QStringLiteral("?,?");
    for (int i = 0; i < kLegacyAttributeCount; ++i) marks += QStringLiteral(",?");
    if (!db.run(QStringLiteral("insert into attributes values (") + marks + u')', values, "Cannot store attributes")
             .ok())
        return false;
    return sp.release().ok();
}

}  // namespace

TSaveOutcome saveMeasurements(TKartSession& session, const std::vector<TSaveRecord>& records,
                              std::optional<std::int32_t> patientKey, const TDecide& decide) {
    TSaveOutcome out;
    bool cancelled = false;
    // All records go into one change, so any error return rolls back every record stored by this
    // call.
    out.status = session.change([&](TDbConnection& db) -> DbStatus {
        for (const TSaveRecord& r : records) {
            const std::int32_t key = patientKey ? *patientKey : r.measurement.patientKey;
            auto patient = readPatient(db, key);
            if (!patient.ok()) return patient.status();
            if (!*patient.value) {
                out.messages.push_back(missingPatientMessage(key));
                return {db::DbError::NoRow, "missing patient"};
            }
            // This is overwritten for each record, so it ends as the patient of the last record
            // processed.
            out.patient = **patient.value;
            db::TNewMeasurement m = r.measurement;
            m.patientKey = key;
            m.reserved1 = r.attributesFlag;
            // The proposed draft is always marked as used for statistics. An empty answer cancels
            // the whole save.
            if (decide) {
                TMeasDraft proposed{m.start, m.stress, m.stateOfHealth, m.dayAttrib,
                                    QString::fromStdString(m.comment), true};
                const auto chosen = decide(proposed, out.patient);
                if (!chosen) {
                    cancelled = true;
                    return {db::DbError::Query, "cancelled"};
                }
                m.start = chosen->start;
                m.stress = chosen->stress;
                m.stateOfHealth = chosen->stateOfHealth;
                m.dayAttrib = chosen->dayAttrib;
                m.comment = chosen->comment.toStdString();
                m.usedForStat = chosen->usedForStat;
            }
            auto id = db::insertMeasurement(db, m);
            if (!id.ok()) return id.status();
            out.ids.push_back(*id.value);
            // A flag that is null or not above 0 writes no attributes row. If the insert fails, a
            // message is added and the measurement is kept.
            if (!r.attributesFlag.isNull() && r.attributesFlag.toDouble() > 0 &&
                !insertAttributes(db, *id.value, r.attributes))
                out.messages.push_back(kMissingAttributesTable);  // reported; the measurement stays
        }
        return DbStatus::success();
    });
    // After a cancel, or when a message explains the failure, the status is reset to success, so
    // the caller sees saved false without a database error.
    if (!out.status.ok()) {
        out.ids.clear();
        if (cancelled || !out.messages.empty()) out.status = DbStatus::success();
        return out;
    }
    // The commit covers the whole session, including changes the dialog made earlier.
    out.status = session.commit();
    out.saved = out.status.ok();
    if (!out.saved) out.ids.clear();
    return out;
}

// Reads the rows in the selection's sorted order and stops at the first failed read. The session's
// pending changes are then committed.
DbResult<std::vector<db::TMeasRec>> loadSelected(TKartDialogModel& model) {
    using R = DbResult<std::vector<db::TMeasRec>>;
    std::vector<db::TMeasRec> out;
    for (int row : model.selectedMeasurements()) {
        auto m = db::readMeasurement(model.session().db(),
                                     model.measurements().rows()[static_cast<std::size_t>(row)].measurement.id);
        if (!m.ok()) return R::fail(m.status());
        out.push_back(std::move(*m.value));
    }
    if (DbStatus s = model.commit(); !s.ok()) return R::fail(std::move(s));
    return R::of(std::move(out));
}

// model.commit does not reload the lists, so row still points at the current patient when it is
// copied out.
std::optional<db::TPatientRec> chooseCurrentPatient(TKartDialogModel& model, DbStatus* status) {
    const TPatientRow* row = model.currentPatientRow();
    if (!row) return std::nullopt;
    const DbStatus s = model.commit();
    if (status) *status = s;
    if (!s.ok()) return std::nullopt;
    return row->patient;
}

}  // namespace tessaryn::kart
