#pragma once
// `tessaryn-cli hrv`: the engine's rhythm and HRV results from R peak times
// instead of a signal, for the whole record or for consecutive windows.
#include "tools/cli/CommandLine.h"

namespace cli {

void setUpHrv(OptionSet& s);
int runHrv(const Invocation& inv);

}  // namespace cli
