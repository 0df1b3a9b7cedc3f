// The engine library: one set of engine objects per loaded library, its settings
// file beside the library, and the exported functions on top of them. Internal
// errors surface here as error boxes; the failing call returns, keeping its state.
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "engine/core/FftReal.h"
#include "engine/core/Morphology.h"
#include "engine/core/Numeric.h"
#include "engine/core/TAlgDoer.h"
#include "engine/dialogs/EngineWindows.h"
#include "engine/exports/Strovel.h"
#include "engine/settings/StrovelSettings.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"

// Exported symbols get C linkage and default visibility, so the application can look each one up
// by its plain name whatever visibility the rest of the library is built with.
#define STROVEL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace strovel;

namespace {

// Holds the loaded settings file, the engine built from it and the application's windows, language
// and callback that StartInit sets; one instance lives from load to unload of the library.
struct StrovelLibrary {
    // Members are initialised in declaration order: ini is declared before engine, so the file is
    // already parsed when readEngineSettings reads it; swapping the two declarations would read an
    // unconstructed IniFile.
    StrovelLibrary() : ini(settingsPath()), engine(readEngineSettings(ini)) {
        // The window is checked on every message rather than when the hook is installed, so
        // notifications sent before StartInit (notifyWnd still 0) are dropped instead of sent to a
        // null window.
        engine.doer.setNotifier([this](unsigned msg, std::uintptr_t w, std::intptr_t l) {
            if (notifyWnd) platform::sendMessage(notifyWnd, msg, w, static_cast<platform::LParam>(l));
        });
        engine.marker.setNotifier([this](unsigned msg, std::uintptr_t w, std::intptr_t l) {
            if (notifyWnd) platform::sendMessage(notifyWnd, msg, w, static_cast<platform::LParam>(l));
        });
        // The caption is chosen when the box is shown, so it follows the language passed to the
        // latest StartInit.
        engine.marker.setBoxSink([this](const std::string& text) {
            platform::messageBox(text, english ? "Error" : "Ошибка", platform::MessageKind::Error);
        });
        // The negative-T switch is not among the keys readEngineSettings reads; it starts on here
        // and StartInit reports it to the application's callback.
        engine.doer.setAnalyseNegT(true);
        // Showing the rhythm debug window creates the engine windows on first use, and its debug
        // files go to the settings folder given by engineDir.
        engine.ritm.setDebugHook([this](const TRitmManager& ritm, const TRitmStruc& result) {
            engineWindows().showRhythmDebug({result, ritm.debugData()}, engineDir(), english);
        });
    }

    // Runs from unloadLibrary, so settings changed by the dialog or by SetCorrection reach the
    // file only at unload.
    ~StrovelLibrary() {
        // The windows go first: the cardiocycle window writes its switch into the file.
        windows.reset();
        // Written inside a guard: a failure leaves the previous file as it was.
        try {
            // collectSettings is taken after the windows are gone, so whatever the cardiocycle
            // window wrote into ini while closing is kept alongside the engine's values.
            writeEngineSettings(ini, engine.collectSettings());
            ini.save();
        } catch (...) {
        }
        // Cached FFT data is released only after the settings are written, as the last step of
        // unloading.
        fftReleaseCaches();
    }

    static std::string settingsPath() {
        // A set but empty variable falls back to the default location, just like an unset one.
        if (const char* p = std::getenv(api::kSettingsPathVariable); p && *p) return p;
        // The address of this function lies inside the loaded library, so libraryDirOf yields the
        // folder of the .so rather than the application's working folder.
        return platform::libraryDirOf(reinterpret_cast<const void*>(&settingsPath)) + "/Strovel.ini";
    }

    // The folder of the settings file: beside the library, or wherever the
    // settings were redirected to, so a tool's or a test's debug files go there too.
    std::string engineDir() const {
        // Examples: "/opt/app/Strovel.ini" gives "/opt/app", "/Strovel.ini" gives "/", and a bare
        // "Strovel.ini" gives ".".
        const std::string& p = ini.path();
        const auto slash = p.find_last_of('/');
        if (slash == std::string::npos) return ".";
        return slash == 0 ? "/" : p.substr(0, slash);
    }

    platform::IniFile ini;
    TEngine engine;
    // These four fields keep their defaults until StartInit overwrites them.
    platform::WindowHandle ownerWnd = 0;
    platform::WindowHandle notifyWnd = 0;
    bool english = false;
    api::NegTCallback negTCallback = nullptr;
    // Reset first in the destructor so that its writes into ini come before the settings are
    // saved.
    std::unique_ptr<dialogs::TEngineWindows> windows;  // created on first use

    dialogs::TEngineWindows& engineWindows() {
        if (!windows) windows = std::make_unique<dialogs::TEngineWindows>(ini);
        return *windows;
    }
};

// Set by loadLibrary before any export can run and cleared again at unload.
StrovelLibrary* g_library = nullptr;

// The runtime calls this when the library is loaded, before the application can bind any export.
__attribute__((constructor)) void loadLibrary() { g_library = new StrovelLibrary(); }
__attribute__((destructor)) void unloadLibrary() {
    // Deleting runs ~StrovelLibrary, which saves the settings file.
    delete g_library;
    g_library = nullptr;
}

// Every export relies on loadLibrary having run; the pointer is not checked here.
StrovelLibrary& lib() { return *g_library; }

// Checks the pointer itself, so a caption is available even with no library object, defaulting to
// Russian.
const char* errorCaption() { return g_library && g_library->english ? "Error" : "Ошибка"; }

// Runs the body of an export; internal errors end it with an error box.
template <class F>
void guarded(F&& body) {
    // EEngineError, std::bad_alloc and any other std::exception each end in an error box; anything
    // not derived from std::exception passes through to the caller. bad_alloc is caught before
    // std::exception because it derives from it.
    try {
        body();
    } catch (const EEngineError& e) {
        platform::messageBox(e.what(), errorCaption(), platform::MessageKind::Error);
    } catch (const std::bad_alloc&) {
        platform::messageBox(lib().english ? "Not enough memory" : "Недостаточно памяти", errorCaption(),
                             platform::MessageKind::Error);
    } catch (const std::exception& e) {
        platform::messageBox(e.what(), errorCaption(), platform::MessageKind::Error);
    }
}

}  // namespace

// Not wrapped in guarded; the callback is invoked at once with the current negative-T switch, so
// the application learns its state without waiting for a settings change.
STROVEL_EXPORT void StartInit(platform::WindowHandle appWindow, platform::WindowHandle notifyWnd, bool english,
                              api::NegTCallback callback) {
    auto& l = lib();
    l.ownerWnd = appWindow;
    l.notifyWnd = notifyWnd;
    l.english = english;
    l.engine.ritm.setEnglish(english);
    l.negTCallback = callback;
    if (callback) callback(l.engine.doer.analyseNegT());
}

STROVEL_EXPORT void AlgDoer_ResetData(TStreamData* data, double startDelay, double duration, double samplePeriod,
                                      double scale, TNotifyMethod onSample) {
    // A null record is ignored, leaving the engine untouched.
    if (!data) return;
    guarded([&] { lib().engine.doer.reset(*data, startDelay, duration, samplePeriod, scale, onSample); });
}

// refresh runs even when addData threw, so the application's record receives the counts of
// whatever was stored before the error.
STROVEL_EXPORT std::int32_t AlgDoer_AddData(const double* samples, std::int32_t count, TStreamData* data) {
    if (!data) return 0;
    auto& doer = lib().engine.doer;
    guarded([&] { doer.addData(samples, count, *data); });
    doer.refresh(*data);
    // Returns the free room left in the engine's signal array, for example 30000 slots holding
    // 12000 samples give 18000.
    return static_cast<std::int32_t>(doer.data().Signal.size()) - doer.data().SamplesCount;
}

STROVEL_EXPORT void AlgDoer_EndDataIntake(TStreamData* data, TRitmStruc* ritm) {
    if (!data) return;
    TRitmStruc scratch;
    // Without a rhythm record from the caller the engine writes into a local one that is discarded
    // on return.
    guarded([&] { lib().engine.doer.endDataIntake(*data, ritm ? *ritm : scratch); });
    lib().engine.doer.refresh(*data);
}

STROVEL_EXPORT bool AlgDoer_RefCycleIsFound() { return lib().engine.marker.referenceFound(); }

STROVEL_EXPORT void AlgDoer_AvCycle(TCycle* cycle) {
    // A null pointer is ignored; otherwise the averaged cycle is copied, and its Samples array
    // shares storage with the engine's.
    if (cycle) *cycle = lib().engine.marker.averagedCycle();
}

STROVEL_EXPORT std::int32_t AlgDoer_GetGoodCyclesNum() { return lib().engine.marker.acceptedCount(); }

STROVEL_EXPORT std::int32_t AlgDoer_GetDiscardedCyclesNum() { return lib().engine.marker.discardedCount(); }

STROVEL_EXPORT void AlgDoer_ShowDebugWindow(double axisMin, double axisMax) {
    auto& l = lib();
    const auto& e = l.engine;
    // Guarded because creating the engine windows on first use can throw.
    guarded([&] {
        l.engineWindows().showCycleDebug(
            {e.doer.data(), e.doer.processedUpTo(), e.marker.referenceSamples(), axisMin, axisMax}, l.english);
    });
}

STROVEL_EXPORT void ParamsManager_GetSymmMeanAndStdDevAndCurValue(long double* positiveMean,
                                                                   long double* positiveStdDev, double* current,
                                                                   long double* negativeMean,
                                                                   long double* negativeStdDev) {
    // Each output pointer is optional; a null one is skipped.
    const TSymmStatistics s = lib().engine.params.symmetryStatistics();
    if (positiveMean) *positiveMean = s.positiveMean;
    if (positiveStdDev) *positiveStdDev = s.positiveStdDev;
    if (current) *current = s.current;
    if (negativeMean) *negativeMean = s.negativeMean;
    if (negativeStdDev) *negativeStdDev = s.negativeStdDev;
}

STROVEL_EXPORT long double ParamsManager_GetCHSSVariab(const TDynArrCycle* cycles, std::int32_t count,
                                                       double* meanRate, double samplePeriod,
                                                       double* currentRate) {
    double mean = 0.0, cur = 0.0;
    long double v = 0.0L;
    // Uses no engine state; with null cycles the rate outputs and the result stay 0.
    if (cycles) v = heartRateVariability(*cycles, count, samplePeriod, mean, cur);
    if (meanRate) *meanRate = mean;
    if (currentRate) *currentRate = cur;
    return v;
}

STROVEL_EXPORT void ParamsManager_STArr(std::int32_t* count, TDynTST* list) {
    const auto& p = lib().engine.params;
    // Count and list are each filled only when their pointer is given.
    if (count) *count = p.positiveCount();
    if (list) *list = p.positiveList();
}

STROVEL_EXPORT std::int32_t ParamsManager_GetActualSTArrLen() {
    const auto& e = lib().engine;
    // With negative-T analysis off, the positive list is used whatever the T mode; GetActualSTArr
    // selects its list by the same rules, so the length and the list agree.
    if (!e.doer.analyseNegT()) return e.params.positiveCount();
    switch (e.params.tMode()) {
        case tkNegative: return e.params.negativeCount();
        case tkPositive:
        case tkNotFound: return e.params.positiveCount();
        // Any mode other than the three known kinds yields 0, and GetActualSTArr then leaves the
        // caller's list unchanged.
        default: return 0;
    }
}

STROVEL_EXPORT void ParamsManager_GetActualSTArr(TDynTST* list) {
    if (!list) return;
    const auto& e = lib().engine;
    if (!e.doer.analyseNegT()) {
        *list = e.params.positiveList();
        return;
    }
    switch (e.params.tMode()) {
        case tkNegative: *list = e.params.negativeList(); break;
        case tkPositive:
        case tkNotFound: *list = e.params.positiveList(); break;
        default: break;
    }
}

// The raw TTKind value: 0 positive, 1 negative, 2 not found.
STROVEL_EXPORT std::uint8_t ParamsManager_BadMode() { return lib().engine.params.tMode(); }

STROVEL_EXPORT long double GetKorrelationThr() {
    // The threshold as a fraction: the stored default 70 reads as 0.70.
    return static_cast<long double>(lib().engine.marker.settings().korrThr);
}

STROVEL_EXPORT void ShowSettingsDialog() {
    auto& l = lib();
    guarded([&] {
        // The dialog edits copies; when showSettings returns false the engine, the callback and
        // the window are left untouched.
        TEngineSettings settings = l.engine.collectSettings();
        bool analyseNegT = l.engine.doer.analyseNegT();
        if (!l.engineWindows().showSettings(settings, analyseNegT, l.english)) return;
        l.engine.applySettings(settings);
        // Order on accept: engine settings, the negative-T switch, the application's callback,
        // then kMsgSettingsChanged with both parameters 0.
        l.engine.doer.setAnalyseNegT(analyseNegT);
        if (l.negTCallback) l.negTCallback(analyseNegT);
        if (l.notifyWnd) platform::sendMessage(l.notifyWnd, kMsgSettingsChanged, 0, 0);
    });
}

STROVEL_EXPORT bool GetCorrection() { return lib().engine.ritm.settings().correction; }

STROVEL_EXPORT void SetCorrection(bool on) {
    auto& l = lib();
    // Read, modify, write back a copy of the rhythm settings; the message is sent even when the
    // value did not change.
    auto s = l.engine.ritm.settings();
    s.correction = on;
    l.engine.ritm.setSettings(s);
    if (l.notifyWnd) platform::sendMessage(l.notifyWnd, kMsgSettingsChanged, 0, 0);
}

STROVEL_EXPORT void GetAddParameters(TAddParameters* out, double meanRRms) {
    if (!out) return;
    auto& e = lib().engine;
    *out = TAddParameters{};
    if (!e.doer.additionalParametersAvailable()) return;
    const TMorphology m =
        computeMorphology(e.marker.averagedCycle(), e.doer.samplePeriod(), meanRRms, e.doer.analyseNegT());
    *out = m.values;
    // Side effect: GetInfarctStatus reports the status found by the latest GetAddParameters call
    // that got past the availability check.
    e.doer.setInfarctStatus(m.infarctSign);
}

STROVEL_EXPORT std::int32_t GetInfarctStatus() { return lib().engine.doer.infarctStatus(); }
