#pragma once
// The analysis through the application's signal model: the same engine module,
// reached through TSignal's begin, append and finish as a loaded file would be.
#include <memory>
#include <vector>

#include "analysis/core/signal/EngineApi.h"
#include "tools/cli/EngineSession.h"

namespace cli {

// Same results as analyse() for the same samples; the samples go in in one append.
AnalysisRun analyseThroughModel(const std::shared_ptr<const tessaryn::TEngineApi>& api,
                                const std::vector<double>& samples, double dt, bool english = false);

}  // namespace cli
