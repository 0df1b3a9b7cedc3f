#pragma once
// `tessaryn-cli render`: every chart of a measurement drawn to PNG files offscreen,
// through the same signal model and charts as the application's main window.
#include "tools/cli/CommandLine.h"

namespace cli {

void setUpRender(OptionSet& s);
int runRender(const Invocation& inv);

}  // namespace cli
