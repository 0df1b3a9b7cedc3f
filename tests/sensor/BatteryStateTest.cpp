// The application's reading of a battery report against the driver's thresholds.
#include <gtest/gtest.h>

#include "sensor/core/BatteryState.h"
#include "sensor/core/ProbixDriver.h"

using namespace probix;

// Catches: "<" for "<=" at a threshold, 0 taken for a flat battery, the text's format.
TEST(BatteryState, ReportsAgainstTheThresholds) {
    struct Case {
        long centivolts;
        double high, low;
        BatteryState state;
        const char* text;
    };
    const Case cases[] = {
        {0, 3.6, 3.4, BatteryState::bsUnknownOrUsb, "USB"},
        {371, 3.6, 3.4, BatteryState::bsGood, "3.71V"},
        {361, 3.6, 3.4, BatteryState::bsGood, "3.61V"},
        {360, 3.6, 3.4, BatteryState::bsLow, "3.60V"},
        {341, 3.6, 3.4, BatteryState::bsLow, "3.41V"},
        {340, 3.6, 3.4, BatteryState::bsVeryLow, "3.40V"},
        {5, 3.6, 3.4, BatteryState::bsVeryLow, "0.05V"},
        // With the driver's own thresholds (3.6 and 3.5 V).
        {351, kVoltageHigh, kVoltageLow, BatteryState::bsLow, "3.51V"},
        {350, kVoltageHigh, kVoltageLow, BatteryState::bsVeryLow, "3.50V"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batteryStateFor(c.centivolts, c.high, c.low), c.state) << c.centivolts << " " << c.low;
        EXPECT_EQ(batteryText(c.centivolts), c.text);
    }
    double high = 0, low = 0;
    TProbixDriver::voltageThresholds(high, low);
    EXPECT_EQ(high, 3.6);
    EXPECT_EQ(low, 3.5);
}
