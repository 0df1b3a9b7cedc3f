// Storing measurements for a patient, loading the selected ones, choosing a patient.
#include "KartTestSupport.h"
#include "dbdialog/TKartTransfer.h"

using namespace tessaryn::kart;
using namespace kart_test;
using namespace db_test;
using tessaryn::TDateTime;

namespace {
// Builds a record with stress 1 and no patient key. Attribute i gets i + 0.5, so attribute 17 is
// 17.5, the TRSq value checked below. Only records given a non-null flag are expected to write an
// attributes row.
TSaveRecord record(TDateTime start, const char* comment, QVariant flag = {}) {
    TSaveRecord r;
    r.measurement.start = start;
    r.measurement.stress = 1;
    r.measurement.comment = comment;
    r.measurement.samplePeriodSec = 0.001;
    r.measurement.cardiogram = {9, 8, 7};
    r.attributesFlag = flag;
    for (int i = 0; i < kLegacyAttributeCount; ++i) r.attributes[static_cast<std::size_t>(i)] = i + 0.5;
    return r;
}
}  // namespace

class KartTransfer : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(KartTransfer);

TEST_P(KartTransfer, SavedMeasurementsTakeTheFormsDecisionsAndTheirAttributesRows) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fillIndexTables(*db);
    const auto key = patient(*db, "Щукина");
    TKartSession session(*db);
    int asked = 0;
    // Called once per record with its draft and the target patient; the returned draft is what
    // gets stored, so each comment gains a quoted suffix and only the first call keeps
    // usedForStat.
    const TDecide decide = [&](const TMeasDraft& d, const TPatientRec& p) -> std::optional<TMeasDraft> {
        ++asked;
        EXPECT_EQ(p.lastName, "Щукина");
        TMeasDraft out = d;
        out.comment += " 'проверено'";
        out.usedForStat = asked == 1;
        return out;
    };
    const auto outcome = saveMeasurements(session, {record(at(2024, 1, 1), "первое", 1.0), record(at(2024, 1, 2), "второе")},
                                          key, decide);
    ASSERT_TRUE(outcome.saved) << outcome.status.message;
    EXPECT_TRUE(outcome.messages.empty());
    ASSERT_EQ(outcome.ids.size(), 2u);
    // A successful save leaves nothing uncommitted in the session.
    EXPECT_FALSE(session.uncommitted());
    auto first = readMeasurement(*db, outcome.ids[0]);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value->patientKey, key);
    EXPECT_EQ(first.value->comment, "первое 'проверено'");
    EXPECT_TRUE(first.value->usedForStat);
    EXPECT_EQ(first.value->cardiogram, (std::vector<std::uint8_t>{9, 8, 7}));
    EXPECT_FALSE(readMeasurement(*db, outcome.ids[1]).value->usedForStat);
    // Only the first record asked for an attributes row.
    EXPECT_EQ(count(*db, "select count(*) from attributes"), 1);
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from attributes where ID=%1 and TRSq=17.5").arg(outcome.ids[0])),
              1);
}

TEST_P(KartTransfer, AMissingPatientOrACancelStoresNothing) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const auto key = patient(*db, "Щукина");
    TKartSession session(*db);
    TSaveRecord own = record(at(2024, 1, 1), "своя");
    own.measurement.patientKey = key;
    TSaveRecord stray = record(at(2024, 1, 2), "чужая");
    stray.measurement.patientKey = 999;
    // Without a patient argument each record uses its own patientKey; the unknown key 999 yields
    // one message, and the valid record before it is not stored either.
    auto outcome = saveMeasurements(session, {own, stray}, std::nullopt);
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.messages, std::vector<QString>{"Пациента с keyField = 999 базе нет!"});
    EXPECT_TRUE(outcome.ids.empty());
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 0);

    int calls = 0;
    // The second call cancels by returning nullopt; saved stays false but status is ok, and the
    // draft accepted by the first call is not stored.
    outcome = saveMeasurements(session, {own, own}, key, [&](const TMeasDraft& d, const TPatientRec&) {
        return ++calls == 1 ? std::optional<TMeasDraft>(d) : std::nullopt;
    });
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(outcome.status.ok());
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 0);
}

TEST_P(KartTransfer, AMissingAttributesTableIsReportedAndTheMeasurementStays) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const auto key = patient(*db, "Щукина");
    // With the attributes table gone, the measurement is still stored and the failure comes back
    // as the kMissingAttributesTable message.
    ASSERT_TRUE(db->execute("drop table attributes", "drop").ok());
    TKartSession session(*db);
    const auto outcome = saveMeasurements(session, {record(at(2024, 1, 1), "с атрибутами", 2.0)}, key);
    ASSERT_TRUE(outcome.saved) << outcome.status.message;
    EXPECT_EQ(outcome.messages, std::vector<QString>{kMissingAttributesTable});
    EXPECT_EQ(count(*db, "select count(*) from measurements"), 1);
}

TEST_P(KartTransfer, LoadingReturnsTheSelectedMeasurementsAndChoosingThePatient) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const auto key = patient(*db, "Щукина");
    const auto a = measurement(*db, key, at(2024, 1, 1));
    const auto b = measurement(*db, key, at(2024, 1, 2));
    const auto c = measurement(*db, key, at(2024, 1, 3));
    TKartDialogModel model(*db, KartMode::Load);
    ASSERT_TRUE(model.load().ok());
    // Rows are in start order, so rows 0 and 2 are a and c; the selection is given out of order,
    // yet the loaded list comes back as a then c, each carrying the patient's last name.
    model.selectMeasurements({2, 0});
    auto loaded = loadSelected(model);
    ASSERT_TRUE(loaded.ok()) << loaded.message;
    ASSERT_EQ(loaded.value->size(), 2u);
    EXPECT_EQ((*loaded.value)[0].id, a);
    EXPECT_EQ((*loaded.value)[1].id, c);
    EXPECT_EQ((*loaded.value)[1].lastName, "Щукина");
    EXPECT_NE(b, c);

    const auto chosen = chooseCurrentPatient(model);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->key, key);
    ASSERT_TRUE(db->execute("delete from measurements", "clear").ok());
    ASSERT_TRUE(db->execute("delete from patients", "clear").ok());
    // With both tables emptied, the ChoosePatient model has no current patient and
    // chooseCurrentPatient gives no value.
    TKartDialogModel empty(*db, KartMode::ChoosePatient);
    ASSERT_TRUE(empty.load().ok());
    EXPECT_FALSE(chooseCurrentPatient(empty));
}
