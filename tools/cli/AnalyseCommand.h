#pragma once
// `tessaryn-cli analyse`: a recording through the engine module, with a summary, the R
// peaks or the whole run as JSON. `tessaryn-cli convert`: a recording as a .tsr file.
#include "tools/cli/CommandLine.h"

namespace cli {

void setUpAnalyse(OptionSet& s);
int runAnalyse(const Invocation& inv);

void setUpConvert(OptionSet& s);
int runConvert(const Invocation& inv);

}  // namespace cli
