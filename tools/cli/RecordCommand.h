#pragma once
// tessaryn-cli record: a live recording from the USB sensor through MODULES/probix_S.so,
// the sensor intake and the signal model, saved as the application's "Сохранить в файл".
#include "tools/cli/CommandLine.h"

namespace cli {

void setUpRecord(OptionSet& s);
int runRecord(const Invocation& inv);

}  // namespace cli
