/*
 * Writes, reads and deletes rows of EXP_ATTRIBUTES and computes the age stored in them. The insert
 * lays the row out as one positional value list matching the 75 columns of expAttributesTable. The
 * read takes the values back from select * by the same positions, so both depend on the schema's
 * column order. ensureExpAttributes creates the table from that schema before a first insert, and
 * the start time goes through the connection's dialect in both directions.
 */
#include "analysis/core/db/ExpAttributes.h"

#include <QByteArray>
#include <QDate>
#include <algorithm>
#include <cmath>

#include "analysis/core/db/DbSchema.h"

namespace tessaryn::db {

namespace {

// Day 0 of TDateTime. Whole days are counted from here, so a recording value of 1.5 falls on
// 1899-12-31.
const QDate kEpoch(1899, 12, 30);

// A null stays null but is typed as int, so the driver binds an integer null. Any other value is
// converted with toInt.
QVariant intOrNull(const QVariant& v) { return v.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(v.toInt()); }
// An empty, non-null byte array, so the unused blob columns are written as empty rather than NULL.
QVariant emptyBlob() { return QByteArray(""); }
QVariant blob(const std::vector<std::uint8_t>& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

}  // namespace

QString expAttributesCreateStatement(const TDbDialect& dialect) {
    return createTableStatement(expAttributesTable(), dialect);
}

DbStatus ensureExpAttributes(TDbConnection& db) {
    // Asked of the catalogue rather than by a failing probe, which on a server would
    // abort the caller's transaction.
    auto tables = db.tableNames();
    if (!tables.ok()) return tables.status();
    if (tables.value->contains(expAttributesTable().name, Qt::CaseInsensitive)) return DbStatus::success();
    return db.execute(expAttributesCreateStatement(db.dialect()), "Error on \"create table\"");
}

DbStatus insertExpAttributes(TDbConnection& db, const TExpAttributesRow& r) {
    QVariantList v;
    v.reserve(kExpAttributesColumns);
    // The first value fills Npp with 0. The start time is converted by the dialect, and a null
    // birth date is bound as a typed date null.
    v << 0 << r.id << r.patientKey << db.dialect().dateTimeValue(r.start) << intOrNull(r.tabNum)
      << QString::fromStdString(r.patientName)
      << (r.birthDate.isNull() ? QVariant(QMetaType::fromType<QDate>()) : QVariant(r.birthDate.toDate()))
      << intOrNull(r.sex) << intOrNull(r.classKey) << intOrNull(r.stateOfHealth) << intOrNull(r.dayAttrib)
      << intOrNull(r.stress) << QString::fromStdString(r.patientComment) << QString::fromStdString(r.measComment)
      << r.usedForStat;
    // All 40 attributes are written in order. A null stays a typed double null, so unmeasured
    // parameters are stored as NULL.
    for (const QVariant& a : r.attr)
        v << (a.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(a.toDouble()));
    for (int i = 0; i < 6; ++i) v << emptyBlob();  // avercycle31, reserved32 ... reserved36
    // Value count so far: 15 identity fields + 40 attributes + 6 empty blobs + age and the two
    // cycle counts = 64. The 6 charts and 5 empties then make 75, which the assert checks.
    v << (r.age.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(r.age.toDouble())) << r.totalCycles
      << r.badCycles;
    for (const auto& c : r.charts) v << blob(c);
    for (int i = 0; i < 5; ++i) v << emptyBlob();  // chart7 ... chart10, othercharts
    Q_ASSERT(v.size() == kExpAttributesColumns);
    QStringList marks;
    // One placeholder per column, 75 in all, matching the value list.
    for (int i = 0; i < kExpAttributesColumns; ++i) marks << QStringLiteral("?");
    return db.run(QStringLiteral("insert into EXP_ATTRIBUTES values(") + marks.join(u',') + u')', v,
                  "Error doing \"insert\"")
        .status();
}

DbStatus deleteExpAttributes(TDbConnection& db, std::int32_t id) {
    // Matching no row is not an error: the call succeeds with nothing deleted.
    return db.run(QStringLiteral("delete from EXP_ATTRIBUTES where id=?"), {id}, "Cannot delete the row").status();
}

DbResult<TExpAttributesRow> readExpAttributes(TDbConnection& db, std::int32_t id) {
    using R = DbResult<TExpAttributesRow>;
    // Values are taken by position from select *, so the indexes below follow the schema. 0 (Npp)
    // and 55 to 60 (avercycle31 to reserved36) are skipped, and chart7 onward is not read.
    auto q = db.run(QStringLiteral("select * from EXP_ATTRIBUTES where ID=?"), {id}, "Table EXP_ATTRIBUTES is absent");
    if (!q.ok()) return R::fail(q.status());
    QSqlQuery& s = *q.value;
    // Only the first matching row is used, and a missing row gives NoRow.
    if (!s.next()) return R::fail({DbError::NoRow, "No saved parameters for measurement " + std::to_string(id)});
    TExpAttributesRow r;
    r.id = s.value(1).toInt();
    r.patientKey = s.value(2).toInt();
    r.start = db.dialect().dateTimeFrom(s.value(3));
    r.tabNum = intOrNull(s.value(4));
    r.patientName = s.value(5).toString().toStdString();
    // Only the first 10 characters are parsed as an ISO date, so "1980-05-01T00:00:00" becomes
    // 1980-05-01.
    r.birthDate = s.value(6).isNull() ? QVariant() : QVariant(QDate::fromString(s.value(6).toString().left(10), Qt::ISODate));
    r.sex = intOrNull(s.value(7));
    r.classKey = intOrNull(s.value(8));
    r.stateOfHealth = intOrNull(s.value(9));
    r.dayAttrib = intOrNull(s.value(10));
    r.stress = intOrNull(s.value(11));
    r.patientComment = s.value(12).toString().toStdString();
    r.measComment = s.value(13).toString().toStdString();
    r.usedForStat = s.value(14).toBool();
    // Columns 15 to 54 hold attr1 to attr40. NULL stays null and anything else is read as a
    // double.
    for (int i = 0; i < 40; ++i) r.attr[static_cast<std::size_t>(i)] = s.value(15 + i).isNull() ? QVariant() : QVariant(s.value(15 + i).toDouble());
    r.age = s.value(61).isNull() ? QVariant() : QVariant(s.value(61).toDouble());
    r.totalCycles = s.value(62).toInt();
    r.badCycles = s.value(63).toInt();
    for (int i = 0; i < 6; ++i) {
        // Columns 64 to 69 are chart1 to chart6, and an empty or NULL blob gives an empty vector.
        const QByteArray b = s.value(64 + i).toByteArray();
        r.charts[static_cast<std::size_t>(i)].assign(b.begin(), b.end());
    }
    return R::of(std::move(r));
}

QVariant ageAtRecording(const QVariant& birthDate, TDateTime recording) {
    const QDate birth = birthDate.isNull() ? QDate() : birthDate.toDate();
    // A null or invalid birth date gives a null age.
    if (!birth.isValid()) return {};
    // Counted by calendar: the legacy "difference read as a date" drifts by days
    // around birthdays (the 1899 epoch and leap days).
    const QDate at = kEpoch.addDays(static_cast<qint64>(std::floor(recording)));
    int years = at.year() - birth.year();
    // One year is taken off when the birthday has not yet come in the recording year. Born
    // 2000-06-15 and recorded 2020-06-14: 20 becomes 19.
    if (at.month() < birth.month() || (at.month() == birth.month() && at.day() < birth.day())) --years;
    // A birth after the recording gives a negative count, which is stored as 0.
    return static_cast<double>(std::max(years, 0));
}

}  // namespace tessaryn::db
