// The EXP_ATTRIBUTES row of a finished measurement: the values come from the signal
// model's own results, the chart images keep their byte layout, and a measurement is
// stored together with its row or not at all.
#include <QDate>

#include "DbTestSupport.h"
#include "analysis/core/db/ChartImages.h"
#include "analysis/core/db/ExpAttributesBuilder.h"
#include "analysis/core/signal/SignalFiles.h"
#include "tests/analysis/signal/SignalTestSupport.h"

using namespace tessaryn;
using namespace tessaryn::db;
using namespace db_test;

namespace {

QVariant attr(const TExpAttributesRow& row, int n) { return row.attr[static_cast<std::size_t>(n - 1)]; }

// Bytes of little-endian values, spelled out for the expected images.
TBytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
const TBytes kOne{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};       // 1.0
const TBytes kHalf{0, 0, 0, 0, 0, 0, 0xE0, 0x3F};      // 0.5
const TBytes kMinusTwo{0, 0, 0, 0, 0, 0, 0x00, 0xC0};  // -2.0
const TBytes kZero8(8, 0);
TBytes cat(std::initializer_list<TBytes> parts) {
    TBytes out;
    for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Record 100 through the model. The engine keeps the results of the last signal fed
// to it, so every test analyses its own.
std::unique_ptr<TSignal> record100() {
    auto s = std::make_unique<TSignal>(signal_test::engine());
    const auto loaded = loadTsrFile(*s, std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr");
    EXPECT_TRUE(loaded.ok) << loaded.message;
    return s;
}

// Ten seconds of a flat line: the engine never finds a reference cycle.
std::unique_ptr<TSignal> flatSignal() {
    auto s = std::make_unique<TSignal>(signal_test::engine());
    const std::vector<double> zeros(5120, 0.0);
    EXPECT_TRUE(s->BeginSignal(skStored, "flat", 0.0, 10.0, 1.0 / 512.0, 40000.5, imStored));
    s->AppendSamples(zeros.data(), static_cast<std::int32_t>(zeros.size()));
    EXPECT_TRUE(s->FinishSignal());
    return s;
}

TSignalIdentity someone() {
    TSignalIdentity id;
    id.PatientKey = 7;
    id.TabNum = 1234;
    id.PatientName = "Иванов Пётр";
    id.PatientClass = 2;
    id.Sex = 1;
    id.BirthDate = QDate(1960, 3, 1);
    id.StateOfHealth = 1;
    id.DayAttrib = 0;
    id.Stress = 3;
    id.PatientComment = "пациент";
    id.MeasComment = "измерение";
    return id;
}

}  // namespace

// ---- chart images ------------------------------------------------------------------

TEST(ChartImages, TheSTImageIsTheFixedHeaderThenXThenY) {
    TSTChartImage s;
    s.tPeakIndex = 5;
    s.isoValid = true;
    s.isoLevelMv = 0.5;
    s.symmetryPoint1 = -1;
    s.symmetryPoint2 = 258;
    s.symmetry = 1.0;
    s.x = {0.5, 1.0};
    s.y = {-2.0, 0.5, 1.0};  // one y too many: only pairs are kept
    const TBytes expected = cat({le32(5), {1}, kHalf, le32(0xFFFFFFFF), le32(258), kOne, le32(2), le32(0), le32(0),
                                 kHalf, kOne, kMinusTwo, kHalf});
    const TBytes bytes = stChartBytes(s);
    ASSERT_EQ(bytes.size(), kSTChartHeaderBytes + 2 * 2 * 8);
    EXPECT_EQ(bytes, expected);
    s.y.pop_back();
    EXPECT_EQ(stChartFrom(bytes), s);
}

TEST(ChartImages, TheMeanImageHoldsTheModeAsAnIntegerAndTheSamplesAfterByte101) {
    TMeanChartImage m;
    m.tWaveMode = 2;
    m.samplePeriodSec = 0.5;
    m.isoBeforeFound = true;
    m.isoBeforeMv = -2.0;
    m.boundaryTimesSec[0] = 1.0;
    m.boundaryTimesSec[5] = 0.5;
    m.wavePoints[2] = 258;
    m.samplesMv = {1.0};
    TBytes expected = cat({le32(2), le32(1), kHalf, {1}, kMinusTwo, kOne, kZero8, kZero8, kZero8, kZero8, kHalf,
                           le32(0xFFFFFFFF), le32(0xFFFFFFFF), le32(258), le32(0xFFFFFFFF), le32(0xFFFFFFFF),
                           le32(0xFFFFFFFF), le32(0), kOne});
    const TBytes bytes = meanChartBytes(m);
    ASSERT_EQ(bytes.size(), kMeanChartHeaderBytes + 8);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(meanChartFrom(bytes), m);
}

TEST(ChartImages, ThePhaseImageHasTwoZeroReferencesBeforeItsPoints) {
    TPhaseChartImage p;
    p.newestThirdStart = 3;
    p.middleThirdStart = 2;
    p.oldestThirdStart = -1;
    p.x = {1.0};
    p.y = {-2.0};
    const TBytes bytes = phaseChartBytes(p);
    EXPECT_EQ(bytes, cat({le32(3), le32(2), le32(0xFFFFFFFF), le32(1), le32(0), le32(0), kOne, kMinusTwo}));
    EXPECT_EQ(phaseChartFrom(bytes), p);
}

TEST(ChartImages, ImagesThatFailTheirSizeTestsAreAbsent) {
    TMeanChartImage m;
    EXPECT_FALSE(meanChartFrom(meanChartBytes(m))) << "101 bytes: a cycle without samples";
    m.samplesMv = {1.0, 0.5};
    TBytes cut = meanChartBytes(m);
    cut.pop_back();
    EXPECT_FALSE(meanChartFrom(cut)) << "the count asks for more samples than stored";

    TSTChartImage s;
    s.x = s.y = {1.0, 0.5};
    TBytes st = stChartBytes(s);
    st.resize(st.size() - 8);
    EXPECT_FALSE(stChartFrom(st)) << "y runs past the end";
    TBytes huge = stChartBytes(s);
    const TBytes count = le32(0x7FFFFFFF);
    std::copy(count.begin(), count.end(), huge.begin() + 29);
    EXPECT_FALSE(stChartFrom(huge));

    const std::vector<double> hist(28, 1.0);
    TBytes h = doublesBytes(hist);
    EXPECT_EQ(fixedDoublesFrom(h, 28), hist);
    h.pop_back();
    EXPECT_FALSE(fixedDoublesFrom(h, 28)) << "223 bytes";
    EXPECT_FALSE(nnIntervalsFrom(doublesBytes(std::vector<double>{}))) << "no NN intervals";
    TBytes nn = doublesBytes(std::vector<double>{800.0});
    nn.push_back(0);
    EXPECT_EQ(nnIntervalsFrom(nn), std::vector<double>{800.0});
}

// ---- the row of a real measurement -------------------------------------------------

TEST(ExpAttributesRow, Record100CarriesTheModelsOwnResults) {
    const auto signal = record100();
    const TSignal& s = *signal;
    ASSERT_TRUE(s.referenceFound());
    TExpAttributesInput in;
    in.id = 41;
    in.identity = someone();
    const TExpAttributesRow row = buildExpAttributesRow(s, in);

    EXPECT_EQ(row.id, 41);
    EXPECT_EQ(row.patientKey, 7);
    EXPECT_EQ(row.start, s.StartTime());
    EXPECT_EQ(row.patientName, "Иванов Пётр");
    EXPECT_EQ(row.stress.toInt(), 3);
    EXPECT_EQ(row.classKey.toInt(), 2);
    EXPECT_TRUE(row.usedForStat);

    const TParametersSet p = s.FillParametersSet();
    ASSERT_GT(p.HeartRate, 60.0);
    EXPECT_EQ(attr(row, 1).toDouble(), p.HeartRate);
    EXPECT_EQ(attr(row, 2).toDouble(), p.HeartRateVariability);
    EXPECT_EQ(attr(row, 3).toDouble(), p.SymmPositiveMean);
    EXPECT_EQ(attr(row, 4).toDouble(), p.SymmPositiveStdDev);
    EXPECT_EQ(attr(row, 38).toDouble(), p.SymmNegativeMean);
    EXPECT_EQ(attr(row, 39).toDouble(), p.SymmNegativeStdDev);

    // The rhythm parameters by their names, so that a shifted column shows.
    const strovel::TRitmStruc& r = s.ritm();
    ASSERT_GE(r.Params.size(), 14u);
    const std::vector<std::pair<std::string, int>> byName{
        {"ЧСС, уд./мин.", 5}, {"NN, мс.", 8},      {"SDNN, мс.", 9},   {"RMSSD, мс.", 10},      {"pNN50, %", 11},
        {"CV, %", 12},         {"HRV tr.index", 13}, {"Mo, мс.", 14},    {"AMo, %", 15},          {"MxDMn, мс.", 16},
        {"Инд. напряжения", 17}, {"LFn, %", 18},     {"HFn, %", 19},     {"LF/HF", 20}};
    for (const auto& entry : byName) {
        const std::string& name = entry.first;
        const int column = entry.second;
        const auto it = std::find_if(r.Params.begin(), r.Params.end(), [&](const auto& q) { return q.Name == name; });
        ASSERT_NE(it, r.Params.end()) << name;
        EXPECT_EQ(attr(row, column).toDouble(), it->Value) << name << " -> attr" << column;
    }
    ASSERT_GE(r.Diagnoses.size(), 3u);
    EXPECT_EQ(attr(row, 6).toInt(), r.Diagnoses[1].Level);
    EXPECT_EQ(attr(row, 7).toInt(), r.Diagnoses[2].Level);

    // Intervals in seconds; the diagnostic vector holds the same ones in whole ms.
    const THeartVisParams vis = s.BuildHeartVisParams();
    ASSERT_FALSE(vis[hvPQ].isNull());
    EXPECT_EQ(std::lround(attr(row, 32).toDouble() * 1000.0), vis[hvPQ].toInt()) << "P-Q(R) is attr32";
    EXPECT_EQ(std::lround(attr(row, 33).toDouble() * 1000.0), vis[hvQT].toInt()) << "Q-T is attr33";
    EXPECT_EQ(std::lround(attr(row, 34).toDouble() * 1000.0), vis[hvQRS].toInt()) << "QRS is attr34";
    const strovel::TAddParameters add = s.additionalParameters();
    for (int i = 0; i < strovel::apCount; ++i) {
        const int column = i <= strovel::apQTInterval ? 21 + i : i == strovel::apQTCorrected ? 40 : 34 + i - strovel::apQRS;
        const QVariant v = attr(row, column);
        EXPECT_EQ(v.isNull(), !add.Values[i].has_value()) << "attr" << column;
        if (add.Values[i]) EXPECT_EQ(v.toDouble(), *add.Values[i]) << "attr" << column;
    }

    EXPECT_EQ(row.totalCycles, s.goodCycles() + s.discardedCycles());
    EXPECT_EQ(row.badCycles, s.discardedCycles());
    EXPECT_GT(row.totalCycles, 150);  // three minutes at about 75 beats a minute
}

TEST(ExpAttributesRow, Record100ChartsDecodeToTheModelsArrays) {
    const auto signal = record100();
    const TSignal& s = *signal;
    TExpAttributesInput in;
    in.identity = someone();
    in.phaseTrajectory = TPhaseChartImage{10, 5, 0, {0.1, 0.2}, {1.0, 1.1}};
    const TExpAttributesRow row = buildExpAttributesRow(s, in);

    const auto mean = meanChartFrom(row.charts[0]);
    ASSERT_TRUE(mean);
    const strovel::TCycle& c = s.averagedCycle();
    EXPECT_EQ(mean->tWaveMode, s.tWaveMode());
    EXPECT_EQ(mean->samplePeriodSec, s.SamplePeriod());
    EXPECT_EQ(mean->samplesMv, std::vector<double>(c.Samples.begin(), c.Samples.end()));
    EXPECT_EQ(mean->wavePoints[2], c.Points[strovel::cpR]);
    EXPECT_EQ(mean->boundaryTimesSec[5], c.Times[strovel::ctEndT]);

    std::int32_t count = 0;
    const strovel::TDynTST st = s.actualSTList(count);
    ASSERT_EQ(s.tWaveMode(), strovel::tkPositive);  // record 100: the newest S-T trajectory is kept
    ASSERT_GT(count, 0);
    const auto image = stChartFrom(row.charts[1]);
    ASSERT_TRUE(image);
    const strovel::TST& newest = st[static_cast<std::size_t>(count - 1)];
    EXPECT_EQ(image->x, std::vector<double>(newest.X.begin(), newest.X.end()));
    EXPECT_EQ(image->y, std::vector<double>(newest.Y.begin(), newest.Y.end()));
    EXPECT_EQ(image->symmetry, newest.Symmetry);
    EXPECT_EQ(image->tPeakIndex, newest.TPeakIndex);
    EXPECT_EQ(image->symmetryPoint1, newest.FallIndex);
    EXPECT_EQ(image->symmetryPoint2, newest.RiseIndex);

    const strovel::TRitmStruc& r = s.ritm();
    EXPECT_EQ(nnIntervalsFrom(row.charts[2]), std::vector<double>(r.NN.begin(), r.NN.end()));
    EXPECT_EQ(row.charts[3].size(), 224u);
    EXPECT_EQ(fixedDoublesFrom(row.charts[3], 28), std::vector<double>(std::begin(r.Histogram), std::end(r.Histogram)));
    EXPECT_EQ(fixedDoublesFrom(row.charts[4], 3), std::vector<double>(std::begin(r.Shares), std::end(r.Shares)));
    EXPECT_EQ(phaseChartFrom(row.charts[5]), in.phaseTrajectory);

    in.phaseTrajectory.reset();
    EXPECT_TRUE(buildExpAttributesRow(s, in).charts[5].empty());
}

TEST(ExpAttributesRow, TheSTChartIsKeptOnlyWhenTheTWaveAllowsSymmetry) {
    struct Case {
        std::uint8_t mode;
        bool negativeT, kept;
    };
    for (const Case c : {Case{strovel::tkPositive, false, true}, Case{strovel::tkNegative, false, false},
                         Case{strovel::tkNotFound, false, false}, Case{strovel::tkPositive, true, true},
                         Case{strovel::tkNegative, true, true}, Case{strovel::tkNotFound, true, false}})
        EXPECT_EQ(symmetryAnalysable(c.mode, c.negativeT), c.kept) << int(c.mode) << " flag " << c.negativeT;
}

TEST(ExpAttributesRow, WithoutAReferenceCycleTheRowHasNoChartsAndNoMeasuredValues) {
    const auto s = flatSignal();
    ASSERT_FALSE(s->referenceFound());
    TExpAttributesInput in;
    in.identity = someone();
    const TExpAttributesRow row = buildExpAttributesRow(*s, in);
    for (const TBytes& chart : row.charts) EXPECT_TRUE(chart.empty());
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 20, 38, 39}) EXPECT_EQ(attr(row, n), QVariant(0.0)) << "attr" << n;
    for (int n = 21; n <= 37; ++n) EXPECT_TRUE(attr(row, n).isNull()) << "attr" << n;
    EXPECT_TRUE(attr(row, 40).isNull());
    EXPECT_EQ(row.patientName, "Иванов Пётр");
    EXPECT_EQ(row.totalCycles, s->goodCycles() + s->discardedCycles());
    EXPECT_FALSE(expAttributesFor(*s, in)) << "such a measurement gets no row";
}

TEST(ExpAttributesRow, AgeIsNullWithoutABirthDateAndZeroForOneBornAfterTheRecording) {
    const auto s = flatSignal();  // recorded 2009-07-06 (day 40000)
    TExpAttributesInput in;
    in.identity.BirthDate = QVariant();
    EXPECT_TRUE(buildExpAttributesRow(*s, in).age.isNull());
    in.identity.BirthDate = QDate(2010, 1, 1);
    EXPECT_EQ(buildExpAttributesRow(*s, in).age, QVariant(0.0));
    in.identity.BirthDate = QDate(1979, 7, 6);
    EXPECT_EQ(buildExpAttributesRow(*s, in).age, QVariant(30.0));
}

// ---- saving with the row ----------------------------------------------------------

class ExpAttributesSave : public DbBackendTest {
protected:
    static TNewMeasurement measurement(std::int32_t patient, const TSignal& s) {
        TNewMeasurement m;
        m.patientKey = patient;
        m.start = s.StartTime();
        m.samplePeriodSec = s.SamplePeriod();
        m.cardiogram = {1, 2, 3};
        return m;
    }
};
DB_ON_BOTH_BACKENDS(ExpAttributesSave);

TEST_P(ExpAttributesSave, TheMeasurementAndItsRowAreStoredTogether) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const std::int32_t patient = addPatient(*db, "Иванов");
    const auto signal = record100();
    const TSignal& s = *signal;
    TExpAttributesInput in;
    in.identity = someone();
    in.phaseTrajectory = TPhaseChartImage{1, 0, -5, {0.25}, {0.75}};
    TNewMeasurement m = measurement(patient, s);
    m.usedForStat = false;
    m.comment = "после нагрузки";
    m.stress = 1;
    const auto id = saveMeasurementWithAttributes(*db, m, expAttributesFor(s, in));
    ASSERT_TRUE(id.ok()) << id.message;

    const auto back = readExpAttributes(*db, *id.value);
    ASSERT_TRUE(back.ok()) << back.message;
    TExpAttributesRow expected = buildExpAttributesRow(s, in);
    EXPECT_EQ(back.value->id, *id.value);
    EXPECT_EQ(back.value->patientKey, patient) << "the key of the stored measurement";
    EXPECT_FALSE(back.value->usedForStat) << "reserved2 = 1";
    EXPECT_EQ(back.value->measComment, "после нагрузки");
    EXPECT_EQ(back.value->stress.toInt(), 1);
    EXPECT_NEAR(back.value->start, s.StartTime(), 1e-8);
    EXPECT_EQ(back.value->patientName, expected.patientName);
    EXPECT_EQ(back.value->age, expected.age);
    EXPECT_EQ(back.value->totalCycles, expected.totalCycles);
    EXPECT_EQ(back.value->badCycles, expected.badCycles);
    for (int n = 1; n <= 40; ++n) {
        const QVariant a = attr(*back.value, n), e = attr(expected, n);
        EXPECT_EQ(a.isNull(), e.isNull()) << "attr" << n;
        if (!e.isNull()) EXPECT_EQ(a.toDouble(), e.toDouble()) << "attr" << n;
    }
    for (std::size_t i = 0; i < expected.charts.size(); ++i) EXPECT_EQ(back.value->charts[i], expected.charts[i]) << "chart" << i + 1;
    const auto meas = readMeasurement(*db, *id.value);
    ASSERT_TRUE(meas.ok());
    EXPECT_FALSE(meas.value->usedForStat);
}

TEST_P(ExpAttributesSave, AMeasurementWithoutAReferenceCycleIsStoredWithoutARow) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const std::int32_t patient = addPatient(*db, "Иванов");
    const auto s = flatSignal();
    const auto id = saveMeasurementWithAttributes(*db, measurement(patient, *s), expAttributesFor(*s, {}));
    ASSERT_TRUE(id.ok()) << id.message;
    EXPECT_TRUE(readMeasurement(*db, *id.value).ok());
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    EXPECT_EQ(readExpAttributes(*db, *id.value).error, DbError::NoRow);
}

TEST_P(ExpAttributesSave, ARowThatCannotBeWrittenLeavesNoMeasurement) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const std::int32_t patient = addPatient(*db, "Иванов");
    // A table of that name in an old shape: the insert of 75 values fails.
    ASSERT_TRUE(db->execute(QStringLiteral("create table EXP_ATTRIBUTES(id INTEGER)"), "old table").ok());
    const auto signal = record100();
    const TSignal& s = *signal;
    const auto id = saveMeasurementWithAttributes(*db, measurement(patient, s), expAttributesFor(s, {}));
    EXPECT_FALSE(id.ok());
    const auto list = listMeasurements(*db, patient);
    ASSERT_TRUE(list.ok());
    EXPECT_TRUE(list.value->empty());
    // The key counter was not advanced either: the next key follows the patient's.
    const auto next = nextKey(*db);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next.value, patient + 1);
}
