// Signal files and the model: .tsr images enter through the three calls, and the
// save images hold what the model shows, in mV, without the transient.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "analysis/core/files/Cardiogram.h"
#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/SignalFiles.h"
#include "SignalTestSupport.h"

using namespace tessaryn;
using namespace signal_test;

namespace {

// Every image carries the same start date so captions and headers can be checked; a write failure
// is reported through EXPECT.
std::vector<std::uint8_t> tsrImage(double period, const std::vector<double>& mv, TsrHeader h = {}) {
    h.samplePeriodSec = period;
    h.start = TsrDateTime{2009, 3, 5, 14, 7, 33};
    auto w = writeTsr(h, mv);
    EXPECT_TRUE(w.ok()) << w.message;
    return *w.value;
}

// On a read failure an empty TsrSignal is returned, so the caller's checks go on and fail on its
// contents.
TsrSignal readBack(const std::vector<std::uint8_t>& image) {
    auto r = readTsr(image);
    EXPECT_TRUE(r.ok()) << r.message;
    return r.ok() ? *r.value : TsrSignal{};
}

}  // namespace

TEST(SignalFiles, StartTimesAreDaysSinceTheEndOf1899) {
    // Day 0 is midnight at the start; noon on the first of January 1900 is two and a half days
    // later, which gives 2.5.
    EXPECT_EQ(toDateTime({1899, 12, 30, 0, 0, 0}), 0.0);
    EXPECT_EQ(toDateTime({1900, 1, 1, 12, 0, 0}), 2.5);
    const TDateTime t = toDateTime({2009, 3, 5, 14, 7, 33});
    EXPECT_EQ(dateTimeText(t), "05.03.2009 14:07:33");
    // The date survives the round trip to TDateTime and back, field by field.
    EXPECT_EQ(fromDateTime(t), (TsrDateTime{2009, 3, 5, 14, 7, 33}));
}

TEST(SignalFiles, ALoadedFileIsAStoredSignalWithTheFileCaptionAndNoIdentity) {
    TSignal s(engine());
    // An earlier patient name is set so the test can show that loading clears it.
    s.identity().PatientName = "Прежний";
    // 1000 samples at 0.002 s give a duration of 2.0 s.
    const auto image = tsrImage(0.002, std::vector<double>(1000, 0.5));
    const TLoadOutcome out = loadTsr(s, image);
    ASSERT_TRUE(out.ok) << out.message;
    EXPECT_EQ(s.state(), TSignal::TState::Finished);
    EXPECT_EQ(s.Kind(), skStored);
    EXPECT_EQ(s.Caption(), "Измерение из файла - 05.03.2009 14:07:33");
    EXPECT_EQ(s.TransientSec(), 0.0);
    EXPECT_DOUBLE_EQ(s.Duration(), 2.0);
    EXPECT_EQ(s.receivedCount(), 1000);
    EXPECT_EQ(s.StartTime(), toDateTime({2009, 3, 5, 14, 7, 33}));
    EXPECT_TRUE(s.Unchanged());
    EXPECT_TRUE(s.identity().PatientName.empty()) << "the database dialog decides the patient";
}

TEST(SignalFiles, AOneMillisecondFileIsLoadedAtTwoWithEverySecondSample) {
    TSignal s(engine());
    // Five samples at 1 ms load as two samples at 2 ms, the first and third.
    ASSERT_TRUE(loadTsr(s, tsrImage(0.001, {1, 2, 3, 4, 5})).ok);
    EXPECT_EQ(s.SamplePeriod(), 0.002);
    ASSERT_EQ(s.receivedCount(), 2);
    EXPECT_EQ(s.data().Signal[0], 1.0);
    EXPECT_EQ(s.data().Signal[1], 3.0);

    // 0.0011 s is not exactly 1 ms, so all samples are kept.
    ASSERT_TRUE(loadTsr(s, tsrImage(0.0011, {1, 2, 3, 4, 5})).ok);
    EXPECT_EQ(s.receivedCount(), 5) << "any other rate keeps its samples";
}

TEST(SignalFiles, AFailedLoadLeavesTheCurrentSignal) {
    TSignal s(engine());
    // The 100-sample load is the state each failing load must leave alone.
    ASSERT_TRUE(loadTsr(s, tsrImage(0.002, std::vector<double>(100, 0.1))).ok);
    auto image = tsrImage(0.002, std::vector<double>(100, 0.1));
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // One image has its first byte changed, and the other is cut short by 9 bytes; each fails with
    // its own message.
    std::vector<std::uint8_t> badMagic = image;
    badMagic[0] = 'X';
    std::vector<std::uint8_t> truncated(image.begin(), image.end() - 9);
    const Case cases[] = {{badMagic, "Неизвестный формат данных."}, {truncated, "Неожиданный конец файла."}};
    for (const Case& c : cases) {
        const TLoadOutcome out = loadTsr(s, c.bytes);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(s.receivedCount(), 100);
        EXPECT_EQ(s.state(), TSignal::TState::Finished);
    }
    // An unopenable path gives a message that names the path.
    EXPECT_EQ(loadTsrFile(s, "/nonexistent/x.tsr").message, "Не удаётся открыть файл /nonexistent/x.tsr");
}

TEST(SignalFiles, SensorCountsAreSavedInMillivoltsFromTheEndOfTheTransient) {
    TSignal s(engine());
    // A 1 s transient is 512 samples at 512 Hz, so of 600 samples 88 remain to save.
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "Данные с сенсора", 1.0, 10.0, 1.0 / 512, 46000.5, imLive));
    std::vector<double> counts(600, 819.0);
    // Sample 512 is the first after the transient: −4096 × 0.001220703125 = −5.0 mV exactly, so
    // the first saved value shows where the cut falls.
    counts[512] = -4096.0;
    s.AppendSamples(counts.data(), 600);
    ASSERT_TRUE(s.FinishSignal());
    for (int filter : {1, 2}) {
        const TsrSignal f = readBack(BuildFileImage(s, filter));
        ASSERT_EQ(f.samplesMv.size(), 88u) << filter;
        EXPECT_EQ(f.header.samplePeriodSec, 1.0 / 512);
        // The start time passed to BeginSignal comes back as the header date.
        EXPECT_EQ(f.header.start, fromDateTime(46000.5));
        if (filter == 1) {
            EXPECT_EQ(f.samplesMv[0], -5.0);
            EXPECT_EQ(f.samplesMv[1], 819.0 * 0.001220703125);
        }
    }
    // The processed signal trails the input by 2.5 s: none of it lies past the transient.
    ASSERT_LT(s.processedCount(), 512);
    // Image 3 is empty because fewer than 512 samples have been processed.
    EXPECT_TRUE(BuildFileImage(s, 3).empty());
}

TEST(SignalFiles, NothingAfterTheTransientMeansNothingToSave) {
    TSignal s(engine());
    // A 5 s transient is 2560 samples, but only 100 arrive, so nothing is left after it.
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "s", 5.0, 10.0, 1.0 / 512, 46000.5, imLive));
    const std::vector<double> x(100, 1.0);
    s.AppendSamples(x.data(), 100);
    ASSERT_TRUE(s.FinishSignal());
    for (int filter : {1, 2, 3, 4}) EXPECT_TRUE(BuildFileImage(s, filter).empty()) << filter;
    const auto path = std::filesystem::temp_directory_path() / "tsignal_nothing.tsr";
    // Saving fails before any file is created; even the unopenable directory gives the no-data
    // message, so the empty check answers first.
    EXPECT_EQ(saveToFile(s, path, 1).message, "Нет данных для сохранения");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(saveToFile(s, "/nonexistent/dir/x.dtd", 1).message, "Нет данных для сохранения");
}

TEST(SignalFiles, TheIdentityOfAFileComesBackInTheSavedHeader) {
    TsrHeader h;
    h.personalNumber = 42;
    h.lastName = "Иванов";
    h.firstName = "Иван";
    h.secondName = "Иванович";
    h.patientGroup = 3;
    h.sex = 1;
    h.birthDate = "05.03.1960";
    h.patientComment = "комментарий";
    h.stressIndex = 17;
    h.stateOfHealth = 2;
    h.measurementComment = "после нагрузки";
    TSignal s(engine());
    // Reading the identity from the file joins the last, first and second names into PatientName.
    ASSERT_TRUE(loadTsr(s, tsrImage(0.002, std::vector<double>(500, 0.2), h), {.identityFromFile = true}).ok);
    EXPECT_EQ(s.identity().PatientName, "Иванов Иван Иванович");
    EXPECT_EQ(s.Caption(), "Иванов Иван Иванович - 05.03.2009 14:07:33");
    // On saving, the joined name goes into lastName with an empty firstName; the other fields
    // round trip, and dayAttribute stays absent.
    const TsrHeader back = readBack(BuildFileImage(s, 1)).header;
    EXPECT_EQ(back.personalNumber, 42);
    EXPECT_EQ(back.lastName, "Иванов Иван Иванович");
    EXPECT_EQ(back.firstName, "");
    EXPECT_EQ(back.patientGroup, 3);
    EXPECT_EQ(back.sex, 1);
    EXPECT_EQ(back.birthDate, "05.03.1960");
    EXPECT_EQ(back.patientComment, "комментарий");
    EXPECT_EQ(back.stressIndex, 17);
    EXPECT_EQ(back.stateOfHealth, 2);
    EXPECT_EQ(back.dayAttribute, std::nullopt);
    EXPECT_EQ(back.measurementComment, "после нагрузки");
}

TEST(SignalFiles, RRIntervalsOfTheShippedRecordAreSavedInSeconds) {
    TSignal s(engine());
    ASSERT_TRUE(loadTsrFile(s, std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr").ok);
    const auto& d = s.data();
    ASSERT_GT(d.RRCount, 2);
    const auto dtd = BuildFileImage(s, 4);
    // Image 4 holds RRCount − 1 intervals as 8-byte doubles; the first is (RPos1 − RPos0) / 512 s.
    ASSERT_EQ(dtd.size(), static_cast<std::size_t>(d.RRCount - 1) * 8);
    double first = 0;
    std::memcpy(&first, dtd.data(), 8);
    EXPECT_EQ(first, (d.RRs[1].RPos - d.RRs[0].RPos) / 512.0);
    const auto path = std::filesystem::temp_directory_path() / "tsignal_rr.dtd";
    // The saved file has exactly the image's byte count, and it is removed afterwards.
    ASSERT_TRUE(saveToFile(s, path, 4).ok);
    EXPECT_EQ(std::filesystem::file_size(path), dtd.size());
    std::filesystem::remove(path);
}

TEST(SignalFiles, AStoredCardiogramAtOneMillisecondIsLoadedAtTwoAndADamagedOneChangesNothing) {
    TSignal s(engine());
    auto blob = packCardiogram(std::vector<double>{1, 2, 3, 4, 5}, CardiogramPacking{});
    ASSERT_TRUE(blob.ok());
    // As with .tsr files, five samples at 1 ms become two at 2 ms; the caption is taken as given,
    // and the signal counts as unchanged.
    ASSERT_TRUE(loadStoredCardiogram(s, *blob.value, 0.001, 40000.0, "Иванов - 05.03.2009 14:07:33"));
    EXPECT_EQ(s.SamplePeriod(), 0.002);
    ASSERT_EQ(s.receivedCount(), 2);
    EXPECT_EQ(s.data().Signal[1], 3.0);
    EXPECT_EQ(s.Caption(), "Иванов - 05.03.2009 14:07:33");
    EXPECT_TRUE(s.Unchanged());

    std::vector<std::uint8_t> damaged = *blob.value;
    // A blob cut to 30 bytes is rejected, and so is a zero period; both leave the two samples and
    // the caption in place.
    damaged.resize(30);
    EXPECT_FALSE(loadStoredCardiogram(s, damaged, 0.002, 1.0, "x"));
    EXPECT_FALSE(loadStoredCardiogram(s, *blob.value, 0.0, 1.0, "x"));
    EXPECT_EQ(s.receivedCount(), 2);
    EXPECT_EQ(s.Caption(), "Иванов - 05.03.2009 14:07:33");
}
