#include "engine/dialogs/EngineWindows.h"

#include <QApplication>

#include "engine/dialogs/TDebugForm.h"
#include "engine/dialogs/TDllDbgForm.h"
#include "engine/dialogs/TMorfSettingsForm.h"
#include "platform/MessageBox.h"

namespace strovel::dialogs {

TEngineWindows::TEngineWindows(platform::IniFile& ini) : ini_(ini) {}

TEngineWindows::~TEngineWindows() {
    // After the application object is gone its widgets must not be touched;
    // at process exit the memory goes with the process. The cardiocycle window
    // wrote its settings when it was last closed.
    if (!windowsAvailable()) {
        (void)settingsForm_.release();
        (void)debugForm_.release();
    }
}

bool TEngineWindows::windowsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

bool TEngineWindows::showSettings(TEngineSettings& settings, bool& analyseNegT, bool english) {
    if (!windowsAvailable()) return false;
    if (!settingsForm_) settingsForm_ = std::make_unique<TMorfSettingsForm>();
    settingsForm_->setEnglish(english);
    return settingsForm_->execute(settings, analyseNegT);
}

void TEngineWindows::showCycleDebug(TCycleDebugInput input, bool english) {
    if (!windowsAvailable()) return;
    if (!debugForm_) debugForm_ = std::make_unique<TDebugForm>(ini_, systemDecimalSeparator());
    debugForm_->setEnglish(english);
    debugForm_->execute(std::move(input));
}

void TEngineWindows::showRhythmDebug(TRhythmDebugInput input, const std::string& folder, bool english) {
    if (windowsAvailable()) {
        TDllDbgForm form(folder);  // one window per showing
        form.setEnglish(english);
        form.execute(input);
    }
    try {
        writeRhythmDump(input, folder, english);
    } catch (const ERhythmDebugFileError& e) {
        platform::messageBox(e.what(), english ? "Error" : "Ошибка", platform::MessageKind::Error);
    }
}

}  // namespace strovel::dialogs
