/*
 * Maps a battery report's centivolts to a state and a label; a report of 0 means USB power in
 * both.
 */
#include "sensor/core/BatteryState.h"

#include <cstdio>

namespace probix {

BatteryState batteryStateFor(long centivolts, double highVolts, double lowVolts) {
    if (centivolts == 0) return BatteryState::bsUnknownOrUsb;
    const double v = static_cast<double>(centivolts) / 100.0;
    // Both thresholds are inclusive: 350 with low 3.5 gives bsVeryLow, and 360 with high 3.6 gives
    // bsLow.
    if (v <= lowVolts) return BatteryState::bsVeryLow;
    if (v <= highVolts) return BatteryState::bsLow;
    return BatteryState::bsGood;
}

std::string batteryText(long centivolts) {
    if (centivolts == 0) return "USB";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fV", static_cast<double>(centivolts) / 100.0);
    return buf;
}

}  // namespace probix
