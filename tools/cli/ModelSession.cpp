/*
 * Runs one recording through the engine the way the application's signal model does and copies
 * every figure the tool reports into an AnalysisRun. loadEngine points the module at another
 * settings file through an environment variable and then loads it. analyseThroughModel starts the
 * engine on a TSignal and feeds all samples in one call. It then reads results both from the
 * signal and directly from the engine API.
 */
#include "tools/cli/ModelSession.h"

#include "analysis/core/signal/SignalFiles.h"
#include "analysis/core/signal/TSignal.h"
#include "engine/exports/Strovel.h"
#include "platform/Module.h"

#include <cstdlib>
#include <iostream>

namespace cli {

namespace {

// Counts the signal's notifications by message id into the map it is given, so a run reports how
// often each one was raised.
struct NotificationCounter : tessaryn::TSignalObserver {
    std::map<unsigned, int>& counts;
    explicit NotificationCounter(std::map<unsigned, int>& c) : counts(c) {}
    void engineProcessed(const tessaryn::TSignal&, int) override { ++counts[strovel::kMsgProcessed]; }
    void engineReferenceFound(const tessaryn::TSignal&) override { ++counts[strovel::kMsgReferenceFound]; }
    void engineCycleMeasured(const tessaryn::TSignal&, const strovel::CycleInfo&) override {
        ++counts[strovel::kMsgCycleMeasured];
    }
};

}  // namespace

std::shared_ptr<const tessaryn::TEngineApi> loadEngine(const std::string& iniPath) {
    // The variable is set before the module is loaded, so it is already in place when the module
    // starts. An empty path leaves the environment unchanged.
    if (!iniPath.empty()) setenv(strovel::api::kSettingsPathVariable, iniPath.c_str(), 1);
    std::string error;
    auto api = tessaryn::TEngineApi::load(platform::modulePath("Strovel"), error);
    if (!api) std::cerr << "tessaryn-cli: " << error << '\n';
    return api;
}

AnalysisRun analyseThroughModel(const std::shared_ptr<const tessaryn::TEngineApi>& api,
                                const std::vector<double>& samples, double dt, bool english) {
    AnalysisRun run;
    tessaryn::TSignal signal(api, 0, english);
    NotificationCounter counter(run.notifications);
    // The counter is attached before the engine starts and detached after the load, so it sees
    // every notification the single append causes.
    signal.addObserver(&counter);
    signal.startEngine(0);
    tessaryn::loadStoredSignal(signal, samples, 0.0, "tessaryn-cli", dt);
    signal.removeObserver(&counter);

    run.data = signal.data();
    run.ritm = signal.ritm();
    run.averaged = signal.averagedCycle();
    run.referenceFound = signal.referenceFound();
    run.goodCycles = signal.goodCycles();
    run.discardedCycles = signal.discardedCycles();
    // Gives the room left in the engine's buffer: a 1000-entry buffer holding 750 samples leaves
    // 250.
    run.capacityLeft = static_cast<int>(run.data.Signal.size()) - run.data.SamplesCount;
    run.meanRRms = signal.meanRRIntervalMs();
    run.addParameters = signal.additionalParameters();
    // Entry points tested for null may be absent from the module. A missing infarct status reads
    // as 0, and missing ST arrays leave those fields at their defaults.
    run.infarctStatus = api->GetInfarctStatus ? api->GetInfarctStatus() : 0;
    run.tMode = signal.tWaveMode();
    if (api->STArr) api->STArr(&run.stPositiveCount, &run.stPositive);
    run.stActualCount = api->ActualSTArrLen();
    api->ActualSTArr(&run.stActual);
    api->SymmStatistics(&run.symmPositiveMean, &run.symmPositiveStdDev, &run.symmCurrent, &run.symmNegativeMean,
                        &run.symmNegativeStdDev);
    const auto& d = run.data;
    run.hrvPercent = api->HeartRateVariability(&d.Cycles, d.CyclesCount, &run.hrvMeanRate, dt, &run.hrvCurrentRate);
    // StartInit comes last, after every figure above has been copied into run.
    api->StartInit(0, 0, english, nullptr);
    return run;
}

}  // namespace cli
