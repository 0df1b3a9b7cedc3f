#pragma once
// The exported functions of MODULES/probix_S.so as the application binds them by
// name, the notification it posts, and the environment variables that replace the
// sensor by the simulated one or by a recorded byte stream.
#include <cstdint>

#include "platform/WindowHandle.h"

namespace probix::api {

// Posted to every window given to InstallNotifyWndHandle.
//   wParam 0, lParam 0: the sensor's button was pressed and released
//   wParam 1, lParam 0 / 1 / 2: link state: no data yet / data flowing / data stopped
//   wParam 2, lParam: battery voltage in hundredths of a volt (0: powered from USB)
inline constexpr unsigned kNotifyMessage = 0x0B77;

using OpenPort_t = bool (*)();
using ClosePort_t = void (*)();
// (buffer, capacity in samples, reserved: 0) -> samples copied, each 12-bit value - 2048
using ReadBuf_t = std::int32_t (*)(std::int16_t* buffer, std::int32_t count, std::int32_t reserved);
using SensorIsConnected_t = bool (*)();
using TurnOnIndicators_t = void (*)(bool first, bool second, bool third, bool momentary);
using InstallNotifyWndHandle_t = std::int32_t (*)(platform::WindowHandle window);
using GetVoltageThresholds_t = void (*)(double* high, double* low);
using Block_t = bool (*)(bool on);

// A captured byte stream to play instead of the chip (takes precedence).
inline constexpr const char* kReplayVariable = "PROBIX_REPLAY";
// The simulated sensor: "sine", "ramp" or a WFDB record path ("<dir>/100", "<dir>/100:1").
inline constexpr const char* kSimVariable = "PROBIX_SIM";
// Its schedule: "button@3 battery=3.45@20 loss@10-12" (seconds from the module's load).
inline constexpr const char* kSimScheduleVariable = "PROBIX_SIM_SCHEDULE";

}  // namespace probix::api
