#pragma once
// The rhythm debug window: the rhythmogram before and after interpolation, the
// power spectrum coloured by band and the balance of powers, side by side; a
// button writes the interpolated series to "interp.dtd" in the engine's folder.
#include <QDialog>
#include <string>

#include "engine/dialogs/RhythmDebugModel.h"

class QPushButton;

namespace strovel::dialogs {

class TRhythmPlot;

class TDllDbgForm : public QDialog {
    Q_OBJECT
public:
    // `folder` receives "interp.dtd".
    explicit TDllDbgForm(std::string folder, QWidget* parent = nullptr);

    void setEnglish(bool english);
    void fill(TRhythmDebugInput input);
    // Fills the window and shows it modally.
    void execute(TRhythmDebugInput input);

    const TRhythmDebugInput& input() const { return input_; }

private:
    void saveInterpolated();

    std::string folder_;
    bool english_ = false;
    TRhythmDebugInput input_;
    TRhythmPlot* chart_ = nullptr;
    TRhythmPlot* rChart_ = nullptr;
    TRhythmPlot* rrChart_ = nullptr;
    QPushButton* saveInterp_ = nullptr;
};

}  // namespace strovel::dialogs
