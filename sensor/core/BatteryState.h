#pragma once
// What the application makes of a battery report (message 0x0B77, wParam 2): the
// battery state against the driver's two thresholds and the text beside the picture.
#include <string>

namespace probix {

enum class BatteryState { bsUnknownOrUsb = 0, bsGood = 1, bsLow = 2, bsVeryLow = 3 };

// `centivolts` is the report's lParam; 0 means the sensor runs from USB power.
BatteryState batteryStateFor(long centivolts, double highVolts, double lowVolts);
// "3.71V", or "USB" for a report of 0.
std::string batteryText(long centivolts);

}  // namespace probix
