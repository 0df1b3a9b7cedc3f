/*
 * Helpers that put rows into a test database and hand back what the tests compare against.
 * fillIndexTables writes six index titles. patient and measurement fill in defaults for every
 * field a test leaves out and return the new key or id. count returns the single integer of an
 * aggregate query, and at assembles a TDateTime from date and time parts. Failures are recorded
 * with EXPECT_TRUE rather than stopping the test, and the functions then return -1, so a later
 * comparison fails instead of the test ending inside the helper.
 */
#pragma once
// A measurement database with index titles, Cyrillic patients and measurements.
#include <QDate>
#include <QSqlQuery>

#include "DbTestSupport.h"
#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbDialect.h"

namespace kart_test {

using namespace tessaryn::db;
using tessaryn::TDateTime;

// Pads hour, minute and second to two digits after the ISO date, so at(2024, 5, 2, 10, 0, 5)
// parses "2024-05-02T10:00:05.000"; unset parts mean midnight.
inline TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *dateTimeFromText(QDate(y, mo, d).toString(Qt::ISODate) + QStringLiteral("T%1:%2:%3.000")
                                                                          .arg(h, 2, 10, QChar('0'))
                                                                          .arg(mi, 2, 10, QChar('0'))
                                                                          .arg(s, 2, 10, QChar('0')));
}

// classes 1 "Спортсмены", 2 "Студенты 'А'"; stresses 1 "Покой", 2 "Бег"; states 1 "Хорошее";
// day types 1 "Жара".
inline void fillIndexTables(TDbConnection& db) {
    // Class 2's title carries apostrophes, the text the group cell must show unchanged.
    const char* rows[][3] = {{"classes", "1", "Спортсмены"}, {"classes", "2", "Студенты 'А'"},
                             {"stresses", "1", "Покой"},     {"stresses", "2", "Бег"},
                             {"statesofhealth", "1", "Хорошее"}, {"daytypes", "1", "Жара"}};
    for (auto& r : rows) {
        auto q = db.run(QStringLiteral("insert into %1 values(?,?,?)").arg(QString::fromLatin1(r[0])),
                        {QString::fromLatin1(r[1]).toInt(), QString::fromUtf8(r[2]), QStringLiteral(" ")}, "index");
        EXPECT_TRUE(q.ok()) << q.message;
    }
}

// The first name is the same for every patient, so list order tests differ only in last name and
// key; unset fields stay null.
inline std::int32_t patient(TDbConnection& db, const char* last, QVariant sex = {}, QVariant birth = {},
                            QVariant cls = {}, QVariant tab = {}) {
    TPatientRec p;
    p.lastName = last;
    p.firstName = "Иван";
    p.sex = sex;
    p.birthDate = birth;
    p.classKey = cls;
    p.tabNum = tab;
    auto k = insertPatient(db, p);
    EXPECT_TRUE(k.ok()) << k.message;
    return k.value.value_or(-1);
}

inline std::int32_t measurement(TDbConnection& db, std::int32_t key, TDateTime start, QVariant stress = 1,
                                QVariant state = 1, QVariant day = {}, bool used = true, const char* comment = "") {
    TNewMeasurement m;
    m.patientKey = key;
    m.start = start;
    m.stress = stress;
    m.stateOfHealth = state;
    m.dayAttrib = day;
    m.usedForStat = used;
    m.comment = comment;
    m.samplePeriodSec = 0.002;
    m.cardiogram = {1, 2, 3};
    auto id = insertMeasurement(db, m);
    EXPECT_TRUE(id.ok()) << id.message;
    return id.value.value_or(-1);
}

// -1 means either a failed query or a query that returned no row.
inline int count(TDbConnection& db, const QString& sql) {
    auto q = db.run(sql, {}, "count");
    EXPECT_TRUE(q.ok()) << q.message;
    return q.ok() && q.value->next() ? q.value->value(0).toInt() : -1;
}

}  // namespace kart_test
