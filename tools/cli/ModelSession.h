#pragma once
// The analysis through the application's signal model: the same engine module,
// reached through TSignal's begin, append and finish as a loaded file would be.
#include <memory>
#include <string>
#include <vector>

#include "analysis/core/signal/EngineApi.h"
#include "tools/cli/EngineSession.h"

namespace cli {

// The engine module beside the tool, reading `iniPath` instead of its own settings file
// when one is given; nullptr after printing why it could not be loaded.
std::shared_ptr<const tessaryn::TEngineApi> loadEngine(const std::string& iniPath);

// Same results as analyse() for the same samples; the samples go in in one append.
AnalysisRun analyseThroughModel(const std::shared_ptr<const tessaryn::TEngineApi>& api,
                                const std::vector<double>& samples, double dt, bool english = false);

}  // namespace cli
