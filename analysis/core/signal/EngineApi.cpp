/*
 * Loads the engine module and fills the function table by name. Every lookup is tried, so a
 * refused module's error lists all missing required names at once; optional functions may stay
 * null.
 */
#include "analysis/core/signal/EngineApi.h"

#include <type_traits>

namespace tessaryn {

bool TEngineApi::complete() const {
    // True only with the module held and all fifteen required pointers bound; the optional ones
    // are not checked.
    return module && StartInit && ResetData && AddData && EndDataIntake && RefCycleIsFound && AvCycle &&
           GoodCyclesNum && DiscardedCyclesNum && ShowDebugWindow && SymmStatistics && HeartRateVariability &&
           BadMode && ActualSTArrLen && ActualSTArr && GetAddParameters;
}

std::unique_ptr<TEngineApi> TEngineApi::load(const std::string& path, std::string& error) {
    auto api = std::make_unique<TEngineApi>();
    std::unique_ptr<platform::Module> m = platform::Module::load(path, &error);
    // On a load failure, `error` has been handed to the module loader and null is returned.
    if (!m) return nullptr;
    api->module = std::move(m);
    std::string missing;
    // Resolves the symbol as the field's own pointer type. Missing required names are joined with
    // ", ", for example "AlgDoer_AddData, GetAddParameters".
    auto bind = [&](auto& fn, const char* name, bool required) {
        fn = api->module->resolve<std::remove_reference_t<decltype(fn)>>(name);
        if (!fn && required) missing += missing.empty() ? name : std::string(", ") + name;
    };
    bind(api->StartInit, "StartInit", true);
    bind(api->ResetData, "AlgDoer_ResetData", true);
    bind(api->AddData, "AlgDoer_AddData", true);
    bind(api->EndDataIntake, "AlgDoer_EndDataIntake", true);
    bind(api->RefCycleIsFound, "AlgDoer_RefCycleIsFound", true);
    bind(api->AvCycle, "AlgDoer_AvCycle", true);
    bind(api->GoodCyclesNum, "AlgDoer_GetGoodCyclesNum", true);
    bind(api->DiscardedCyclesNum, "AlgDoer_GetDiscardedCyclesNum", true);
    bind(api->ShowDebugWindow, "AlgDoer_ShowDebugWindow", true);
    bind(api->SymmStatistics, "ParamsManager_GetSymmMeanAndStdDevAndCurValue", true);
    bind(api->HeartRateVariability, "ParamsManager_GetCHSSVariab", true);
    bind(api->BadMode, "ParamsManager_BadMode", true);
    bind(api->ActualSTArrLen, "ParamsManager_GetActualSTArrLen", true);
    bind(api->ActualSTArr, "ParamsManager_GetActualSTArr", true);
    bind(api->GetAddParameters, "GetAddParameters", true);
    bind(api->GetInfarctStatus, "GetInfarctStatus", false);
    bind(api->ShowSettingsDialog, "ShowSettingsDialog", false);
    bind(api->GetCorrection, "GetCorrection", false);
    bind(api->SetCorrection, "SetCorrection", false);
    bind(api->STArr, "ParamsManager_STArr", false);
    if (!missing.empty()) {
        error = "function not found in " + path + ": " + missing;
        // Returning null drops the table and with it this table's handle to the module.
        return nullptr;
    }
    return api;
}

}  // namespace tessaryn
