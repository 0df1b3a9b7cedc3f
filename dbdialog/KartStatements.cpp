/*
 * Runs the dialog's own writes: patient inserts and updates, measurement edits, cascaded deletes
 * and index-table replacement. Each multi-statement change sits inside a TSavepoint that its
 * destructor rolls back unless release succeeded, so an early return leaves none of that change
 * behind. Insertion and index replacement also open a write transaction and commit after
 * releasing. When an EXP_ATTRIBUTES table exists, its rows are kept in step with patient and
 * measurement edits. Every value is bound as a parameter.
 */
#include "dbdialog/KartStatements.h"

#include <QDate>
#include <QSqlQuery>

#include "analysis/core/db/ExpAttributes.h"

namespace tessaryn::kart {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
QVariant nullOf(QMetaType t) { return QVariant(t); }
// Nulls keep a type (int, date, double, byte array), so a missing value is still a typed null
// variant.
QVariant intOrNull(const QVariant& v) { return v.isNull() ? nullOf(QMetaType::fromType<int>()) : QVariant(v.toInt()); }
QVariant dateOrNull(const QVariant& v) {
    return v.isNull() || !v.toDate().isValid() ? nullOf(QMetaType::fromType<QDate>()) : QVariant(v.toDate());
}

// The order matches the update statement's columns, tabnum through reserved3, and cardiocycle and
// reserved3 are always written as null. Insert prepends the key and update appends it for the
// where clause, giving eleven values in both.
QVariantList patientValues(const db::TPatientRec& p) {
    return {intOrNull(p.tabNum),
            text(p.lastName),
            text(p.firstName),
            text(p.secondName),
            intOrNull(p.classKey),
            nullOf(QMetaType::fromType<QByteArray>()),
            text(p.comment),
            intOrNull(p.sex),
            dateOrNull(p.birthDate),
            nullOf(QMetaType::fromType<double>())};
}

DbStatus checkNames(const db::TPatientRec& p) {
    // Length is counted in UTF-16 units of the converted text, not in bytes of the std::string.
    for (const std::string* n : {&p.lastName, &p.firstName, &p.secondName})
        if (text(*n).size() > db::kMaxNameLength)
            return DbStatus::failure(db::DbError::InvalidValue, "A name is longer than 25 characters");
    return DbStatus::success();
}

bool hasExpAttributes(TDbConnection& db) {
    // A failure to list the tables counts as the table being absent.
    const auto names = db.tableNames();
    return names.ok() && names.value->contains(QStringLiteral("EXP_ATTRIBUTES"), Qt::CaseInsensitive);
}

}  // namespace

TSavepoint::TSavepoint(TDbConnection& db, const char* name) : db_(db), name_(QString::fromLatin1(name)) {
    // The savepoint is open only if this statement succeeded, and status() tells the caller
    // whether to go on.
    status_ = db_.execute(QStringLiteral("SAVEPOINT ") + name_, "Cannot set a savepoint");
    open_ = status_.ok();
}

TSavepoint::~TSavepoint() {
    // Rolling back and then releasing undoes the work and also drops the savepoint name, leaving
    // the enclosing transaction as it was before the savepoint.
    if (!open_) return;
    db_.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name_, "Cannot roll back");
    db_.execute(QStringLiteral("RELEASE SAVEPOINT ") + name_, "Cannot release a savepoint");
}

DbStatus TSavepoint::release() {
    // A second call reports an error, and a savepoint that never opened returns its original
    // failure.
    if (!open_) return status_.ok() ? DbStatus::failure(db::DbError::Query, "Savepoint already released") : status_;
    // Cleared before the statement runs, so the destructor never acts afterwards, whatever the
    // release returns.
    open_ = false;
    return db_.execute(QStringLiteral("RELEASE SAVEPOINT ") + name_, "Cannot release a savepoint");
}

DbResult<std::int32_t> peekKey(TDbConnection& db) {
    using R = DbResult<std::int32_t>;
    // Reads the first row of the counter table, which holds the key insertPatientWithKey uses and
    // then advances.
    auto q = db.run(QStringLiteral("select INDEXVALUE from indexes"), {}, "Cannot read the key counter");
    if (!q.ok()) return R::fail(q.status());
    if (!q.value->next()) return R::fail({db::DbError::NoRow, "The key counter row is missing from \"indexes\""});
    return R::of(q.value->value(0).toInt());
}

DbStatus insertPatientWithKey(TDbConnection& db, const db::TPatientRec& p) {
    if (DbStatus s = checkNames(p); !s.ok()) return s;
    db::TWriteTransaction t(db);
    if (!t.status().ok()) return t.status();
    // Declared after the transaction, so on an early return the savepoint is rolled back before
    // the transaction object is destroyed.
    TSavepoint sp(db, "kart_patient_insert");
    if (!sp.status().ok()) return sp.status();
    QVariantList values = patientValues(p);
    values.prepend(p.key);
    auto q = db.run(QStringLiteral("insert into patients values (?,?,?,?,?,?,?,?,?,?,?)"), values,
                    "Cannot insert the patient");
    if (!q.ok()) return q.status();
    // Another writer may have advanced the counter already; it never goes back.
    auto u = db.run(QStringLiteral("update indexes set INDEXVALUE=? where INDEXVALUE<=?"), {p.key + 1, p.key},
                    "Cannot advance the key counter");
    // Example: counter 40 and key 40 set it to 41. If it already stands at 45, the condition fails
    // and no row changes, which still counts as success.
    if (!u.ok()) return u.status();
    // The savepoint is released before the commit, so the transaction ends with no savepoint open.
    if (DbStatus s = sp.release(); !s.ok()) return s;
    return t.commit();
}

DbStatus updatePatient(TDbConnection& db, const db::TPatientRec& p) {
    // A single statement, so it runs without a savepoint.
    if (DbStatus s = checkNames(p); !s.ok()) return s;
    QVariantList values = patientValues(p);
    values.append(p.key);
    auto q = db.run(QStringLiteral("update patients set tabnum=?,lastname=?,firstname=?,secondname=?,class=?,"
                                   "cardiocycle=?,comment=?,sex=?,birthdate=?,reserved3=? where keyfield=?"),
                    values, "Cannot update the patient");
    return q.status();
}

void updatePatientExpAttributes(TDbConnection& db, const db::TPatientRec& p) {
    // Without the derived table there is nothing to keep in step.
    if (!hasExpAttributes(db)) return;
    TSavepoint sp(db, "kart_patient_exp");
    if (!sp.status().ok()) return;
    auto q = db.run(QStringLiteral("update EXP_ATTRIBUTES set tabnum=?,patname=?,birthdate=?,sex=?,class=?,"
                                   "patcomment=? where keyfield=?"),
                    {intOrNull(p.tabNum), text(p.fullName()), dateOrNull(p.birthDate), intOrNull(p.sex),
                     intOrNull(p.classKey), text(p.comment), p.key},
                    "Cannot update the derived rows");
    // Every failure here returns quietly, and the savepoint's destructor undoes the name update
    // that already ran.
    if (!q.ok()) return;
    // The stored age follows the birth date it was computed from.
    auto rows = db.run(QStringLiteral("select ID,DATEandTIME from EXP_ATTRIBUTES where keyfield=?"), {p.key},
                       "Cannot read the derived rows");
    if (!rows.ok()) return;
    // Ages are collected first, and the select is finished before any update runs on the same
    // connection.
    std::vector<std::pair<int, QVariant>> ages;
    while (rows.value->next())
        ages.emplace_back(rows.value->value(0).toInt(),
                          db::ageAtRecording(dateOrNull(p.birthDate), db.dialect().dateTimeFrom(rows.value->value(1))));
    rows.value->finish();
    for (const auto& [id, age] : ages) {
        // A null age is bound as a typed double null.
        const QVariant bound = age.isNull() ? nullOf(QMetaType::fromType<double>()) : QVariant(age.toDouble());
        if (!db.run(QStringLiteral("update EXP_ATTRIBUTES set age=? where ID=?"), {bound, id}, "Cannot set the age")
                 .ok())
            return;
    }
    // Reached only when every age was written; otherwise the destructor rolls back the whole
    // derived update.
    sp.release();
}

DbStatus updateMeasurement(TDbConnection& db, const TMeasEdit& m) {
    TSavepoint sp(db, "kart_meas_update");
    if (!sp.status().ok()) return sp.status();
    // reserved2 holds the exclusion flag: 1 when excluded from statistics, null when used. The
    // mark column is always cleared.
    const QVariant excluded = m.usedForStat ? nullOf(QMetaType::fromType<int>()) : QVariant(1);
    auto q = db.run(QStringLiteral("update measurements set dateandtime=?,stress=?,mark=?,stateofhealth=?,"
                                   "dayattrib=?,comment=?,reserved2=? where id=?"),
                    {db.dialect().dateTimeValue(m.start), intOrNull(m.stress), nullOf(QMetaType::fromType<double>()),
                     intOrNull(m.stateOfHealth), intOrNull(m.dayAttrib), m.comment, excluded, m.id},
                    "Cannot update the measurement");
    if (!q.ok()) return q.status();
    // The measurement edit is released before the derived row is touched, so a failed derived
    // update cannot undo it.
    if (DbStatus s = sp.release(); !s.ok()) return s;
    if (hasExpAttributes(db)) {
        TSavepoint exp(db, "kart_meas_exp");
        // The derived row's result is not reported. On failure only its own savepoint rolls back,
        // and the function still returns success.
        if (exp.status().ok() &&
            db.run(QStringLiteral("update EXP_ATTRIBUTES set dateandtime=?,stress=?,stateofhealth=?,dayattrib=?,"
                                  "meascomment=?,usedforstat=? where id=?"),
                   {db.dialect().dateTimeValue(m.start), intOrNull(m.stress), intOrNull(m.stateOfHealth),
                    intOrNull(m.dayAttrib), m.comment, m.usedForStat, m.id},
                   "Cannot update the derived row")
                .ok())
            exp.release();
    }
    return DbStatus::success();
}

namespace {
DbStatus deleteMeasurementRows(TDbConnection& db, std::int32_t id, bool expTable) {
    // Attribute rows go first, then the derived row, and the measurement row last.
    if (auto q = db.run(QStringLiteral("delete from attributes where ID=?"), {id}, "Cannot delete the attributes");
        !q.ok())
        return q.status();
    if (expTable) {
        if (auto q = db.run(QStringLiteral("delete from EXP_ATTRIBUTES where ID=?"), {id}, "Cannot delete the row");
            !q.ok())
            return q.status();
    }
    return db.run(QStringLiteral("delete from measurements where id=?"), {id}, "Cannot delete the measurement")
        .status();
}
}  // namespace

DbStatus deleteMeasurement(TDbConnection& db, std::int32_t id) {
    // The table check runs before the savepoint is opened.
    const bool exp = hasExpAttributes(db);
    TSavepoint sp(db, "kart_meas_delete");
    if (!sp.status().ok()) return sp.status();
    if (DbStatus s = deleteMeasurementRows(db, id, exp); !s.ok()) return s;
    return sp.release();
}

DbStatus deletePatient(TDbConnection& db, std::int32_t key) {
    const bool exp = hasExpAttributes(db);
    TSavepoint sp(db, "kart_patient_delete");
    if (!sp.status().ok()) return sp.status();
    // All ids are read and the query finished before any delete runs on the connection.
    auto ids = db.run(QStringLiteral("select id from measurements where keyfield=?"), {key},
                      "Cannot list the measurements");
    if (!ids.ok()) return ids.status();
    std::vector<std::int32_t> list;
    while (ids.value->next()) list.push_back(ids.value->value(0).toInt());
    ids.value->finish();
    // A failure at any measurement returns early, and the savepoint undoes every deletion already
    // made, earlier measurements included.
    for (std::int32_t id : list)
        if (DbStatus s = deleteMeasurementRows(db, id, exp); !s.ok()) return s;
    // The patient row goes last, after all its measurements.
    if (auto q = db.run(QStringLiteral("delete from patients where keyfield=?"), {key}, "Cannot delete the patient");
        !q.ok())
        return q.status();
    return sp.release();
}

DbResult<std::vector<TIndexRow>> readIndexTable(TDbConnection& db, IndexTable table) {
    using R = DbResult<std::vector<TIndexRow>>;
    // Indexed by the enum value, which follows the order of kIndexTables.
    const TIndexTableDef& def = kIndexTables[static_cast<std::size_t>(table)];
    // Only the fixed names from kIndexTables enter the statement text. Rows come back ordered by
    // key, with TITLErus as the title.
    auto q = db.run(QStringLiteral("select %1,TITLErus from %2 order by %1")
                        .arg(QString::fromLatin1(def.keyColumn), QString::fromLatin1(def.table)),
                    {}, "Cannot read the index table");
    if (!q.ok()) return R::fail(q.status());
    std::vector<TIndexRow> rows;
    while (q.value->next()) rows.push_back({q.value->value(0).toInt(), q.value->value(1).toString()});
    return R::of(std::move(rows));
}

DbStatus replaceIndexTables(TDbConnection& db, const std::array<std::vector<TIndexRow>, 4>& tables) {
    db::TWriteTransaction t(db);
    if (!t.status().ok()) return t.status();
    TSavepoint sp(db, "kart_index_tables");
    if (!sp.status().ok()) return sp.status();
    // tables[i] replaces kIndexTables[i]: classes, stresses, statesofhealth, daytypes.
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const QString table = QString::fromLatin1(kIndexTables[i].table);
        // Each table is emptied and then refilled, and any failure rolls back every table touched
        // so far.
        if (auto q = db.run(QStringLiteral("delete from ") + table, {}, "Cannot empty the index table"); !q.ok())
            return q.status();
        for (const TIndexRow& r : tables[i])
            if (auto q = db.run(QStringLiteral("insert into ") + table + QStringLiteral(" values(?,?,?)"),
                                {r.key, r.title, QStringLiteral(" ")}, "Cannot store the index row");
                !q.ok())
                return q.status();
    }
    if (DbStatus s = sp.release(); !s.ok()) return s;
    return t.commit();
}

}  // namespace tessaryn::kart
