#pragma once
// Drives MODULES/Strovel.so exactly as the analysis application does: the module
// is loaded by name, its functions are bound by name, StartInit receives a headless
// window, and samples arrive in small portions as from the sensor intake.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/signal/EngineApi.h"
#include "engine/exports/Strovel.h"

namespace cli {

struct AnalysisRun {
    strovel::TStreamData data;
    strovel::TRitmStruc ritm;
    strovel::TCycle averaged;
    bool referenceFound = false;
    int goodCycles = 0;
    int discardedCycles = 0;
    std::map<unsigned, int> notifications;
    int capacityLeft = 0;

    double meanRRms = 0.0;  // mean R-R interval handed to GetAddParameters
    strovel::TAddParameters addParameters;
    int infarctStatus = 0;
    int tMode = 0;  // 0 positive, 1 negative, 2 no T
    strovel::TDynTST stPositive;
    int stPositiveCount = 0;
    strovel::TDynTST stActual;
    int stActualCount = 0;
    long double symmPositiveMean = 0, symmPositiveStdDev = 0, symmNegativeMean = 0, symmNegativeStdDev = 0;
    double symmCurrent = 0;
    long double hrvPercent = 0;
    double hrvMeanRate = 0, hrvCurrentRate = 0;
};

// Feeds `samples` (mV at period dt) in portions of `portion` and ends the intake;
// `english` switches the engine's texts (Russian otherwise).
AnalysisRun analyse(const tessaryn::TEngineApi& api, const std::vector<double>& samples, double dt, bool english = false,
                    int portion = 5);

}  // namespace cli
