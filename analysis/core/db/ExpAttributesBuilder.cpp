/*
 * Builds an EXP_ATTRIBUTES row from an analysed signal and saves it together with its measurement.
 * buildExpAttributesRow copies the identity fields and fills the 40 attributes from the parameter
 * set, the rhythm structure and the additional parameters. It adds the six chart images only when
 * the signal found its reference cycle, and expAttributesFor gives no row at all without one.
 * saveMeasurementWithAttributes runs the table check, the measurement insert and the attributes
 * insert inside one write transaction, and overwrites the row's measurement fields with the
 * measurement's own.
 */
#include "analysis/core/db/ExpAttributesBuilder.h"

#include <algorithm>

namespace tessaryn::db {

namespace {

using strovel::TAddParameters;
using strovel::TCycle;
using strovel::TRitmStruc;

// Params[0] feeds attr5 and Params[1] to Params[13] feed attr8 to attr20, so all 14 must exist
// before any of those are copied.
constexpr std::size_t kHrvParamsNeeded = 14;  // heart rate and the 13 values of attr8 ... attr20

// An absent value becomes a null QVariant, which the insert stores as NULL.
QVariant optionalValue(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

// Copies the averaged cycle, its boundaries and its wave points into a mean chart image.
TBytes meanChart(const TSignal& s) {
    const TCycle& c = s.averagedCycle();
    TMeanChartImage m;
    m.tWaveMode = s.tWaveMode();
    m.samplePeriodSec = s.SamplePeriod();
    m.isoBeforeFound = c.IsoBeforeFound != 0;
    m.isoBeforeMv = c.IsoBefore;
    std::copy(std::begin(c.Times), std::end(c.Times), m.boundaryTimesSec);
    std::copy(std::begin(c.Points), std::end(c.Points), m.wavePoints);
    m.samplesMv.assign(c.Samples.begin(), c.Samples.end());
    return meanChartBytes(m);
}

// The newest S-T record, only when its T wave can be analysed.
TBytes stChart(const TSignal& s, bool negativeT) {
    // An empty result is stored as an empty blob in chart2.
    if (!symmetryAnalysable(s.tWaveMode(), negativeT)) return {};
    std::int32_t count = 0;
    // count comes back through the out parameter, and the newest record is at index count - 1.
    const strovel::TDynTST list = s.actualSTList(count);
    if (count < 1) return {};
    const strovel::TST& st = list[static_cast<std::size_t>(count - 1)];
    TSTChartImage image;
    image.tPeakIndex = st.TPeakIndex;
    image.isoValid = st.IsoValid != 0;
    image.isoLevelMv = st.IsoLevel;
    // Fall and rise indexes are stored as the two symmetry points, in that order.
    image.symmetryPoint1 = st.FallIndex;
    image.symmetryPoint2 = st.RiseIndex;
    image.symmetry = st.Symmetry;
    image.x.assign(st.X.begin(), st.X.end());
    image.y.assign(st.Y.begin(), st.Y.end());
    return stChartBytes(image);
}

// Slots 0 to 5 hold mean, S-T, NN intervals, histogram, power shares and phase. The phase slot
// stays empty when no trajectory is given.
void fillCharts(TExpAttributesRow& row, const TSignal& s, const TExpAttributesInput& in) {
    const TRitmStruc& r = s.ritm();
    row.charts[0] = meanChart(s);
    row.charts[1] = stChart(s, in.negativeT);
    // Written with no count. nnIntervalsFrom rebuilds the length from the byte size, and the
    // histogram and shares are read back as fixed counts.
    row.charts[2] = doublesBytes(r.NN.span());
    row.charts[3] = doublesBytes(r.Histogram);
    row.charts[4] = doublesBytes(r.Shares);
    if (in.phaseTrajectory) row.charts[5] = phaseChartBytes(*in.phaseTrajectory);
}

}  // namespace

bool symmetryAnalysable(std::uint8_t mode, bool negativeT) {
    // With negativeT any found T wave qualifies. Without it only a positive one does, so a
    // negative T gives false.
    return negativeT ? mode != strovel::tkNotFound : mode == strovel::tkPositive;
}

TSignalIdentity identityOf(const TPatientRec& p, const TMeasRec& m) {
    TSignalIdentity id;
    id.PatientKey = m.patientKey;
    id.TabNum = p.tabNum;
    id.PatientName = p.fullName();
    id.PatientClass = p.classKey;
    id.Sex = p.sex;
    id.BirthDate = p.birthDate;
    id.StateOfHealth = m.stateOfHealth;
    id.DayAttrib = m.dayAttrib;
    // A null stress becomes 0, the same default saveMeasurementWithAttributes uses.
    id.Stress = m.stress.isNull() ? 0 : m.stress.toInt();
    id.PatientComment = p.comment;
    id.MeasComment = m.comment;
    return id;
}

TExpAttributesRow buildExpAttributesRow(const TSignal& s, const TExpAttributesInput& in) {
    TExpAttributesRow row;
    const TSignalIdentity& who = in.identity;
    row.id = in.id;
    row.patientKey = who.PatientKey;
    row.start = s.StartTime();
    row.tabNum = who.TabNum;
    row.patientName = who.PatientName;
    row.birthDate = who.BirthDate;
    row.sex = who.Sex;
    row.classKey = who.PatientClass;
    row.stateOfHealth = who.StateOfHealth;
    row.dayAttrib = who.DayAttrib;
    row.stress = who.Stress;
    row.patientComment = who.PatientComment;
    row.measComment = who.MeasComment;
    row.usedForStat = in.usedForStat;

    const TParametersSet p = s.FillParametersSet();
    const TAddParameters add = s.additionalParameters();
    const TRitmStruc& r = s.ritm();
    auto attr = [&row](int n) -> QVariant& { return row.attr[static_cast<std::size_t>(n - 1)]; };
    // Every attribute starts at 0.0, so one left unset below is stored as 0 rather than NULL. Only
    // values passed through optionalValue can become NULL.
    for (QVariant& a : row.attr) a = 0.0;

    attr(1) = p.HeartRate;
    attr(2) = p.HeartRateVariability;
    attr(3) = p.SymmPositiveMean;
    attr(4) = p.SymmPositiveStdDev;
    if (!r.Params.empty()) attr(5) = r.Params[0].Value;
    // Diagnoses[1] and [2] go to attr6 and attr7, each only when that index exists.
    if (r.Diagnoses.size() >= 2) attr(6) = static_cast<double>(r.Diagnoses[1].Level);
    if (r.Diagnoses.size() >= 3) attr(7) = static_cast<double>(r.Diagnoses[2].Level);
    if (r.Params.size() >= kHrvParamsNeeded)
        for (int i = 1; i <= 13; ++i) attr(7 + i) = r.Params[static_cast<std::size_t>(i)].Value;
    // Additional parameters from apSTOffset to apQTInterval land at attr(21 + index), and the
    // range apQRS to apTRAreaRatio lands from attr34 on.
    for (int i = strovel::apSTOffset; i <= strovel::apQTInterval; ++i) attr(21 + i) = optionalValue(add.Values[i]);
    for (int i = strovel::apQRS; i <= strovel::apTRAreaRatio; ++i) attr(34 + i - strovel::apQRS) = optionalValue(add.Values[i]);
    attr(38) = p.SymmNegativeMean;
    attr(39) = p.SymmNegativeStdDev;
    attr(40) = optionalValue(add.Values[strovel::apQTCorrected]);

    row.age = ageAtRecording(who.BirthDate, s.StartTime());
    const std::int32_t discarded = s.discardedCycles();
    // The total counts good and discarded cycles, and badCycles repeats the discarded ones.
    row.totalCycles = s.goodCycles() + discarded;
    row.badCycles = discarded;
    // Without a reference cycle all six charts stay empty.
    if (s.referenceFound()) fillCharts(row, s, in);
    return row;
}

std::optional<TExpAttributesRow> expAttributesFor(const TSignal& s, const TExpAttributesInput& in) {
    // Without a reference cycle no row is produced, so the measurement is saved alone.
    if (!s.referenceFound()) return std::nullopt;
    return buildExpAttributesRow(s, in);
}

DbResult<std::int32_t> saveMeasurementWithAttributes(TDbConnection& db, const TNewMeasurement& m,
                                                     std::optional<TExpAttributesRow> row) {
    using R = DbResult<std::int32_t>;
    TWriteTransaction t(db);
    if (!t.status().ok()) return R::fail(t.status());
    if (row) {
        // Before the measurement: the table may have to be created, and a failure
        // here must leave nothing behind.
        if (DbStatus s = ensureExpAttributes(db); !s.ok()) return R::fail(std::move(s));
    }
    auto id = insertMeasurement(db, m);
    // Every failure path returns before t.commit().
    if (!id.ok()) return id;
    if (row) {
        // The new measurement's id replaces whatever id the row carried.
        row->id = *id.value;
        row->patientKey = m.patientKey;
        row->usedForStat = m.usedForStat;
        // The measurement's own fields win, so the row never contradicts its measurement.
        row->start = m.start;
        // A null stress is stored as 0, matching identityOf.
        row->stress = m.stress.isNull() ? QVariant(0) : m.stress;
        row->stateOfHealth = m.stateOfHealth;
        row->dayAttrib = m.dayAttrib;
        row->measComment = m.comment;
        if (DbStatus s = insertExpAttributes(db, *row); !s.ok()) return R::fail(std::move(s));
    }
    // A failed commit is returned as the result, even though both inserts succeeded.
    if (DbStatus s = t.commit(); !s.ok()) return R::fail(std::move(s));
    return id;
}

}  // namespace tessaryn::db
