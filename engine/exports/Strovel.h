#pragma once
// The exported functions of MODULES/Strovel.so, as the application binds them by
// name. Every function acts on the one engine of the loaded library.
#include <cstdint>

#include "engine/records/Messages.h"
#include "engine/records/Records.h"
#include "platform/WindowHandle.h"

namespace strovel::api {

using NegTCallback = void (*)(bool analyseNegT);

using StartInit_t = void (*)(platform::WindowHandle appWindow, platform::WindowHandle notifyWnd, bool english,
                             NegTCallback callback);
using AlgDoer_ResetData_t = void (*)(TStreamData* data, double startDelay, double duration, double samplePeriod,
                                     double scale, TNotifyMethod onSample);
using AlgDoer_AddData_t = std::int32_t (*)(const double* samples, std::int32_t count, TStreamData* data);
using AlgDoer_EndDataIntake_t = void (*)(TStreamData* data, TRitmStruc* ritm);
using AlgDoer_RefCycleIsFound_t = bool (*)();
using AlgDoer_AvCycle_t = void (*)(TCycle* cycle);
using AlgDoer_GetGoodCyclesNum_t = std::int32_t (*)();
using AlgDoer_GetDiscardedCyclesNum_t = std::int32_t (*)();
using AlgDoer_ShowDebugWindow_t = void (*)(double axisMin, double axisMax);
using ParamsManager_GetSymmMeanAndStdDevAndCurValue_t = void (*)(long double* positiveMean,
                                                                 long double* positiveStdDev, double* current,
                                                                 long double* negativeMean,
                                                                 long double* negativeStdDev);
using ParamsManager_GetCHSSVariab_t = long double (*)(const TDynArrCycle* cycles, std::int32_t count,
                                                      double* meanRate, double samplePeriod, double* currentRate);
using ParamsManager_STArr_t = void (*)(std::int32_t* count, TDynTST* list);
using ParamsManager_GetActualSTArrLen_t = std::int32_t (*)();
using ParamsManager_GetActualSTArr_t = void (*)(TDynTST* list);
using ParamsManager_BadMode_t = std::uint8_t (*)();
using GetKorrelationThr_t = long double (*)();
using ShowSettingsDialog_t = void (*)();
using GetCorrection_t = bool (*)();
using SetCorrection_t = void (*)(bool on);
using GetAddParameters_t = void (*)(TAddParameters* out, double meanRRms);
using GetInfarctStatus_t = std::int32_t (*)();

// Environment variable naming another settings file than "Strovel.ini" beside the
// library (used by the command-line tool and by tests).
inline constexpr const char* kSettingsPathVariable = "STROVEL_INI";

}  // namespace strovel::api
