/*
 * Wraps the engine's streaming analysis in a model that holds one measurement at a time. A
 * measurement is fed by BeginSignal, any number of AppendSamples, then FinishSignal. Each entry
 * refuses while another runs or when called off the owner's thread, and Recalculate replays the
 * raw samples through the same steps. A shared Link holds the engine's arrays and receives its
 * messages and per-sample callbacks, so it outlives a model deleted during an engine call. After
 * each step that may run observer or window code, the code checks link->signal and stops if the
 * model is gone.
 */
#include "analysis/core/signal/TSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>

#include "platform/MessageBox.h"

namespace tessaryn {

using namespace strovel;

// Everything the engine may touch while one of its calls runs: the record it
// refreshes, the rhythm record it fills, the per-sample callback's object and the
// notification window. It outlives the model for as long as an engine call that
// began before the model was deleted is still running.
struct TSignal::Link final : platform::MessageReceiver, std::enable_shared_from_this<TSignal::Link> {
    TSignal* signal = nullptr;  // null once the model is gone
    std::shared_ptr<const TEngineApi> api;
    // The engine is given this record's address at each reset, so a fresh record is assigned
    // before every reset.
    TStreamData data;
    TRitmStruc ritm;
    platform::WindowHandle handle = 0;
    bool busy = false;  // one of the three calls or a recalculation runs

    ~Link() override {
        if (handle) platform::unregisterWindow(handle);
    }

    platform::LResult handleMessage(unsigned msg, platform::WParam w, platform::LParam l) override {
        // Keeps the link alive for the whole dispatch in case the model's handler drops every
        // other owner.
        const auto self = shared_from_this();
        if (signal) signal->engineMessage(msg, w, l);
        return 0;
    }

    // The engine passes back the Link pointer given to ResetData; after the model is gone the
    // callback does nothing.
    static void onSample(void* link) {
        auto* self = static_cast<Link*>(link);
        if (self->signal) self->signal->sampleStep();
    }

    // The engine keeps the per-sample callback and its arrays until the next reset:
    // a reset to nothing makes sure it never calls a model that is gone.
    void releaseEngine() {
        // A reset to a local scratch record with an empty notify method detaches the engine from
        // the link's arrays and callback before those are emptied.
        TStreamData scratch;
        api->ResetData(&scratch, 0.0, 0.0, kSensorSamplePeriod, 1.0, TNotifyMethod{});
        data = TStreamData{};
        ritm = TRitmStruc{};
    }
};

namespace {

// Marks the link busy for one outer call; when the model was deleted inside it,
// the engine is released once the call has left the engine.
class BusyScope {
public:
    // keep_ holds the link for the scope's life, so the busy_ reference stays valid in the
    // destructor. Busy is cleared first, then onOrphan releases the engine when the model was
    // deleted during the call, the release the destructor skipped because busy was set.
    explicit BusyScope(std::shared_ptr<void> keep, bool& busy, std::function<void()> onOrphan)
        : keep_(std::move(keep)), busy_(busy), onOrphan_(std::move(onOrphan)) {
        busy_ = true;
    }
    ~BusyScope() {
        busy_ = false;
        onOrphan_();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::shared_ptr<void> keep_;
    bool& busy_;
    std::function<void()> onOrphan_;
};

// Rounds to the nearest millisecond: 0.1634 s gives 163. An absent or non-finite value gives a
// null QVariant.
QVariant roundedMs(const std::optional<double>& seconds) {
    if (!seconds || !std::isfinite(*seconds)) return {};
    return QVariant(static_cast<int>(std::nearbyint(*seconds * 1000.0)));
}

}  // namespace

// The lambda copies the shared link, so the release still works after the model itself is gone.
#define SIGNAL_BUSY_SCOPE(link)                                                  \
    BusyScope busyScope(link, link->busy, [link] {                               \
        if (!link->signal) link->releaseEngine();                                \
    })

// Throws without a complete engine. Before the first real measurement, the engine is set up with a
// sensor kind, zero duration and the no-signal caption. The state then becomes Empty so appends
// and finishes refuse until BeginSignal.
TSignal::TSignal(std::shared_ptr<const TEngineApi> api, platform::WindowHandle mainWindow, bool english)
    : api_(std::move(api)), mainWindow_(mainWindow), english_(english) {
    if (!api_ || !api_->complete()) throw std::invalid_argument("TSignal needs a bound engine module");
    link_ = std::make_shared<Link>();
    link_->signal = this;
    link_->api = api_;
    link_->handle = platform::registerWindow(link_.get());
    auto link = link_;
    SIGNAL_BUSY_SCOPE(link);
    beginImpl(skUsbSensor, english_ ? kNoSignalCaptionEng : kNoSignalCaption, 0.0, 0.0, kSensorSamplePeriod, 0.0,
              imStored);
    state_ = TState::Empty;
}

// Detaching first makes late engine messages and callbacks do nothing.
TSignal::~TSignal() {
    link_->signal = nullptr;
    platform::unregisterWindow(link_->handle);
    link_->handle = 0;
    // Inside a call the engine is still running on the link; the call releases it.
    if (!link_->busy) link_->releaseEngine();
}

platform::WindowHandle TSignal::engineNotifyWindow() const { return link_->handle; }

void TSignal::startEngine(platform::WindowHandle appWindow, api::NegTCallback negT) {
    api_->StartInit(appWindow, link_->handle, english_, negT);
}

// Null and already registered observers are ignored.
void TSignal::addObserver(TSignalObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void TSignal::removeObserver(TSignalObserver* observer) { std::erase(observers_, observer); }

// Observers may remove themselves or others, or delete the model, while called.
template <class F>
void TSignal::notify(F&& f) {
    // The link copy stays valid if an observer deletes the model, so link->signal can still be
    // tested.
    const auto link = link_;
    // A copy, so observers may come and go while called; kept on the stack for the
    // usual few, since the per-sample notification runs 512 times a second and more.
    std::array<TSignalObserver*, 8> few{};
    std::vector<TSignalObserver*> many;
    std::span<TSignalObserver* const> snapshot;
    if (observers_.size() <= few.size()) {
        std::copy(observers_.begin(), observers_.end(), few.begin());
        snapshot = {few.data(), observers_.size()};
    } else {
        many = observers_;
        snapshot = many;
    }
    // Stops as soon as the model is gone, and skips observers removed by an earlier call in the
    // same round.
    for (TSignalObserver* o : snapshot) {
        if (!link->signal) return;
        if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) continue;
        f(*o);
    }
}

// The engine must not be re-entered from inside its own call, nor driven from
// a second thread while the owner's thread may be inside it.
bool TSignal::refused() const { return link_->busy || std::this_thread::get_id() != owner_; }

const TStreamData& TSignal::data() const { return link_->data; }
const TRitmStruc& TSignal::ritm() const { return link_->ritm; }

// ---- the three calls ------------------------------------------------------------------

bool TSignal::BeginSignal(std::int32_t kind, const std::string& caption, double transientSec, double durationSec,
                          double samplePeriod, TDateTime startTime, std::uint8_t inputMode) {
    if (refused()) return false;
    auto link = link_;
    SIGNAL_BUSY_SCOPE(link);
    return beginImpl(kind, caption, transientSec, durationSec, samplePeriod, startTime, inputMode);
}

// Runs with busy already set by the caller's scope. The checks come before any field changes, so a
// rejected begin leaves the previous measurement intact. Each later false return means an observer
// or the window deleted the model.
bool TSignal::beginImpl(std::int32_t kind, const std::string& caption, double transientSec, double durationSec,
                        double samplePeriod, TDateTime startTime, std::uint8_t inputMode) {
    // A kind without a scale, or a period that is no time, would give the engine
    // an unusable measurement and the charts a wrong unit.
    if (kind != skStored && kind != skUsbSensor && kind != skRadioSensor) return false;
    if (!std::isfinite(samplePeriod) || samplePeriod <= 0.0) return false;
    if (!std::isfinite(durationSec) || durationSec < 0.0) return false;
    auto link = link_;
    kind_ = kind;
    caption_ = caption;
    // A missing, negative or non-finite transient is stored as 0.
    transientSec_ = std::isfinite(transientSec) && transientSec > 0.0 ? transientSec : 0.0;
    duration_ = durationSec;
    samplePeriod_ = samplePeriod;
    startTime_ = startTime;
    inputMode_ = inputMode;
    currentExtrasystole_ = 0;
    // A new measurement is neither saved nor unchanged, even when it replays the same samples.
    savedToDb_ = false;
    unchanged_ = false;
    scale_ = scaleOfKind(kind);
    SelectedCycle = -1;
    status_.clear();
    averaged_ = TCycle{};
    tMode_ = tkNotFound;
    // The previous measurement's arrays go first; its rhythm results are no
    // longer this signal's either.
    link->data = TStreamData{};
    link->ritm = TRitmStruc{};
    // The engine gets the link's record and Link::onSample with the link pointer as its per-sample
    // callback.
    api_->ResetData(&link->data, transientSec_, duration_, samplePeriod_, scale_,
                    TNotifyMethod{&Link::onSample, link.get()});
    // The state is set before the title and notifications, so observers already see Receiving.
    state_ = TState::Receiving;
    setTitle();
    if (!link->signal) return false;
    notify([&](TSignalObserver& o) { o.signalBegan(*this); });
    if (!link->signal) return false;
    platform::sendMessage(mainWindow_, kMsgSignalBegan, 0, 0);
    return link->signal != nullptr;
}

std::int32_t TSignal::AppendSamples(const double* samples, std::int32_t count) {
    if (refused()) return 0;
    auto link = link_;
    SIGNAL_BUSY_SCOPE(link);
    return appendImpl(samples, count);
}

// Returns AddData's result with negatives raised to 0; it also returns 0 when not receiving or
// when the model was deleted during the notifications.
std::int32_t TSignal::appendImpl(const double* samples, std::int32_t count) {
    // After the end of intake the engine would take the samples but never analyse
    // them to the end: the results would no longer belong to the raw signal.
    if (state_ != TState::Receiving) return 0;
    auto link = link_;
    const std::int32_t left = api_->AddData(samples, count, &link->data);
    if (!link->signal) return 0;
    notify([&](TSignalObserver& o) { o.samplesAppended(*this); });
    if (!link->signal) return 0;
    broadcastProgress(false);
    if (!link->signal) return 0;
    return std::max(left, 0);
}

bool TSignal::FinishSignal() {
    if (refused()) return false;
    auto link = link_;
    SIGNAL_BUSY_SCOPE(link);
    return finishImpl();
}

// The rhythm record is emptied before EndDataIntake fills it. The status array, averaged cycle and
// T mode are then read from the finished engine. Without a reference cycle, the window hides the
// result pages and observers hear noReferenceCycle before signalFinished.
bool TSignal::finishImpl() {
    if (state_ != TState::Receiving) return false;
    auto link = link_;
    inputMode_ = imStored;
    link->ritm = TRitmStruc{};
    api_->EndDataIntake(&link->data, &link->ritm);
    if (!link->signal) return false;
    state_ = TState::Finished;
    fillStatusArray();
    averaged_ = TCycle{};
    api_->AvCycle(&averaged_);
    tMode_ = api_->BadMode();
    if (!api_->RefCycleIsFound()) {
        platform::sendMessage(mainWindow_, kMsgResultPages, 0, 0);
        if (!link->signal) return false;
        notify([&](TSignalObserver& o) { o.noReferenceCycle(*this); });
        if (!link->signal) return false;
    }
    notify([&](TSignalObserver& o) { o.signalFinished(*this); });
    if (!link->signal) return false;
    broadcastProgress(true);
    if (!link->signal) return false;
    // Posted rather than sent, so the window handles it after this call returns.
    platform::postMessage(mainWindow_, kMsgSignalFinished, 0, 0);
    return true;
}

// Refused while samples are still arriving and when nothing was received. The replay clears the
// unchanged and saved flags, so the measurement counts as unsaved again.
bool TSignal::Recalculate() {
    if (refused() || state_ == TState::Receiving) return false;
    const std::int32_t n = receivedCount();
    if (n <= 0) return false;
    // The reset below hands the engine new arrays; the raw samples are copied first.
    const std::vector<double> raw(data().Signal.data(), data().Signal.data() + n);
    const std::int32_t kind = kind_;
    const std::string caption = caption_;
    const double transient = transientSec_, duration = duration_, period = samplePeriod_;
    const TDateTime start = startTime_;
    auto link = link_;
    SIGNAL_BUSY_SCOPE(link);
    if (!beginImpl(kind, caption, transient, duration, period, start, imStored)) return false;
    appendImpl(raw.data(), n);
    if (!link->signal) return false;
    return finishImpl();
}

// ---- inside the engine's calls ----------------------------------------------------------

void TSignal::sampleStep() {
    // AnalysedCount is used as the index of the sample just processed; an index outside Processed
    // sends nothing.
    const TStreamData& d = link_->data;
    const int i = d.AnalysedCount;
    if (i < 0 || static_cast<std::size_t>(i) >= d.Processed.size()) return;
    const double v = d.Processed[static_cast<std::size_t>(i)];
    notify([&](TSignalObserver& o) { o.sampleProcessed(*this, i, v); });
}

// The CycleInfo is copied out of the wParam pointer before observers run. Every message, known or
// not, is then forwarded to the main window unless the model was deleted.
void TSignal::engineMessage(unsigned msg, platform::WParam w, platform::LParam l) {
    const auto link = link_;
    switch (msg) {
        case kMsgProcessed:
            notify([&](TSignalObserver& o) { o.engineProcessed(*this, static_cast<int>(l)); });
            break;
        case kMsgReferenceFound:
            notify([&](TSignalObserver& o) { o.engineReferenceFound(*this); });
            break;
        case kMsgCycleMeasured:
            if (w) {
                const CycleInfo info = *reinterpret_cast<const CycleInfo*>(w);
                notify([&](TSignalObserver& o) { o.engineCycleMeasured(*this, info); });
            }
            break;
        case kMsgSettingsChanged:
            notify([&](TSignalObserver& o) { o.engineSettingsChanged(*this); });
            break;
        default:
            break;
    }
    if (!link->signal) return;
    platform::sendMessage(mainWindow_, msg, w, l);
}

void TSignal::setTitle() {
    // Example: caption "abc" gives the application title, then " - {abc}". Observers get a copy,
    // since they may delete the model.
    title_ = std::string(english_ ? kAppTitleEng : kAppTitle) + " - {" + caption_ + "}";
    const std::string title = title_;
    notify([&](TSignalObserver& o) { o.titleChanged(title); });
}

// Example: cycle starts 0, 200 and 450 with 600 samples mark 0..199 with cycle 0's status and
// 200..449 with cycle 1's, and 450..599 stay 0. Clamping keeps each range inside the array and in
// order.
void TSignal::fillStatusArray() {
    const TStreamData& d = link_->data;
    const int n = std::max(0, d.SamplesCount);
    status_.assign(static_cast<std::size_t>(n), 0);
    // A cycle runs up to the start of the next one; the newest cycle has no known
    // end yet, so its samples stay outside.
    for (int c = 0; c + 1 < d.CyclesCount; ++c) {
        const int from = std::clamp(d.Cycles[c].Start, 0, n);
        const int to = std::clamp(d.Cycles[c + 1].Start, from, n);
        std::fill(status_.begin() + from, status_.begin() + to, d.Cycles[c].CycleStatus);
    }
}

// Nothing is broadcast until a reference cycle exists and more than one cycle is counted. The
// record lives on this stack frame, so the pointer sent is valid only during sendMessage.
void TSignal::broadcastProgress(bool final) {
    if (!api_->RefCycleIsFound() || data().CyclesCount <= 1) return;
    const auto link = link_;
    const TInfoStruc info = buildProgress(final);
    platform::sendMessage(mainWindow_, kMsgProgress, reinterpret_cast<platform::WParam>(&info), 0);
    if (!link->signal) return;
    notify([&](TSignalObserver& o) { o.progress(*this, info); });
}

// ---- results ------------------------------------------------------------------------

bool TSignal::referenceFound() const { return api_->RefCycleIsFound(); }
std::int32_t TSignal::goodCycles() const { return api_->GoodCyclesNum(); }
std::int32_t TSignal::discardedCycles() const { return api_->DiscardedCyclesNum(); }

// Example: the first R at sample 100, the last at 1100, three R positions and a 0.002 s period
// give 1000 x 0.002 x 1000 / 2 = 1000 ms. Fewer than two R positions give 0.
double TSignal::meanRRIntervalMs() const {
    const TStreamData& d = data();
    if (d.RRCount < 2) return 0.0;
    return 1000.0 * samplePeriod_ * (d.RRs[d.RRCount - 1].RPos - d.RRs[0].RPos) / (d.RRCount - 1);
}

// All zero without a reference cycle. The heart rate is the mean the variability call writes
// through its out parameter.
TParametersSet TSignal::FillParametersSet() const {
    TParametersSet p;
    if (!api_->RefCycleIsFound()) return p;
    const TStreamData& d = data();
    double mean = 0.0, current = 0.0;
    p.HeartRateVariability =
        static_cast<double>(api_->HeartRateVariability(&d.Cycles, d.CyclesCount, &mean, samplePeriod_, &current));
    p.HeartRate = mean;
    long double pm = 0, ps = 0, nm = 0, ns = 0;
    double cur = 0;
    api_->SymmStatistics(&pm, &ps, &cur, &nm, &ns);
    p.SymmPositiveMean = static_cast<double>(pm);
    p.SymmPositiveStdDev = static_cast<double>(ps);
    p.SymmNegativeMean = static_cast<double>(nm);
    p.SymmNegativeStdDev = static_cast<double>(ns);
    return p;
}

TAddParameters TSignal::additionalParameters() const {
    TAddParameters a;
    api_->GetAddParameters(&a, meanRRIntervalMs());
    return a;
}

TInfoStruc TSignal::buildProgress(bool final) const {
    TInfoStruc info;
    info.Final = final ? 1 : 0;
    info.CyclesDiscarded = api_->DiscardedCyclesNum();
    // The total counts good and discarded cycles together.
    info.CyclesTotal = api_->GoodCyclesNum() + info.CyclesDiscarded;
    const TStreamData& d = data();
    double mean = 0.0, current = 0.0;
    info.HeartRateVariability =
        static_cast<double>(api_->HeartRateVariability(&d.Cycles, d.CyclesCount, &mean, samplePeriod_, &current));
    info.HeartRate = mean;
    info.CurrentHeartRate = current;
    double cur = 0.0;
    api_->SymmStatistics(&info.SymmPositiveMean, &info.SymmPositiveStdDev, &cur, &info.SymmNegativeMean,
                         &info.SymmNegativeStdDev);
    info.SymmCurrent = cur;
    info.AddParameters = additionalParameters();
    return info;
}

// Each field stays null unless the engine supplies it. Example: 75 beats per minute give an R-R of
// 60 / 75 x 1000 = 800 ms. The T symmetry is the positive mean only in the positive T mode and
// otherwise the int 0. Balance and rhythm come from diagnoses 2 and 1 when that many exist.
// Pathological Q is 0 when the engine has no infarct call.
THeartVisParams TSignal::BuildHeartVisParams() const {
    const TParametersSet p = FillParametersSet();
    const TAddParameters a = additionalParameters();
    THeartVisParams v;  // all null
    v[hvPQ] = roundedMs(a.Values[apPQInterval]);
    // Without a heart rate there is no R-R interval (60 / 0 is no number of ms).
    if (p.HeartRate > 0.0 && std::isfinite(p.HeartRate))
        v[hvRR] = QVariant(static_cast<int>(std::nearbyint(60.0 / p.HeartRate * 1000.0)));
    v[hvQT] = roundedMs(a.Values[apQTInterval]);
    v[hvQRS] = roundedMs(a.Values[apQRS]);
    if (a.Values[apSTOffset]) v[hvST] = QVariant(*a.Values[apSTOffset]);
    v[hvTSymmetry] = api_->BadMode() == tkPositive ? QVariant(p.SymmPositiveMean) : QVariant(0);
    v[hvHeartRate] = QVariant(p.HeartRate);
    const TDynArr<TDiagnStruc>& dg = ritm().Diagnoses;
    if (dg.size() >= 3) v[hvBalance] = QVariant(static_cast<int>(dg[2].Level));
    v[hvPathologicalQ] = QVariant(static_cast<int>(api_->GetInfarctStatus ? api_->GetInfarctStatus() : 0));
    if (dg.size() >= 2) v[hvRhythm] = QVariant(static_cast<int>(dg[1].Level));
    return v;
}

// Skips the transient and takes up to stripSec of processed samples. Example: a 1 s transient at
// 0.002 s and a 10 s strip give first 500 and last min(count, 5500). A count below first gives no
// samples. The registration date is set only for a start time above 0.
TPrintData TSignal::buildPrintData(double stripSec) const {
    TPrintData p;
    p.SamplePeriod = samplePeriod_;
    p.PatientName = identity_.PatientName;
    p.Sex = identity_.Sex;
    p.BirthDate = identity_.BirthDate;
    if (startTime_ > 0.0) p.RegistrationDate = startTime_;
    const TStreamData& d = data();
    const long long count = std::clamp<long long>(d.AnalysedCount, 0, static_cast<long long>(d.Processed.size()));
    const long long first = std::llround(std::nearbyint(transientSec_ / samplePeriod_));
    const long long want = std::isfinite(stripSec) && stripSec > 0 ? std::llround(std::nearbyint(stripSec / samplePeriod_)) : 0;
    const long long last = std::min(count, first + want);
    for (long long i = first; i < last; ++i) p.SamplesMv.push_back(d.Processed[static_cast<std::size_t>(i)]);
    return p;
}

// The engine's length is clamped to the list it returned, so callers never index past it.
TDynTST TSignal::actualSTList(std::int32_t& count) const {
    TDynTST list;
    count = api_->ActualSTArrLen();
    api_->ActualSTArr(&list);
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(list.size()));
    return list;
}

void TSignal::SelectCycle(std::int32_t number, bool on) {
    // The 1-based number becomes an index; an out-of-range number or on == false gives -1.
    SelectedCycle = on && number >= 1 && number <= data().CyclesCount ? number - 1 : -1;
}

// Cycle N runs from its start to the next cycle's start, in seconds; the newest cycle has no end
// yet, so numbers from CyclesCount on give nullopt.
std::optional<std::pair<double, double>> TSignal::cycleTimeRange(std::int32_t number) const {
    const TStreamData& d = data();
    if (number < 1 || number >= d.CyclesCount) return std::nullopt;
    return std::pair{d.Cycles[number - 1].Start * samplePeriod_, d.Cycles[number].Start * samplePeriod_};
}

// ---- identity and saving --------------------------------------------------------------

void TSignal::ClearIdentity() {
    identity_ = TSignalIdentity{};
    ClockAxis = false;
}

// Example: a 1 s transient at 0.002 s needs more than 500 received samples, besides a start time
// and no database save yet.
bool TSignal::HasSavableData() const {
    return startTime_ > 0.0 && receivedCount() > transientSec_ / samplePeriod_ && !savedToDb_;
}

bool TSignal::IsUnsaved() const { return PromptOnUnsaved && HasSavableData() && !unchanged_; }

// True means the caller may go on. Cancel stops, and No goes on without saving. Yes needs both
// database hooks and a live connection; otherwise an error is shown and the caller stops.
bool TSignal::AskSaveIfUnsaved(const TSaveHooks& hooks) {
    if (!IsUnsaved()) return true;
    // These two texts have no English form of their own.
    const auto answer = platform::messageBox("Измерение не сохранено в БД, сохранить?",
                                             english_ ? "Confirmation" : "Подтверждение",
                                             platform::MessageKind::Question, platform::MessageButtons::YesNoCancel);
    if (answer == platform::MessageResult::Cancel) return false;
    if (answer == platform::MessageResult::No) return true;
    if (!hooks.databaseConnected || !hooks.databaseConnected() || !hooks.saveToDatabase) {
        platform::messageBox("БД не подключена!", english_ ? "Error" : "Ошибка", platform::MessageKind::Error);
        return false;
    }
    hooks.saveToDatabase(-1);
    return true;
}

// ---- amplitude --------------------------------------------------------------------

void TSignal::setMvRange(double mv) {
    // The half range is kept between 0.1 and 50 mV. ZoomAmplitude steps it by 0.1, and
    // SetAmplitudeRange takes a full span, so 4 gives ±2 mV.
    if (!std::isfinite(mv)) return;
    mvRange_ = std::clamp(mv, 0.1, 50.0);
    notify([&](TSignalObserver& o) { o.amplitudeChanged(*this); });
}

void TSignal::ZoomAmplitude(int direction) { setMvRange(mvRange_ + 0.1 * (direction > 0 ? 1 : -1)); }

void TSignal::SetAmplitudeRange(double value) { setMvRange(value / 2.0); }

// Stored signals get automatic ranges unless FixedMvForStored is set. Each range runs from the
// scaled minimum to the maximum plus 10% padding each side, and a flat signal is widened by 1 mV
// first: constant 0.5 gives -0.7..1.7. Processed shares the filtered range. Other signals use
// ±mvRange, with raw at ±5 mV on a clock axis showing 10 s or more.
TAmplitudeRanges TSignal::amplitudeRanges(double visibleSpanSec) const {
    TAmplitudeRanges r;
    const TStreamData& d = data();
    const int n = std::max(0, d.SamplesCount);
    if (kind_ == skStored && !FixedMvForStored && n > 0) {
        // The first 1.5 s hold the filters' transient; a shorter signal uses all of it.
        int from = static_cast<int>(std::nearbyint(1.5 / samplePeriod_));
        if (from >= n) from = 0;
        auto rangeOf = [&](const TDynArrDbl& a) {
            const auto [lo, hi] = std::minmax_element(a.data() + from, a.data() + n);
            double mn = *lo * scale_, mx = *hi * scale_;
            if (mn == mx) {
                mn -= 1.0;
                mx += 1.0;
            }
            const double pad = (mx - mn) * 0.1;
            return TAmplitudeRange{mn - pad, mx + pad};
        };
        r.Automatic = true;
        r.Raw = rangeOf(d.Signal);
        r.Filtered = r.Processed = rangeOf(d.Filtered);
        return r;
    }
    r.Raw = r.Filtered = r.Processed = TAmplitudeRange{-mvRange_, mvRange_};
    if (FixedMvForStored && ClockAxis && visibleSpanSec >= 10.0) r.Raw = TAmplitudeRange{-5.0, 5.0};
    return r;
}

// ---- extrasystoles ------------------------------------------------------------------

int TSignal::ShowPrevExtrasystole() {
    if (discardedCycles() == 1) return showExtrasystole(0);
    if (currentExtrasystole_ < 1) return 0;
    --currentExtrasystole_;
    return showExtrasystole(currentExtrasystole_);
}

int TSignal::ShowNextExtrasystole() {
    const int discarded = discardedCycles();
    if (discarded == 1) return showExtrasystole(0);
    if (currentExtrasystole_ >= discarded - 1) return 0;
    ++currentExtrasystole_;
    return showExtrasystole(currentExtrasystole_);
}

// Finds the candidate-th cycle that is neither reference nor accepted and returns its 1-based
// number. The window highlights it, the pause hook runs, then the highlight is switched off. If no
// such cycle exists, an error box is shown and -1 is returned.
int TSignal::showExtrasystole(int candidate) {
    const TStreamData& d = data();
    int found = -1;
    for (int c = 0, k = 0; c < d.CyclesCount; ++c) {
        const auto s = d.Cycles[c].CycleStatus;
        if (s == csReference || s == csAccepted) continue;
        if (k++ == candidate) {
            found = c;
            break;
        }
    }
    if (found < 0) {
        platform::messageBox("N = -1", english_ ? "Error" : "Ошибка", platform::MessageKind::Error);
        return -1;
    }
    const auto link = link_;
    const int number = found + 1;
    platform::sendMessage(mainWindow_, kMsgHighlightCycle, static_cast<platform::WParam>(number), 1);
    if (!link->signal) return number;
    if (highlightPause) highlightPause();
    if (!link->signal) return number;
    platform::sendMessage(mainWindow_, kMsgHighlightCycle, static_cast<platform::WParam>(number), 0);
    return number;
}

}  // namespace tessaryn
