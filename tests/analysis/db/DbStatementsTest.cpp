// Patients, measurements, the key counter and EXP_ATTRIBUTES through bound values.
#include <QDate>
#include <algorithm>
#include <numeric>
#include <thread>

#include "DbTestSupport.h"
#include "analysis/core/db/ExpAttributes.h"

using namespace tessaryn::db;
using namespace db_test;

class DbStatements : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(DbStatements);

TEST_P(DbStatements, CyrillicAndQuotesRoundTripInEveryTextField) {
    auto db = fresh();
    ASSERT_TRUE(db);
    TPatientRec p;
    p.tabNum = 1207;
    p.lastName = "О'Коннор-Щукина";
    p.firstName = "Анна \"Ёлка\"";
    p.secondName = "'); drop table x;--";
    p.classKey = 3;
    p.comment = "Жалобы: «боль», 'давление'\nвторая строка";
    p.sex = 0;
    p.birthDate = QDate(1961, 2, 28);
    const auto key = insertPatient(*db, p);
    ASSERT_TRUE(key.ok()) << key.message;

    TNewMeasurement m;
    m.patientKey = *key.value;
    m.start = 40000.5;
    m.comment = "После нагрузки; \"тест\" 'Ш'";
    m.samplePeriodSec = 0.002;
    m.cardiogram = {0, 1, 2, 255};
    const auto id = insertMeasurement(*db, m);
    ASSERT_TRUE(id.ok()) << id.message;

    const auto patients = listPatients(*db);
    ASSERT_TRUE(patients.ok());
    ASSERT_EQ(patients.value->size(), 1u);
    const TPatientRec& back = patients.value->front();
    EXPECT_EQ(back.key, *key.value);
    EXPECT_EQ(back.tabNum, QVariant(1207));
    EXPECT_EQ(back.lastName, p.lastName);
    EXPECT_EQ(back.firstName, p.firstName);
    EXPECT_EQ(back.secondName, p.secondName);
    EXPECT_EQ(back.classKey, QVariant(3));
    EXPECT_EQ(back.comment, p.comment);
    EXPECT_EQ(back.sex, QVariant(0));
    EXPECT_EQ(back.birthDate.toDate(), QDate(1961, 2, 28));

    const auto meas = readMeasurement(*db, *id.value);
    ASSERT_TRUE(meas.ok()) << meas.message;
    EXPECT_EQ(meas.value->comment, m.comment);
    EXPECT_EQ(meas.value->patientName(), "О'Коннор-Щукина Анна \"Ёлка\" '); drop table x;--");
    EXPECT_EQ(meas.value->cardiogram, m.cardiogram);

    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    TExpAttributesRow row;
    row.id = *id.value;
    row.patientName = meas.value->patientName();
    row.patientComment = p.comment;
    row.measComment = m.comment;
    ASSERT_TRUE(insertExpAttributes(*db, row).ok());
    const auto exp = readExpAttributes(*db, *id.value);
    ASSERT_TRUE(exp.ok()) << exp.message;
    EXPECT_EQ(exp.value->patientName, row.patientName);
    EXPECT_EQ(exp.value->patientComment, p.comment);
    EXPECT_EQ(exp.value->measComment, m.comment);
}

TEST_P(DbStatements, NamesAreLimitedTo25CharactersNotBytes) {
    auto db = fresh();
    ASSERT_TRUE(db);
    TPatientRec p;
    p.lastName = "Ж";
    for (int i = 1; i < 25; ++i) p.lastName += "Ж";  // 25 characters, 50 bytes
    EXPECT_TRUE(insertPatient(*db, p).ok());
    p.firstName = p.lastName + "Я";
    const auto refused = insertPatient(*db, p);
    EXPECT_EQ(refused.error, DbError::InvalidValue);
}

TEST_P(DbStatements, KeysIncreaseAcrossTablesAndSurviveReopening) {
    {
        auto db = fresh();
        ASSERT_TRUE(db);
        const std::int32_t a = addPatient(*db, "Первый");
        TNewMeasurement m;
        m.patientKey = a;
        m.samplePeriodSec = 0.002;
        const auto id = insertMeasurement(*db, m);
        ASSERT_TRUE(id.ok());
        const std::int32_t b = addPatient(*db, "Второй");
        EXPECT_EQ(a, 1);
        EXPECT_EQ(*id.value, 2);
        EXPECT_EQ(b, 3);

        // A measurement of a patient that does not exist: no row and no key used.
        m.patientKey = 99;
        EXPECT_FALSE(insertMeasurement(*db, m).ok());
        auto n = db->run("select count(*) from measurements", {}, "count");
        ASSERT_TRUE(n.ok() && n.value->next());
        EXPECT_EQ(n.value->value(0).toInt(), 1);
    }
    auto again = TDbConnection::open(location());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*nextKey(**again.value).value, 4);
    EXPECT_EQ(*nextKey(**again.value).value, 5);
}

TEST_P(DbStatements, MeasurementFieldsRoundTripAndListInTimeOrder) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const std::int32_t key = addPatient(*db, "Петров");
    const std::int32_t other = addPatient(*db, "Сидоров");
    // 2009-03-05 14:07:33.250 and an earlier one on the same day.
    const double later = 39877.0 + (14 * 3600 + 7 * 60 + 33.25) / 86400.0;
    const double earlier = 39877.0 + 0.25;
    TNewMeasurement m;
    m.patientKey = key;
    m.start = later;
    m.stress = 2;
    m.dayAttrib = 4;
    m.samplePeriodSec = 0.001;
    m.usedForStat = false;
    const auto first = insertMeasurement(*db, m);
    m.start = earlier;
    m.usedForStat = true;
    m.stress = QVariant();
    const auto second = insertMeasurement(*db, m);
    m.patientKey = other;
    ASSERT_TRUE(insertMeasurement(*db, m).ok());
    ASSERT_TRUE(first.ok() && second.ok());

    const auto r = readMeasurement(*db, *first.value);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value->patientKey, key);
    EXPECT_NEAR(r.value->start, later, 0.5 / 86'400'000.0) << "kept to the millisecond";
    EXPECT_EQ(dateTimeText(r.value->start), "2009-03-05T14:07:33.250");
    EXPECT_EQ(r.value->stress, QVariant(2));
    EXPECT_TRUE(r.value->stateOfHealth.isNull());
    EXPECT_EQ(r.value->dayAttrib, QVariant(4));
    EXPECT_EQ(r.value->samplePeriodSec, 0.001);
    EXPECT_FALSE(r.value->usedForStat) << "excluded measurements store reserved2 = 1";

    const auto list = listMeasurements(*db, key);
    ASSERT_TRUE(list.ok());
    ASSERT_EQ(list.value->size(), 2u);
    EXPECT_EQ(list.value->at(0).id, *second.value);
    EXPECT_TRUE(list.value->at(0).usedForStat);
    EXPECT_TRUE(list.value->at(0).stress.isNull());
    EXPECT_EQ(list.value->at(1).id, *first.value);

    EXPECT_EQ(readMeasurement(*db, 777).error, DbError::NoRow);
}

TEST_P(DbStatements, PatientsAreFoundByPersonalNumber) {
    auto db = fresh();
    ASSERT_TRUE(db);
    TPatientRec p;
    p.lastName = "Табельный";
    p.tabNum = 4410;
    const auto key = insertPatient(*db, p);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(*findPatientByTabNum(*db, 4410).value, *key.value);
    EXPECT_EQ(*findPatientByTabNum(*db, 4411).value, -1);
}

TEST_P(DbStatements, AnExpAttributesRowKeepsNullsChartsAndIsDeleted) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    TExpAttributesRow row;
    row.id = 12;
    row.patientKey = 3;
    row.start = 40000.25;
    row.birthDate = QDate(1970, 1, 1);
    row.usedForStat = false;
    row.attr[0] = 72.5;
    row.attr[20] = QVariant();  // attr21 not measured
    row.attr[39] = -0.125;
    row.age = 39.0;
    row.totalCycles = 120;
    row.badCycles = 7;
    row.charts[0] = {1, 2, 3};
    row.charts[5] = std::vector<std::uint8_t>(300, 0xAB);
    ASSERT_TRUE(insertExpAttributes(*db, row).ok());

    const auto back = readExpAttributes(*db, 12);
    ASSERT_TRUE(back.ok()) << back.message;
    EXPECT_EQ(back.value->patientKey, 3);
    EXPECT_EQ(back.value->start, 40000.25);
    EXPECT_EQ(back.value->birthDate.toDate(), QDate(1970, 1, 1));
    EXPECT_FALSE(back.value->usedForStat);
    EXPECT_EQ(back.value->attr[0].toDouble(), 72.5);
    EXPECT_EQ(back.value->attr[1].toDouble(), 0.0);
    EXPECT_TRUE(back.value->attr[20].isNull());
    EXPECT_EQ(back.value->attr[39].toDouble(), -0.125);
    EXPECT_EQ(back.value->age.toDouble(), 39.0);
    EXPECT_EQ(back.value->totalCycles, 120);
    EXPECT_EQ(back.value->badCycles, 7);
    EXPECT_EQ(back.value->charts[0], row.charts[0]);
    EXPECT_TRUE(back.value->charts[1].empty());
    EXPECT_EQ(back.value->charts[5], row.charts[5]);

    ASSERT_TRUE(deleteExpAttributes(*db, 12).ok());
    EXPECT_EQ(readExpAttributes(*db, 12).error, DbError::NoRow);
}

TEST(DbAge, FullYearsAtTheRecording) {
    const QDate epoch(1899, 12, 30);
    auto at = [&](QDate d) { return static_cast<double>(epoch.daysTo(d)) + 0.5; };
    struct Case {
        QVariant birth;
        QDate recorded;
        QVariant age;
    };
    const Case cases[] = {
        {QDate(1970, 6, 15), QDate(2009, 6, 14), 38.0},
        {QDate(1970, 6, 15), QDate(2009, 6, 15), 39.0},
        {QDate(1972, 2, 29), QDate(2009, 2, 28), 36.0},
        {QDate(2010, 1, 1), QDate(2009, 6, 16), 0.0},  // born after the recording
        {QVariant(), QDate(2009, 6, 16), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded.toString().toStdString());
        const QVariant age = ageAtRecording(c.birth, at(c.recorded));
        EXPECT_EQ(age.isNull(), c.age.isNull());
        if (!c.age.isNull()) EXPECT_EQ(age.toDouble(), c.age.toDouble());
    }
}

TEST_P(DbStatements, TwoConnectionsTakingKeysAtOnceNeverShareOne) {
    ASSERT_TRUE(fresh());
    constexpr int kEach = 40;
    // Each workstation has its own connection, opened and used on its own thread.
    auto take = [&](std::vector<std::int32_t>& keys, std::string& error) {
        auto db = TDbConnection::open(location());
        if (!db.ok()) {
            error = db.message;
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            const auto k = nextKey(**db.value);
            if (!k.ok()) {
                error = k.message;
                return;
            }
            keys.push_back(*k.value);
        }
    };
    std::vector<std::int32_t> a, b;
    std::string errorA, errorB;
    std::thread ta(take, std::ref(a), std::ref(errorA));
    std::thread tb(take, std::ref(b), std::ref(errorB));
    ta.join();
    tb.join();
    ASSERT_EQ(errorA, "");
    ASSERT_EQ(errorB, "");
    std::vector<std::int32_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    std::sort(all.begin(), all.end());
    std::vector<std::int32_t> expected(2 * kEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(all, expected) << "every key handed out once, none skipped";
}
