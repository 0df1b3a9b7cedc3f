#pragma once
// Notification messages the engine sends to the application's window.
namespace strovel {

constexpr unsigned kMsgProcessed = 0x1400;        // wParam 2, lParam SamplesCount
constexpr unsigned kMsgReferenceFound = 0x1402;   // wParam 1
constexpr unsigned kMsgCycleMeasured = 0x1409;    // wParam: pointer to CycleInfo, valid during the call
constexpr unsigned kMsgSettingsChanged = 0x1410;

}  // namespace strovel
