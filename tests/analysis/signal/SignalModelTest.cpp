// The model's rules on small hand-made signals: kinds and scales, capacity, the
// order of the three calls, results without a reference, savable data, amplitude.
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "SignalTestSupport.h"

using namespace tessaryn;
using namespace signal_test;

// A model made with a main window starts Empty as a USB-sensor signal at the default period, and
// every intake call on it returns zero or false because no signal has been begun.
TEST(SignalModel, StartsWithAnEmptySensorSignalThatTakesNothing) {
    MainWindow main;
    TSignal s(engine(), main.handle());
    EXPECT_EQ(s.state(), TSignal::TState::Empty);
    EXPECT_EQ(s.Kind(), skUsbSensor);
    EXPECT_EQ(s.Caption(), "Сигнал не введён");
    EXPECT_EQ(s.windowTitle(), "Тессарин-HOME - {Сигнал не введён}");
    // The default period is exactly 1/512 s, the 512 Hz rate that the sensor tests below also use.
    EXPECT_EQ(s.SamplePeriod(), 1.0 / 512);
    EXPECT_EQ(s.Duration(), 0.0);
    EXPECT_EQ(s.StartTime(), 0.0);
    const double x[3] = {1, 2, 3};
    // AppendSamples reports the room left after taking samples, not how many it took, and without
    // a begun signal it takes nothing and reports zero.
    EXPECT_EQ(s.AppendSamples(x, 3), 0);
    EXPECT_EQ(s.receivedCount(), 0);
    EXPECT_FALSE(s.HasSavableData());
    EXPECT_FALSE(s.Recalculate());
    EXPECT_FALSE(s.FinishSignal());

    // With no window and the third argument true, the title comes out in English.
    TSignal eng(engine(), 0, true);
    EXPECT_EQ(eng.windowTitle(), "Tessaryn - {No signal}");
}

// Checks each accepted kind against the scale that turns its raw samples into millivolts; a kind
// value outside the three known ones is refused.
TEST(SignalModel, EachKindHasItsScaleAndUnknownKindsAreRefused) {
    struct Case {
        std::int32_t kind;
        bool accepted;
        double scale;
    };
    // Stored signals are already in mV (scale 1), while both sensor kinds share one count-to-mV
    // scale.
    const Case cases[] = {{skStored, true, 1.0},
                          {skUsbSensor, true, 0.001220703125},
                          {skRadioSensor, true, 0.001220703125},
                          {0, false, 0},
                          {1, false, 0},
                          {4, false, 0}};
    const double sample = 819.0;
    for (const Case& c : cases) {
        TSignal s(engine());
        // A valid stored signal is begun first, so a refused begin can be seen to leave it in
        // place.
        ASSERT_TRUE(s.BeginSignal(skStored, "before", 0, 1, 1.0 / 512, 0, imStored));
        EXPECT_EQ(s.BeginSignal(c.kind, "k", 0, 1, 1.0 / 512, 0, imLive), c.accepted) << c.kind;
        if (!c.accepted) {
            EXPECT_EQ(s.Caption(), "before") << "a refused begin keeps the signal";
            continue;
        }
        EXPECT_EQ(s.Kind(), c.kind);
        EXPECT_EQ(s.Scale(), c.scale);
        s.AppendSamples(&sample, 1);
        // rawMv applies the kind's scale, so 819 counts give 819 × 0.001220703125 = 0.999755859375
        // mV for a sensor and stay 819 for a stored signal.
        EXPECT_EQ(s.rawMv(0), 819.0 * c.scale);
    }
    // 819 counts of a sensor are about one millivolt.
    EXPECT_NEAR(819.0 * scaleOfKind(skUsbSensor), 1.0, 3e-4);
}

// A period of zero, below zero or NaN is refused, and so is a duration below zero or NaN.
TEST(SignalModel, PeriodAndDurationThatAreNoTimeAreRefused) {
    TSignal s(engine());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double period : {0.0, -0.002, nan}) EXPECT_FALSE(s.BeginSignal(skStored, "p", 0, 1, period, 0, imStored));
    for (double duration : {-1.0, nan}) EXPECT_FALSE(s.BeginSignal(skStored, "d", 0, duration, 0.002, 0, imStored));
    // None of the five refused begins moves the model out of Empty.
    EXPECT_EQ(s.state(), TSignal::TState::Empty);
}

// Capacity is duration over period: 1 s at 1/512 s holds 512 samples.
TEST(SignalModel, AppendTakesWhatFitsAndNothingOnceFinished) {
    TSignal s(engine());
    ASSERT_TRUE(s.BeginSignal(skStored, "one second", 0, 1.0, 1.0 / 512, 0, imStored));
    const std::vector<double> x(300, 0.25);
    // 300 of the 512 slots are taken, so 212 remain and that is the value returned.
    EXPECT_EQ(s.AppendSamples(x.data(), 300), 212);
    EXPECT_EQ(s.AppendSamples(x.data(), 300), 0) << "the engine buffer is full";
    EXPECT_EQ(s.receivedCount(), 512);
    // A null sample pointer takes nothing and reports zero.
    EXPECT_EQ(s.AppendSamples(nullptr, 5), 0);

    TSignal f(engine());
    ASSERT_TRUE(f.BeginSignal(skStored, "ten seconds", 0, 10.0, 1.0 / 512, 0, imStored));
    // Ten seconds hold 5120 samples; after 300 the call reports the 4820 still free.
    EXPECT_EQ(f.AppendSamples(x.data(), 300), 5120 - 300);
    ASSERT_TRUE(f.FinishSignal());
    EXPECT_EQ(f.AppendSamples(x.data(), 300), 0);
    EXPECT_EQ(f.receivedCount(), 300) << "samples after the end of intake are not taken";
    // The per-sample status array covers exactly the received samples.
    EXPECT_EQ(f.statusArray().size(), 300u);
    EXPECT_FALSE(f.FinishSignal()) << "a finished signal is not finished twice";
}

// Finishing a begun signal that received no samples still succeeds, but the model shows empty
// results and tells the window only to hide result pages.
TEST(SignalModel, FinishWithoutDataHidesTheResultsAndReportsNothing) {
    MainWindow main;
    TSignal s(engine(), main.handle());
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "Данные с сенсора", 5, 260, 1.0 / 512, 46000.0, imLive));
    EXPECT_EQ(s.windowTitle(), "Тессарин-HOME - {Данные с сенсора}");
    ASSERT_TRUE(s.FinishSignal());
    EXPECT_EQ(s.state(), TSignal::TState::Finished);
    // Finishing switches the input mode from live to stored.
    EXPECT_EQ(s.InputMode(), imStored);
    // count with a second argument also matches the message's wParam, so this counts result-page
    // messages sent with wParam 0.
    EXPECT_EQ(main.count(kMsgResultPages, 0), 1);
    EXPECT_EQ(main.count(kMsgProgress), 0);
    EXPECT_TRUE(s.statusArray().empty());
    EXPECT_TRUE(s.averagedCycle().Samples.empty());
    EXPECT_FALSE(s.HasSavableData());
    EXPECT_FALSE(s.Recalculate()) << "nothing to feed again";

    // With no reference every value of the parameter set is zero.
    const TParametersSet p = s.FillParametersSet();
    EXPECT_EQ(p.HeartRate, 0.0);
    EXPECT_EQ(p.HeartRateVariability, 0.0);
    EXPECT_EQ(p.SymmPositiveMean, 0.0);
    for (const auto& v : s.additionalParameters().Values) EXPECT_FALSE(v.has_value());

    // Without a heart rate the R-R value stays empty instead of 60 / 0.
    const THeartVisParams hv = s.BuildHeartVisParams();
    // Interval, balance and rhythm entries stay null, while heart rate, pathological Q and T
    // symmetry still get values.
    for (int i : {hvPQ, hvRR, hvQT, hvQRS, hvST, hvBalance, hvRhythm}) EXPECT_TRUE(hv[i].isNull()) << i;
    EXPECT_EQ(hv[hvHeartRate], QVariant(0.0));
    EXPECT_EQ(hv[hvPathologicalQ], QVariant(0));
    EXPECT_FALSE(hv[hvTSymmetry].isNull());
}

// HasSavableData needs a non-zero start time, more samples than the transient holds and no copy in
// the database; IsUnsaved also needs the signal changed since loading and prompting switched on.
TEST(SignalModel, SavableDataNeedsAStartTimeSamplesBeyondTheTransientAndNoDatabaseCopy) {
    struct Case {
        const char* what;
        double start;
        int samples;
        bool saved, unchanged, prompt;
        bool savable, unsaved;
    };
    // 5 s transient at 512 Hz: 2560 samples.
    const Case cases[] = {
        {"a live recording past its transient", 46000.5, 2561, false, false, true, true, true},
        {"all samples inside the transient", 46000.5, 2560, false, false, true, false, false},
        {"no start time", 0.0, 3000, false, false, true, false, false},
        {"already in the database", 46000.5, 3000, true, false, true, false, false},
        {"unchanged since loading", 46000.5, 3000, false, true, true, true, false},
        {"no prompting", 46000.5, 3000, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        TSignal s(engine());
        // Every case uses a 5 s transient, so 2561 samples are savable and 2560 are not.
        ASSERT_TRUE(s.BeginSignal(skUsbSensor, "s", 5.0, 20.0, 1.0 / 512, c.start, imLive));
        const std::vector<double> x(static_cast<std::size_t>(c.samples), 0.0);
        s.AppendSamples(x.data(), c.samples);
        s.setSavedToDb(c.saved);
        s.setUnchanged(c.unchanged);
        // PromptOnUnsaved is a public field, set directly.
        s.PromptOnUnsaved = c.prompt;
        EXPECT_EQ(s.HasSavableData(), c.savable) << c.what;
        EXPECT_EQ(s.IsUnsaved(), c.unsaved) << c.what;
    }
}

// BeginSignal resets the saved and unchanged flags and leaves the patient identity alone.
TEST(SignalModel, BeginningASignalClearsTheSavedFlagsButNotTheIdentity) {
    TSignal s(engine());
    s.identity().PatientName = "Иванов Иван";
    s.identity().PatientKey = 7;
    s.setSavedToDb(true);
    s.setUnchanged(true);
    ASSERT_TRUE(s.BeginSignal(skStored, "c", 0, 1, 0.002, 1.0, imStored));
    EXPECT_FALSE(s.SavedToDb());
    EXPECT_FALSE(s.Unchanged());
    EXPECT_EQ(s.identity().PatientKey, 7);
    s.ClockAxis = true;
    // ClearIdentity resets the key to -1, the name to empty, TabNum to null and Stress to 0, and
    // also turns ClockAxis off.
    s.ClearIdentity();
    EXPECT_EQ(s.identity().PatientKey, -1);
    EXPECT_TRUE(s.identity().PatientName.empty());
    EXPECT_TRUE(s.identity().TabNum.isNull());
    EXPECT_EQ(s.identity().Stress, 0);
    EXPECT_FALSE(s.ClockAxis);
}

// While live samples are still coming in, Recalculate is refused and leaves the intake as it was.
TEST(SignalModel, LiveInputCannotBeRecalculatedUntilItIsFinished) {
    TSignal s(engine());
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "live", 0, 10, 1.0 / 512, 46000.0, imLive));
    const std::vector<double> x(1000, 100.0);
    s.AppendSamples(x.data(), 1000);
    EXPECT_FALSE(s.Recalculate());
    EXPECT_EQ(s.state(), TSignal::TState::Receiving);
    EXPECT_EQ(s.receivedCount(), 1000);
    ASSERT_TRUE(s.FinishSignal());
    // Once finished, the received samples are fed again and the count and kind carry over.
    ASSERT_TRUE(s.Recalculate());
    EXPECT_EQ(s.receivedCount(), 1000);
    EXPECT_EQ(s.Kind(), skUsbSensor);
    // The sensor scale is kept across the recalculation.
    EXPECT_EQ(s.Scale(), kSensorMvPerCount);
    EXPECT_EQ(s.data().Signal[999], 100.0) << "raw counts fed again, not mV";
}

// MvRange is a half-range in mV, 1.5 by default, that zooming clamps to 0.1–50.
TEST(SignalModel, AmplitudeHalfRangeStaysBetweenATenthAndFiftyMillivolts) {
    TSignal s(engine());
    EXPECT_EQ(s.MvRange(), 1.5);
    for (int i = 0; i < 1000; ++i) s.ZoomAmplitude(-1);
    EXPECT_EQ(s.MvRange(), 0.1);
    for (int i = 0; i < 1000; ++i) s.ZoomAmplitude(+1);
    EXPECT_EQ(s.MvRange(), 50.0);
    // SetAmplitudeRange takes a full width, so 4.0 becomes a half-range of 2.0, and 0 clamps to
    // 0.1.
    s.SetAmplitudeRange(4.0);
    EXPECT_EQ(s.MvRange(), 2.0);
    s.SetAmplitudeRange(0.0);
    EXPECT_EQ(s.MvRange(), 0.1);
    // With the fixed range, the raw and processed ranges are ±MvRange.
    const TAmplitudeRanges r = s.amplitudeRanges();
    EXPECT_FALSE(r.Automatic);
    EXPECT_EQ(r.Raw, (TAmplitudeRange{-0.1, 0.1}));
    EXPECT_EQ(r.Processed, (TAmplitudeRange{-0.1, 0.1}));
    // On the clock axis a wide view shows the raw signal at +-5 mV.
    s.ClockAxis = true;
    // A view width of 10.0 or more gives raw ±5 mV while the filtered range keeps ±MvRange; 9.9
    // falls back to ±MvRange.
    EXPECT_EQ(s.amplitudeRanges(10.0).Raw, (TAmplitudeRange{-5.0, 5.0}));
    EXPECT_EQ(s.amplitudeRanges(10.0).Filtered, (TAmplitudeRange{-0.1, 0.1}));
    EXPECT_EQ(s.amplitudeRanges(9.9).Raw, (TAmplitudeRange{-0.1, 0.1}));
}

// Clearing FixedMvForStored lets a stored signal take its range from its own samples.
TEST(SignalModel, AutomaticRangeOfAStoredSignalSkipsTheFirstSecondAndAHalfUnlessTooShort) {
    TSignal s(engine());
    s.FixedMvForStored = false;
    // 2 s at 100 Hz: a large transient in the first 1.5 s, then 1..3 mV.
    std::vector<double> x(200, 1.0);
    for (int i = 0; i < 150; ++i) x[static_cast<std::size_t>(i)] = 40.0;
    x[180] = 3.0;
    ASSERT_TRUE(s.BeginSignal(skStored, "auto", 0, 2.0, 0.01, 0, imStored));
    s.AppendSamples(x.data(), 200);
    TAmplitudeRanges r = s.amplitudeRanges();
    EXPECT_TRUE(r.Automatic);
    // Samples 150..199 span 1..3 mV, and a 10% margin of the 2 mV span gives 0.8..3.2; the 40 mV
    // transient is ignored.
    EXPECT_DOUBLE_EQ(r.Raw.Min, 0.8);
    EXPECT_DOUBLE_EQ(r.Raw.Max, 3.2);
    // The processed and filtered ranges are the same automatic range.
    EXPECT_EQ(r.Processed, r.Filtered);

    // Shorter than 1.5 s: the whole signal; a flat one is widened by 1 mV each way.
    const std::vector<double> flat(100, 2.0);
    ASSERT_TRUE(s.BeginSignal(skStored, "short", 0, 1.0, 0.01, 0, imStored));
    s.AppendSamples(flat.data(), 100);
    r = s.amplitudeRanges();
    // The flat 2 mV signal is widened to 1..3, and the same 10% margin then gives 0.8..3.2.
    EXPECT_DOUBLE_EQ(r.Raw.Min, 0.8);
    EXPECT_DOUBLE_EQ(r.Raw.Max, 3.2);

    // Sensor signals always use the fixed range.
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "sensor", 0, 1.0, 1.0 / 512, 0, imLive));
    // A sensor kind ignores the FixedMvForStored setting and stays on the fixed range.
    s.AppendSamples(flat.data(), 100);
    EXPECT_FALSE(s.amplitudeRanges().Automatic);
}

// With a 1 s transient, the print strip starts at processed sample 512.
TEST(SignalModel, PrintDataIsTheProcessedStripAfterTheTransient) {
    TSignal s(engine());
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "p", 1.0, 20.0, 1.0 / 512, 46000.25, imLive));
    const std::vector<double> x(512 * 12, 0.0);
    s.AppendSamples(x.data(), static_cast<int>(x.size()));
    ASSERT_TRUE(s.FinishSignal());
    s.identity().PatientName = "Петров";
    const TPrintData p = s.buildPrintData(5.4);
    const int processed = s.processedCount();
    // Ensures enough processed samples exist that the 5.4 s strip is not cut short.
    ASSERT_GT(processed, 512 + 2765);
    EXPECT_EQ(p.SamplesMv.size(), 2765u);  // round(5.4 * 512)
    EXPECT_EQ(p.SamplesMv.front(), s.data().Processed[512]);
    EXPECT_EQ(p.PatientName, "Петров");
    // The registration date is the start time passed to BeginSignal.
    EXPECT_EQ(p.RegistrationDate, 46000.25);
    // A request longer than what was processed is cut to the processed samples after the
    // transient.
    EXPECT_EQ(s.buildPrintData(1000.0).SamplesMv.size(), static_cast<std::size_t>(processed - 512));
}

// Intake calls from any thread but the one that made the model are refused without changing its
// state.
TEST(SignalModel, CallsFromAnotherThreadAreRefused) {
    TSignal s(engine());
    ASSERT_TRUE(s.BeginSignal(skUsbSensor, "live", 0, 10, 1.0 / 512, 46000.0, imLive));
    const std::vector<double> x(100, 1.0);
    std::int32_t appended = -1;
    bool finished = true, begun = true;
    std::thread other([&] {
        appended = s.AppendSamples(x.data(), 100);
        finished = s.FinishSignal();
        begun = s.BeginSignal(skStored, "other", 0, 1, 0.002, 0, imStored);
    });
    other.join();
    EXPECT_EQ(appended, 0);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(begun);
    // The refused append stored nothing.
    EXPECT_EQ(s.receivedCount(), 0);
    EXPECT_EQ(s.state(), TSignal::TState::Receiving);
    // Ten seconds hold 5120 samples, and 100 taken here leave 5020.
    EXPECT_EQ(s.AppendSamples(x.data(), 100), 5120 - 100) << "the owner's thread goes on";
}
