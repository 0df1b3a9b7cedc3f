#pragma once
// TSignal: the one measurement on screen. Every way a measurement enters the
// program goes through BeginSignal, AppendSamples (once or many times) and
// FinishSignal; the model forwards them to the engine module and tells the main
// window (by window messages) and the charts (through TSignalObserver) what changed.
//
// Threads: the model, its observers and the engine all run in the thread that
// created the model (the user-interface thread). Only the "signal finished" message
// leaves it, posted through that thread's event loop. A sensor's samples are handed
// over to that thread first: the three calls and Recalculate refuse any other thread.
//
// Re-entry: observers and the main window are called from inside the engine's
// calls. While one of BeginSignal, AppendSamples, FinishSignal or Recalculate runs,
// another of them is refused (the engine forbids it), and deleting the model is
// safe: the running call notices and returns at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/core/signal/EngineApi.h"
#include "analysis/core/signal/SignalTypes.h"
#include "platform/WindowHandle.h"

namespace tessaryn {

class TSignal;

// What the charts, drawers and the main window learn from the model. Every call
// runs synchronously in the model's thread; references are valid during the call.
class TSignalObserver {
public:
    virtual ~TSignalObserver() = default;
    // A new signal began (also the empty signal at creation and every recalculation).
    virtual void signalBegan(const TSignal&) {}
    // The title of the main window changed.
    virtual void titleChanged(const std::string& /*title*/) {}
    // One sample passed the engine's analysis cursor: the newest processed sample.
    virtual void sampleProcessed(const TSignal&, int /*index*/, double /*value*/) {}
    // An AppendSamples call is done: trajectory and S-T drawers redraw, charts repaint.
    virtual void samplesAppended(const TSignal&) {}
    // The signal is finished: results, status array, averaged cycle and rhythm are valid.
    virtual void signalFinished(const TSignal&) {}
    // The progress record (during input and, with Final set, at the end).
    virtual void progress(const TSignal&, const TInfoStruc&) {}
    // The finished signal has no reference cycle: the result pages are hidden.
    virtual void noReferenceCycle(const TSignal&) {}
    // MvRange changed.
    virtual void amplitudeChanged(const TSignal&) {}
    // Engine notifications, in the engine's call.
    virtual void engineProcessed(const TSignal&, int /*samplesCount*/) {}       // 0x1400
    virtual void engineReferenceFound(const TSignal&) {}                        // 0x1402
    virtual void engineCycleMeasured(const TSignal&, const strovel::CycleInfo&) {}  // 0x1409
    virtual void engineSettingsChanged(const TSignal&) {}                       // 0x1410
};

// Amplitude ranges of the three signal charts' left axes, mV.
struct TAmplitudeRange {
    double Min = 0.0;
    double Max = 0.0;
    bool operator==(const TAmplitudeRange&) const = default;
};
struct TAmplitudeRanges {
    TAmplitudeRange Raw, Filtered, Processed;
    bool Automatic = false;  // automatic ranges have readable labels; fixed ones are read off the grid
};

// What the report prints of the signal: a strip of the processed signal and the
// identity lines of its header.
struct TPrintData {
    std::vector<double> SamplesMv;  // processed signal from the end of the transient
    double SamplePeriod = 0.0;
    std::string PatientName;
    QVariant Sex;
    QVariant BirthDate;
    std::optional<TDateTime> RegistrationDate;  // none when the start time is unknown
};

class TSignal {
public:
    enum class TState { Empty, Receiving, Finished };

    inline static const char* const kNoSignalCaption = "Сигнал не введён";
    inline static const char* const kNoSignalCaptionEng = "No signal";
    inline static const char* const kAppTitle = "Тессарин-HOME";
    inline static const char* const kAppTitleEng = "Tessaryn";

    // `mainWindow` receives the model's messages (0 for none). The engine's
    // notifications reach the model through engineNotifyWindow(); see startEngine.
    explicit TSignal(std::shared_ptr<const TEngineApi> api, platform::WindowHandle mainWindow = 0,
                     bool english = false);
    ~TSignal();
    TSignal(const TSignal&) = delete;
    TSignal& operator=(const TSignal&) = delete;

    // The window the engine should notify. The model hands its notifications to
    // the observers and forwards each one to the main window unchanged.
    platform::WindowHandle engineNotifyWindow() const;
    // StartInit with `appWindow` as the owner of the engine's windows and the
    // model's window as the notification target.
    void startEngine(platform::WindowHandle appWindow, strovel::api::NegTCallback negT = nullptr);

    void addObserver(TSignalObserver* observer);
    void removeObserver(TSignalObserver* observer);

    // ---- the three calls ------------------------------------------------------------
    // Begins a signal: the engine reserves round(durationSec / samplePeriod) samples.
    // Refused (false) while another of the three calls runs.
    bool BeginSignal(std::int32_t kind, const std::string& caption, double transientSec, double durationSec,
                     double samplePeriod, TDateTime startTime, std::uint8_t inputMode);
    // Hands samples (raw units of the kind) to the engine; returns the capacity left.
    // 0 means stop appending: the buffer is full, the signal is not receiving (empty
    // or finished: nothing is taken), or the call came from inside another one.
    std::int32_t AppendSamples(const double* samples, std::int32_t count);
    // Ends the intake; false when no signal was receiving.
    bool FinishSignal();
    // Feeds the stored raw samples again with the same description (input mode 0);
    // false when there is nothing to recalculate or input is running.
    bool Recalculate();

    // ---- description -----------------------------------------------------------------
    TState state() const { return state_; }
    std::int32_t Kind() const { return kind_; }
    const std::string& Caption() const { return caption_; }
    TDateTime StartTime() const { return startTime_; }
    double SamplePeriod() const { return samplePeriod_; }
    double Duration() const { return duration_; }
    double TransientSec() const { return transientSec_; }
    double Scale() const { return scale_; }
    std::uint8_t InputMode() const { return inputMode_; }
    const std::string& windowTitle() const { return title_; }
    bool english() const { return english_; }

    // ---- engine output ---------------------------------------------------------------
    // Shares the engine's arrays: valid until the next BeginSignal.
    const strovel::TStreamData& data() const;
    std::int32_t receivedCount() const { return data().SamplesCount; }
    std::int32_t processedCount() const { return data().AnalysedCount; }
    // Raw sample i in mV (raw value x Scale).
    double rawMv(int i) const { return data().Signal[static_cast<std::size_t>(i)] * scale_; }
    // Valid once finished.
    const strovel::TRitmStruc& ritm() const;
    const std::vector<std::uint8_t>& statusArray() const { return status_; }
    const strovel::TCycle& averagedCycle() const { return averaged_; }
    std::uint8_t tWaveMode() const { return tMode_; }
    // The S-T records of the measured cycles that match the T wave (for the S-T and
    // symmetry drawers); `count` is how many of them are in use.
    strovel::TDynTST actualSTList(std::int32_t& count) const;

    // ---- results ---------------------------------------------------------------------
    bool referenceFound() const;
    std::int32_t goodCycles() const;
    std::int32_t discardedCycles() const;
    // Mean R-R interval in ms over the R-R records (0 with fewer than two).
    double meanRRIntervalMs() const;
    // Heart rate, variability and symmetry (the additional parameters stay null).
    TParametersSet FillParametersSet() const;
    // The 18 values of the averaged cycle for the mean R-R interval.
    strovel::TAddParameters additionalParameters() const;
    TInfoStruc buildProgress(bool final) const;
    THeartVisParams BuildHeartVisParams() const;
    TPrintData buildPrintData(double stripSec) const;

    // ---- identity and saving ---------------------------------------------------------
    TSignalIdentity& identity() { return identity_; }
    const TSignalIdentity& identity() const { return identity_; }
    void ClearIdentity();
    bool SavedToDb() const { return savedToDb_; }
    void setSavedToDb(bool on) { savedToDb_ = on; }
    bool Unchanged() const { return unchanged_; }
    void setUnchanged(bool on) { unchanged_ = on; }
    bool HasSavableData() const;
    bool IsUnsaved() const;
    // Before a command replaces the signal: when it is unsaved, asks
    // "Измерение не сохранено в БД, сохранить?" (Yes, No, Cancel). Cancel: false (the
    // command is abandoned); No: true; Yes: "БД не подключена!" and false without a
    // database, else saves through `saveToDatabase` (patient key -1) and returns true.
    struct TSaveHooks {
        std::function<bool()> databaseConnected;
        std::function<int(int patientKey)> saveToDatabase;  // measurement id or -1
    };
    bool AskSaveIfUnsaved(const TSaveHooks& hooks);

    // ---- limits and display state ----------------------------------------------------
    bool StopAtCycles = true;      // "InputFixedCyclesNum"
    std::int32_t CyclesToCollect = 100;  // "FixedCyclesNum"
    bool PromptOnUnsaved = true;   // "PromptOnUnsavedECG"
    bool FixedMvForStored = true;
    bool ClockAxis = false;
    bool DebugMode = false;
    bool DrawRRLines = false, DrawStrokes = true, DrawCycleBorders = true, DrawIsoline = true, DrawMarks = true;
    std::int32_t SelectedCycle = -1;  // 0-based, -1 none
    // Selects cycle `number` (1-based) or clears the selection.
    void SelectCycle(std::int32_t number, bool on);
    // Seconds from the start to the first sample of cycle `number` (1-based) and of
    // the one after it, for centring the charts; nothing for the newest cycle.
    std::optional<std::pair<double, double>> cycleTimeRange(std::int32_t number) const;
    std::int32_t ShiftPercent = 2;

    double MvRange() const { return mvRange_; }
    void setMvRange(double mv);                 // clamped to [0.1, 50]
    void ZoomAmplitude(int direction);          // +-0.1 mV
    void SetAmplitudeRange(double mmPerMvValue);  // MvRange = value / 2
    // The three charts' ranges; `visibleSpanSec` is the time span the charts show.
    TAmplitudeRanges amplitudeRanges(double visibleSpanSec = 0.0) const;

    // Extrasystole navigation: shows the cycle and returns its 1-based number, or
    // returns 0 when the command is not possible now, -1 after the error "N = -1".
    std::int32_t CurrentExtrasystole() const { return currentExtrasystole_; }
    int ShowPrevExtrasystole();
    int ShowNextExtrasystole();
    // Runs between the two 0x1407 messages of a highlight (the main window disables
    // itself and processes messages for 150 ms there).
    std::function<void()> highlightPause;

private:
    struct Link;
    bool beginImpl(std::int32_t kind, const std::string& caption, double transientSec, double durationSec,
                   double samplePeriod, TDateTime startTime, std::uint8_t inputMode);
    std::int32_t appendImpl(const double* samples, std::int32_t count);
    bool finishImpl();
    void sampleStep();
    void engineMessage(unsigned msg, platform::WParam w, platform::LParam l);
    void setTitle();
    void fillStatusArray();
    void broadcastProgress(bool final);
    int showExtrasystole(int candidate);
    template <class F>
    void notify(F&& f);

    bool refused() const;

    std::shared_ptr<const TEngineApi> api_;
    std::shared_ptr<Link> link_;
    std::thread::id owner_ = std::this_thread::get_id();
    platform::WindowHandle mainWindow_ = 0;
    bool english_ = false;
    std::vector<TSignalObserver*> observers_;

    TState state_ = TState::Empty;
    std::int32_t kind_ = skUsbSensor;
    std::string caption_;
    TDateTime startTime_ = 0.0;
    double samplePeriod_ = kSensorSamplePeriod;
    double duration_ = 0.0;
    double transientSec_ = 0.0;
    double scale_ = kSensorMvPerCount;
    std::uint8_t inputMode_ = imStored;
    std::string title_;

    std::vector<std::uint8_t> status_;
    strovel::TCycle averaged_;
    std::uint8_t tMode_ = strovel::tkNotFound;

    TSignalIdentity identity_;
    bool savedToDb_ = false;
    bool unchanged_ = false;
    double mvRange_ = 1.5;
    std::int32_t currentExtrasystole_ = 0;
};

}  // namespace tessaryn
