#pragma once
// The engine library's own windows, created on first use and kept until unload.
// Free of Qt in its interface, so the exports stay plain C++. Without a
// QApplication (a headless tool) no window can be shown and the calls do nothing.
#include <memory>

#include "engine/core/EngineSettings.h"
#include "engine/dialogs/CycleDebugModel.h"
#include "engine/dialogs/RhythmDebugModel.h"
#include "platform/IniFile.h"

namespace strovel::dialogs {

class TMorfSettingsForm;
class TDebugForm;

class TEngineWindows {
public:
    // `ini` is the engine's settings file; it must outlive this object.
    explicit TEngineWindows(platform::IniFile& ini);
    ~TEngineWindows();
    TEngineWindows(const TEngineWindows&) = delete;
    TEngineWindows& operator=(const TEngineWindows&) = delete;

    static bool windowsAvailable();

    // Shows the settings dialog filled from the arguments; true when it was closed
    // with OK, and then both arguments hold the dialog's values.
    bool showSettings(TEngineSettings& settings, bool& analyseNegT, bool english);
    void showCycleDebug(TCycleDebugInput input, bool english);
    // Shows the rhythm debug window (when windows can be shown), then writes the
    // dump into `folder`, also in a headless tool, since the setting asks for it.
    // A file that cannot be written is reported in a box; it never ends the analysis.
    void showRhythmDebug(TRhythmDebugInput input, const std::string& folder, bool english);

private:
    platform::IniFile& ini_;
    std::unique_ptr<TMorfSettingsForm> settingsForm_;
    std::unique_ptr<TDebugForm> debugForm_;
};

}  // namespace strovel::dialogs
