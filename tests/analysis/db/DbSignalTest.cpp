// A measurement on screen goes into the database as a cardiogram blob and comes
// back into the signal model with the same samples.
#include "DbTestSupport.h"
#include "analysis/core/files/Cardiogram.h"
#include "analysis/core/signal/SignalFiles.h"
#include "tests/analysis/signal/SignalTestSupport.h"

using namespace tessaryn;
using namespace tessaryn::db;
using namespace db_test;

namespace {

std::vector<double> rawSamples(const TSignal& s) {
    std::vector<double> out;
    for (int i = 0; i < s.receivedCount(); ++i) out.push_back(s.rawMv(i));
    return out;
}

std::int32_t store(TDbConnection& db, std::int32_t patient, std::span<const double> mv, double period, TDateTime start) {
    const auto blob = packCardiogram(mv, {});
    EXPECT_TRUE(blob.ok()) << blob.message;
    TNewMeasurement m;
    m.patientKey = patient;
    m.start = start;
    m.samplePeriodSec = period;
    m.cardiogram = blob.value.value_or(std::vector<std::uint8_t>{});
    const auto id = insertMeasurement(db, m);
    EXPECT_TRUE(id.ok()) << id.message;
    return id.value.value_or(-1);
}

}  // namespace

class DbSignal : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(DbSignal);

TEST_P(DbSignal, ARealMeasurementLoadsBackWithTheSameSamples) {
    TSignal shown(signal_test::engine());
    const auto loaded = loadTsrFile(shown, std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr");
    ASSERT_TRUE(loaded.ok) << loaded.message;
    const std::vector<double> saved = rawSamples(shown);
    ASSERT_GT(saved.size(), 10'000u);

    auto db = fresh();
    ASSERT_TRUE(db);
    const std::int32_t id = store(*db, addPatient(*db, "Тестовый"), saved, shown.SamplePeriod(), shown.StartTime());
    db.reset();

    auto again = TDbConnection::open(location());
    ASSERT_TRUE(again.ok());
    const auto row = readMeasurement(**again.value, id);
    ASSERT_TRUE(row.ok()) << row.message;
    EXPECT_EQ(row.value->patientName(), "Тестовый");
    TSignal back(signal_test::engine());
    ASSERT_TRUE(loadStoredCardiogram(back, row.value->cardiogram, row.value->samplePeriodSec, row.value->start,
                                     row.value->patientName()));
    EXPECT_EQ(back.SamplePeriod(), shown.SamplePeriod());
    EXPECT_NEAR(back.StartTime(), shown.StartTime(), 1e-8);
    EXPECT_EQ(rawSamples(back), saved);
}

TEST_P(DbSignal, AOneMillisecondMeasurementLoadsAtTwoWithEverySecondSample) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const std::vector<double> mv{0.1, 0.2, 0.3, 0.4, 0.5};
    const std::int32_t id = store(*db, addPatient(*db, "Быстрый"), mv, 0.001, 40000.0);
    const auto row = readMeasurement(*db, id);
    ASSERT_TRUE(row.ok());
    EXPECT_EQ(row.value->samplePeriodSec, 0.001) << "the row keeps the recorded rate";
    TSignal back(signal_test::engine());
    ASSERT_TRUE(loadStoredCardiogram(back, row.value->cardiogram, row.value->samplePeriodSec, row.value->start, "x"));
    EXPECT_EQ(back.SamplePeriod(), 0.002);
    EXPECT_EQ(rawSamples(back), (std::vector<double>{0.1, 0.3}));
}
