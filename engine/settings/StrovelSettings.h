#pragma once
// Reading and writing the engine's settings in section "Settings" of its INI file.
#include "engine/core/EngineSettings.h"
#include "platform/IniFile.h"

namespace strovel {

inline constexpr const char* kSettingsSection = "Settings";

// Every key with its default; scaled integers divided back. "ThrType" and
// "BalanseByTwoRanges" are not read.
TEngineSettings readEngineSettings(const platform::IniFile& ini);
// Every key with the inverse scaling, rounded; "ThrType" always 2.
void writeEngineSettings(platform::IniFile& ini, const TEngineSettings& s);

}  // namespace strovel
