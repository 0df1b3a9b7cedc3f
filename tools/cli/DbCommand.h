#pragma once
// tessaryn-cli db: the measurement database from the command line, for administrators
// and tests. One command whose first argument is the subcommand: create, save, list,
// show, export, compact.
#include "tools/cli/CommandLine.h"

namespace cli {

void setUpDb(OptionSet& s);
int runDb(const Invocation& inv);

}  // namespace cli
