/*
 * Writes a fixed sample into an already created measurement database. fill inserts index titles
 * for classes, stresses, states of health and day types first, then four patients, keeping the key
 * returned for tab number 102. The three measurements that follow all refer to that key, so the
 * patients must go in before them. The first failing insert ends fill at once. at turns a fixed
 * ISO text into a TDateTime for the measurement start times.
 */
#pragma once
// A small measurement database with Cyrillic patients for the form tests and the
// screenshots.
#include <QDate>
#include <QDateTime>
#include <string>

#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbDialect.h"

namespace kart_sample {

using namespace tessaryn::db;

inline tessaryn::TDateTime at(const char* iso) { return *dateTimeFromText(QString::fromLatin1(iso)); }

// Returns false with the message when anything fails.
inline bool fill(TDbConnection& db, std::string* error) {
    // fail copies the message only when error is non-null and always returns false, so each step
    // can end fill with return fail(...).
    const auto fail = [&](const std::string& m) {
        if (error) *error = m;
        return false;
    };
    // Each row is table name, numeric key and UTF-8 title; the table name goes into the SQL text,
    // and the three values are bound in order, the third being a one-space string.
    const char* index[][3] = {
        {"classes", "1", "Спортсмены"},      {"classes", "2", "Студенты"},      {"stresses", "1", "Покой"},
        {"stresses", "2", "Бег 10 минут"},   {"stresses", "3", "Велоэргометр"}, {"statesofhealth", "1", "Хорошее"},
        {"statesofhealth", "2", "Усталость"}, {"daytypes", "1", "Жара"},          {"daytypes", "2", "Норма"}};
    for (auto& r : index)
        if (auto q = db.run(QStringLiteral("insert into %1 values(?,?,?)").arg(QString::fromLatin1(r[0])),
                            {QString::fromLatin1(r[1]).toInt(), QString::fromUtf8(r[2]), QStringLiteral(" ")}, "index");
            !q.ok())
            return fail(q.message);
    // The QVariant fields let a row leave sex, birth date or class null, as the third person does.
    struct P {
        int tab;
        const char *last, *first, *second;
        QVariant sex, birth, cls;
        const char* comment;
    };
    const P people[] = {
        {101, "Щербакова", "Ёлена", "Дмитриевна", 0, QDate(1987, 4, 12), 2, "Жалобы на «сердцебиение»"},
        {102, "Абрамов", "Константин", "Вячеславович", 1, QDate(1979, 11, 30), 1, "Марафонец"},
        {103, "Жуковский", "Иван", "Петрович", 1, QVariant(), QVariant(), ""},
        {104, "О'Коннор", "Анна", "", 0, QDate(2001, 2, 3), 2, "Двойная фамилия"},
    };
    // Stays -1 unless the row with tab number 102 is inserted; all three measurements below are
    // attached to this key.
    std::int32_t second = -1;
    for (const P& p : people) {
        TPatientRec r;
        r.tabNum = p.tab;
        r.lastName = p.last;
        r.firstName = p.first;
        r.secondName = p.second;
        r.sex = p.sex;
        r.birthDate = p.birth;
        r.classKey = p.cls;
        r.comment = p.comment;
        auto k = insertPatient(db, r);
        if (!k.ok()) return fail(k.message);
        if (p.tab == 102) second = *k.value;
    }
    struct M {
        const char* start;
        int stress;
        QVariant state, day;
        const char* comment;
        bool used;
    };
    // The third measurement has no state of health and is marked as not used for statistics.
    const M meas[] = {
        {"2024-03-01T08:15:00.000", 1, 1, 2, "Утро, до тренировки", true},
        {"2024-03-01T09:40:12.000", 2, 2, 2, "Сразу после бега", true},
        {"2024-03-02T18:05:40.000", 3, QVariant(), 1, "Помехи от сети", false},
    };
    for (const M& m : meas) {
        TNewMeasurement n;
        n.patientKey = second;
        n.start = at(m.start);
        n.stress = m.stress;
        n.stateOfHealth = m.state;
        n.dayAttrib = m.day;
        n.comment = m.comment;
        n.usedForStat = m.used;
        n.samplePeriodSec = 0.002;
        n.cardiogram = {1, 2, 3};
        if (auto id = insertMeasurement(db, n); !id.ok()) return fail(id.message);
    }
    return true;
}

}  // namespace kart_sample
