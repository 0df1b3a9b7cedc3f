#include "tools/cli/EngineSession.h"

#include <algorithm>

#include "platform/WindowHandle.h"

namespace cli {

bool EngineApi::load(const std::string& path, std::string& error) {
    module = platform::Module::load(path, &error);
    if (!module) return false;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
        fn = module->resolve<std::remove_reference_t<decltype(fn)>>(name);
        if (!fn) {
            error = std::string("function ") + name + " not found in " + path;
            ok = false;
        }
    };
    bind(StartInit, "StartInit");
    bind(ResetData, "AlgDoer_ResetData");
    bind(AddData, "AlgDoer_AddData");
    bind(EndDataIntake, "AlgDoer_EndDataIntake");
    bind(RefCycleIsFound, "AlgDoer_RefCycleIsFound");
    bind(AvCycle, "AlgDoer_AvCycle");
    bind(GoodCyclesNum, "AlgDoer_GetGoodCyclesNum");
    bind(DiscardedCyclesNum, "AlgDoer_GetDiscardedCyclesNum");
    bind(GetAddParameters, "GetAddParameters");
    bind(GetInfarctStatus, "GetInfarctStatus");
    bind(BadMode, "ParamsManager_BadMode");
    bind(STArr, "ParamsManager_STArr");
    bind(ActualSTArrLen, "ParamsManager_GetActualSTArrLen");
    bind(ActualSTArr, "ParamsManager_GetActualSTArr");
    bind(SymmStatistics, "ParamsManager_GetSymmMeanAndStdDevAndCurValue");
    bind(HeartRateVariability, "ParamsManager_GetCHSSVariab");
    return ok;
}

AnalysisRun analyse(const EngineApi& api, const std::vector<double>& samples, double dt, bool english, int portion) {
    AnalysisRun run;
    platform::CallbackWindow window([&run](unsigned msg, platform::WParam, platform::LParam) {
        ++run.notifications[msg];
        return platform::LResult{0};
    });
    api.StartInit(window.handle(), window.handle(), english, nullptr);
    const double duration = static_cast<double>(samples.size()) * dt;
    api.ResetData(&run.data, 0.0, duration, dt, 1.0, strovel::TNotifyMethod{});
    const int total = static_cast<int>(samples.size());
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
    if (d.RRCount >= 2)
        run.meanRRms = 1000.0 * dt * (d.RRs[d.RRCount - 1].RPos - d.RRs[0].RPos) / (d.RRCount - 1);
    api.GetAddParameters(&run.addParameters, run.meanRRms);
    run.infarctStatus = api.GetInfarctStatus();
    run.tMode = api.BadMode();
    api.STArr(&run.stPositiveCount, &run.stPositive);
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
