#pragma once
// JSON forms of the engine's records, as tessaryn-cli prints them.
#include "engine/records/Records.h"
#include "tools/cli/Json.h"

namespace cli {

void writeRRRecord(JsonWriter& j, const strovel::TRRRecord& r);
void writeCycle(JsonWriter& j, const strovel::TCycle& c, bool withSamples);
// The 18 values in record order under their names; null stays null.
void writeAddParameters(JsonWriter& j, const strovel::TAddParameters& p);
void writeSTList(JsonWriter& j, const strovel::TDynTST& list, int count, bool withTrajectories);

}  // namespace cli
