#pragma once
// The commands of tessaryn-cli, in the order of its help.
#include <vector>

#include "tools/cli/CommandLine.h"

namespace cli {

const std::vector<Command>& commandTable();

}  // namespace cli
