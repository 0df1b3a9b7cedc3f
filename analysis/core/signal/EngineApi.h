#pragma once
// The engine module MODULES/Strovel.so as the analysis application binds it at
// start-up: loaded by file name, every function looked up by name. The signal
// model reaches the engine only through this table.
#include <memory>
#include <string>

#include "engine/exports/Strovel.h"
#include "platform/Module.h"

namespace tessaryn {

struct TEngineApi {
    // Keeps the module loaded while any copy of the table lives: the model may call
    // into it from its destructor, after the program has dropped its own handle.
    std::shared_ptr<platform::Module> module;

    // Required: a module without any of these is refused.
    strovel::api::StartInit_t StartInit = nullptr;
    strovel::api::AlgDoer_ResetData_t ResetData = nullptr;
    strovel::api::AlgDoer_AddData_t AddData = nullptr;
    strovel::api::AlgDoer_EndDataIntake_t EndDataIntake = nullptr;
    strovel::api::AlgDoer_RefCycleIsFound_t RefCycleIsFound = nullptr;
    strovel::api::AlgDoer_AvCycle_t AvCycle = nullptr;
    strovel::api::AlgDoer_GetGoodCyclesNum_t GoodCyclesNum = nullptr;
    strovel::api::AlgDoer_GetDiscardedCyclesNum_t DiscardedCyclesNum = nullptr;
    strovel::api::AlgDoer_ShowDebugWindow_t ShowDebugWindow = nullptr;
    strovel::api::ParamsManager_GetSymmMeanAndStdDevAndCurValue_t SymmStatistics = nullptr;
    strovel::api::ParamsManager_GetCHSSVariab_t HeartRateVariability = nullptr;
    strovel::api::ParamsManager_BadMode_t BadMode = nullptr;
    strovel::api::ParamsManager_GetActualSTArrLen_t ActualSTArrLen = nullptr;
    strovel::api::ParamsManager_GetActualSTArr_t ActualSTArr = nullptr;
    strovel::api::GetAddParameters_t GetAddParameters = nullptr;

    // Optional: callers check them (an unbound infarct status reads as 0).
    strovel::api::GetInfarctStatus_t GetInfarctStatus = nullptr;
    strovel::api::ShowSettingsDialog_t ShowSettingsDialog = nullptr;
    strovel::api::GetCorrection_t GetCorrection = nullptr;
    strovel::api::SetCorrection_t SetCorrection = nullptr;
    strovel::api::ParamsManager_STArr_t STArr = nullptr;  // tools only

    bool complete() const;

    // Loads the module at `path` (platform::modulePath("Strovel") in the programs)
    // and binds it; on failure returns nullptr and says why in `error`.
    static std::unique_ptr<TEngineApi> load(const std::string& path, std::string& error);
};

}  // namespace tessaryn
