/*
 * Runs one complete analysis through the engine's bound functions in the order they need:
 * StartInit with a message window, ResetData, AddData in portions, then EndDataIntake. After that
 * it runs the queries for cycles, extra parameters, ST lists, symmetry and variability, and
 * gathers every result into one AnalysisRun.
 */
#include "tools/cli/EngineSession.h"

#include <algorithm>

#include "platform/WindowHandle.h"

namespace cli {

AnalysisRun analyse(const tessaryn::TEngineApi& api, const std::vector<double>& samples, double dt, bool english, int portion) {
    AnalysisRun run;
    // Each message the engine sends is only counted per message number. The lambda holds run by
    // reference, and both window and run end with this function.
    platform::CallbackWindow window([&run](unsigned msg, platform::WParam, platform::LParam) {
        ++run.notifications[msg];
        return platform::LResult{0};
    });
    api.StartInit(window.handle(), window.handle(), english, nullptr);
    const double duration = static_cast<double>(samples.size()) * dt;
    api.ResetData(&run.data, 0.0, duration, dt, 1.0, strovel::TNotifyMethod{});
    const int total = static_cast<int>(samples.size());
    // Samples go in portions of `portion`, with the last portion shorter: 12 samples at 5 go as 5,
    // 5, 2. capacityLeft keeps only the value from the final call.
    for (int at = 0; at < total; at += portion) {
        const int n = std::min(portion, total - at);
        run.capacityLeft = api.AddData(samples.data() + at, n, &run.data);
    }
    api.EndDataIntake(&run.data, &run.ritm);
    run.referenceFound = api.RefCycleIsFound();
    api.AvCycle(&run.averaged);
    run.goodCycles = api.GoodCyclesNum();
    run.discardedCycles = api.DiscardedCyclesNum();

    const auto& d = run.data;
    // Mean R-R is the span from the first to the last R position divided over RRCount-1 intervals.
    // Three peaks with R at samples 0 and 800 at dt 0.002 give 1000*0.002*800/2 = 800 ms. It stays
    // 0 with fewer than two peaks.
    if (d.RRCount >= 2)
        run.meanRRms = 1000.0 * dt * (d.RRs[d.RRCount - 1].RPos - d.RRs[0].RPos) / (d.RRCount - 1);
    api.GetAddParameters(&run.addParameters, run.meanRRms);
    // Both functions may be unbound; then the status stays 0 and the positive ST list stays empty.
    run.infarctStatus = api.GetInfarctStatus ? api.GetInfarctStatus() : 0;
    run.tMode = api.BadMode();
    if (api.STArr) api.STArr(&run.stPositiveCount, &run.stPositive);
    run.stActualCount = api.ActualSTArrLen();
    api.ActualSTArr(&run.stActual);
    api.SymmStatistics(&run.symmPositiveMean, &run.symmPositiveStdDev, &run.symmCurrent, &run.symmNegativeMean,
                       &run.symmNegativeStdDev);
    run.hrvPercent =
        api.HeartRateVariability(&d.Cycles, d.CyclesCount, &run.hrvMeanRate, dt, &run.hrvCurrentRate);
    // The engine must not keep calling a window that is about to go away.
    api.StartInit(0, 0, english, nullptr);
    return run;
}

}  // namespace cli
