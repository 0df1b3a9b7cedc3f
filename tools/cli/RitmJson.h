#pragma once
// The engine's rhythm and HRV record as one JSON object.
#include "engine/records/Records.h"
#include "tools/cli/Json.h"

namespace cli {

// Colours are written as the unsigned 32-bit value (2147483656 = window text,
// 255 = red).
void writeRitmJson(JsonWriter& j, const strovel::TRitmStruc& r);

}  // namespace cli
