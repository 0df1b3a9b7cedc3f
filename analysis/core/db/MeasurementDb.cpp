/*
 * Implements the patient and measurement statements on a TDbConnection. Each insert opens a
 * TWriteTransaction, draws its key from the single counter row in `indexes` through nextKey, and
 * binds every column value by position, so the counter advance and the new row commit or roll back
 * together. The reads map result columns by index back into the records. Small helpers convert
 * between std types and QVariant, keeping null integers and dates as typed nulls. The
 * used-for-statistics flag is stored inverted in reserved2: 1 means the measurement is left out.
 */
#include "analysis/core/db/MeasurementDb.h"

#include <QByteArray>
#include <QDate>
#include <QSqlRecord>
#include <cmath>

namespace tessaryn::db {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
// A null column becomes an empty string, so a missing name or comment is indistinguishable from an
// empty one.
std::string str(const QVariant& v) { return v.isNull() ? std::string() : v.toString().toStdString(); }

// Null stays null; integers keep their type whatever the column stored.
QVariant intOrNull(const QVariant& v) {
    if (v.isNull()) return QVariant(QMetaType::fromType<int>());
    // A non-null value is converted with toInt, so a stored 3.0 or the text "3" both come back as
    // the int 3.
    return v.toInt();
}
QVariant dateOrNull(const QVariant& v) {
    if (v.isNull()) return QVariant(QMetaType::fromType<QDate>());
    // A QDate is taken as is; any other value is read as text, and only its first ten characters
    // are parsed as an ISO day, so a timestamp text with a time part still yields its date.
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
    // Text that does not parse becomes a typed null, never an invalid QDate.
    return d.isValid() ? QVariant(d) : QVariant(QMetaType::fromType<QDate>());
}
QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }
QVariant nullDouble() { return QVariant(QMetaType::fromType<double>()); }
QVariant blob(const std::vector<std::uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}
std::vector<std::uint8_t> bytes(const QVariant& v) {
    const QByteArray a = v.toByteArray();
    // A null column gives an empty vector.
    return {a.begin(), a.end()};
}
bool usedForStat(const QVariant& reserved2) {
    // The value is rounded first: 0.6 and 1.4 both round to 1 and count as excluded, while 1.5
    // rounds to 2 and counts as used. Null counts as used.
    return reserved2.isNull() || std::lround(reserved2.toDouble()) != 1;
}
std::string joinNames(const std::string& a, const std::string& b, const std::string& c) {
    // trimmed only strips the ends: last name "A", empty first name and second name "C" give "A
    // C", with two blanks inside.
    return (text(a) + u' ' + text(b) + u' ' + text(c)).trimmed().toStdString();
}

DbStatus checkNames(const TPatientRec& p) {
    // Length is counted in QString (UTF-16) units rather than bytes; with the limit of 25, a
    // 26-unit name fails. The first name that is too long is the one reported.
    for (const std::string* n : {&p.lastName, &p.firstName, &p.secondName})
        if (text(*n).size() > kMaxNameLength)
            return DbStatus::failure(DbError::InvalidValue,
                                     "A name is longer than " + std::to_string(kMaxNameLength) + " characters: " + *n);
    return DbStatus::success();
}

}  // namespace

std::string TPatientRec::fullName() const { return joinNames(lastName, firstName, secondName); }
std::string TMeasRec::patientName() const { return joinNames(lastName, firstName, secondName); }

DbResult<std::int32_t> nextKey(TDbConnection& db) {
    using R = DbResult<std::int32_t>;
    // Inside a caller's open transaction this only joins it, so the counter change is committed or
    // rolled back with the caller's row.
    TWriteTransaction t(db);
    if (!t.status().ok()) return R::fail(t.status());
    // Locked until the commit: two workstations never read the same value.
    auto q = db.run(QStringLiteral("select INDEXVALUE from indexes") + db.dialect().lockRowClause(), {},
                    "Cannot read the key counter");
    if (!q.ok()) return R::fail(q.status());
    // An `indexes` table with no row gives NoRow; createSchema inserts the first row with the
    // value 1.
    if (!q.value->next()) return R::fail({DbError::NoRow, "The key counter row is missing from \"indexes\""});
    // The value read is the key returned; the stored counter becomes one more. A counter of 7
    // returns 7 and leaves 8.
    const std::int32_t key = q.value->value(0).toInt();
    // Ends the select's result before the update runs on the same connection.
    q.value->finish();
    auto u = db.run(QStringLiteral("update indexes set INDEXVALUE=?"), {key + 1}, "Cannot advance the key counter");
    if (!u.ok()) return R::fail(u.status());
    if (DbStatus s = t.commit(); !s.ok()) return R::fail(std::move(s));
    return R::of(key);
}

DbResult<std::int32_t> insertPatient(TDbConnection& db, const TPatientRec& p) {
    using R = DbResult<std::int32_t>;
    // Names are checked before the transaction starts, so a rejected patient never draws a key.
    if (DbStatus s = checkNames(p); !s.ok()) return R::fail(std::move(s));
    TWriteTransaction t(db);
    if (!t.status().ok()) return R::fail(t.status());
    auto key = nextKey(db);
    // On failure, t's destructor rolls back when it is the outermost transaction.
    if (!key.ok()) return key;
    // There is no column list, so these eleven values must follow the column order of the patients
    // table. The blob column and the last double column are always stored as null.
    auto q = db.run(QStringLiteral("insert into patients values (?,?,?,?,?,?,?,?,?,?,?)"),
                    {*key.value, intOrNull(p.tabNum), text(p.lastName), text(p.firstName), text(p.secondName),
                     intOrNull(p.classKey), QVariant(QMetaType::fromType<QByteArray>()), text(p.comment),
                     intOrNull(p.sex), dateOrNull(p.birthDate), nullDouble()},
                    "Cannot insert the patient");
    if (!q.ok()) return R::fail(q.status());
    if (DbStatus s = t.commit(); !s.ok()) return R::fail(std::move(s));
    return key;
}

DbResult<std::int32_t> insertMeasurement(TDbConnection& db, const TNewMeasurement& m) {
    using R = DbResult<std::int32_t>;
    TWriteTransaction t(db);
    if (!t.status().ok()) return R::fail(t.status());
    auto id = nextKey(db);
    if (!id.ok()) return id;
    // Fifteen positional values in the measurements table's column order. reserved1 is stored as a
    // double or null; reserved2 is null for a used measurement and 1 for an excluded one; the last
    // column is always null.
    auto q = db.run(QStringLiteral("insert into measurements values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    {*id.value, m.patientKey, db.dialect().dateTimeValue(m.start), intOrNull(m.stress), nullDouble(),
                     blob(m.cardiogram), m.samplePeriodSec, nullDouble(), QVariant(QMetaType::fromType<QByteArray>()),
                     intOrNull(m.stateOfHealth), intOrNull(m.dayAttrib), text(m.comment),
                     m.reserved1.isNull() ? nullDouble() : QVariant(m.reserved1.toDouble()),
                     m.usedForStat ? nullInt() : QVariant(1), nullInt()},
                    "Cannot insert the measurement");
    if (!q.ok()) return R::fail(q.status());
    if (DbStatus s = t.commit(); !s.ok()) return R::fail(std::move(s));
    return id;
}

DbResult<TMeasRec> readMeasurement(TDbConnection& db, std::int32_t id) {
    using R = DbResult<TMeasRec>;
    // A left join: a measurement whose patient row is gone still loads, unnamed.
    auto q = db.run(QStringLiteral("select m.id,m.keyfield,m.DATEandTIME,m.CARDIOGRAM,m.CARDIODISCRETE,"
                                   "m.STATEofHEALTH,m.DAYATTRIB,m.STRESS,m.COMMENT,m.reserved2,"
                                   "p.lastname,p.firstname,p.secondname "
                                   "from measurements m left join patients p on p.keyfield=m.keyfield where m.id=?"),
                    {id}, "Cannot read the measurement");
    if (!q.ok()) return R::fail(q.status());
    QSqlQuery& r = *q.value;
    // An unknown id is reported as NoRow, not as an empty record.
    if (!r.next()) return R::fail({DbError::NoRow, "No measurement with id " + std::to_string(id)});
    TMeasRec m;
    m.id = r.value(0).toInt();
    m.patientKey = r.value(1).toInt();
    // The dialect turns the stored date-time into a TDateTime, whichever form the backend
    // returned.
    m.start = db.dialect().dateTimeFrom(r.value(2));
    m.cardiogram = bytes(r.value(3));
    m.samplePeriodSec = r.value(4).toDouble();
    m.stateOfHealth = intOrNull(r.value(5));
    m.dayAttrib = intOrNull(r.value(6));
    m.stress = intOrNull(r.value(7));
    m.comment = str(r.value(8));
    m.usedForStat = usedForStat(r.value(9));
    m.lastName = str(r.value(10));
    m.firstName = str(r.value(11));
    m.secondName = str(r.value(12));
    return R::of(std::move(m));
}

DbResult<std::vector<TPatientRec>> listPatients(TDbConnection& db) {
    using R = DbResult<std::vector<TPatientRec>>;
    auto q = db.run(QStringLiteral("select keyfield,tabnum,lastname,firstname,secondname,class,comment,sex,birthdate "
                                   "from patients order by lastname, keyfield"),
                    {}, "Cannot list the patients");
    // An empty patients table is a success with an empty vector.
    if (!q.ok()) return R::fail(q.status());
    std::vector<TPatientRec> out;
    while (q.value->next()) {
        const QSqlQuery& r = *q.value;
        TPatientRec p;
        p.key = r.value(0).toInt();
        p.tabNum = intOrNull(r.value(1));
        p.lastName = str(r.value(2));
        p.firstName = str(r.value(3));
        p.secondName = str(r.value(4));
        p.classKey = intOrNull(r.value(5));
        p.comment = str(r.value(6));
        p.sex = intOrNull(r.value(7));
        p.birthDate = dateOrNull(r.value(8));
        out.push_back(std::move(p));
    }
    return R::of(std::move(out));
}

DbResult<std::vector<TMeasSummary>> listMeasurements(TDbConnection& db, std::int32_t patientKey) {
    using R = DbResult<std::vector<TMeasSummary>>;
    auto q = db.run(QStringLiteral("select id,dateandtime,stress,stateofhealth,dayattrib,comment,reserved2 "
                                   "from measurements where keyfield=? order by dateandtime,id"),
                    {patientKey}, "Cannot list the measurements");
    // A key with no measurements, including a nonexistent patient key, gives an empty list rather
    // than an error.
    if (!q.ok()) return R::fail(q.status());
    std::vector<TMeasSummary> out;
    while (q.value->next()) {
        const QSqlQuery& r = *q.value;
        TMeasSummary m;
        m.id = r.value(0).toInt();
        m.start = db.dialect().dateTimeFrom(r.value(1));
        m.stress = intOrNull(r.value(2));
        m.stateOfHealth = intOrNull(r.value(3));
        m.dayAttrib = intOrNull(r.value(4));
        m.comment = str(r.value(5));
        m.usedForStat = usedForStat(r.value(6));
        out.push_back(std::move(m));
    }
    return R::of(std::move(out));
}

DbResult<std::int32_t> findPatientByTabNum(TDbConnection& db, std::int32_t tabNum) {
    using R = DbResult<std::int32_t>;
    // Several patients may share a personal number; ordering by KEYFIELD makes the lowest key the
    // one returned.
    auto q = db.run(QStringLiteral("select KEYFIELD from patients where TABNUM=? order by KEYFIELD"), {tabNum},
                    "Cannot look up the personal number");
    if (!q.ok()) return R::fail(q.status());
    // No match is still a success, returning -1 rather than NoRow.
    return R::of(q.value->next() ? q.value->value(0).toInt() : -1);
}

}  // namespace tessaryn::db
