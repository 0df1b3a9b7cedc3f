#pragma once
// The cardiocycle debug window: lists the cycles of the current measurement with
// their correlation, draws the ticked ones as the comparison sees them and plots
// the selected one against the reference template.
#include <QDialog>

#include "engine/dialogs/CycleDebugModel.h"
#include "platform/IniFile.h"

class QCheckBox;
class QLabel;
class QListWidget;

namespace strovel::dialogs {

class TDebugPlot;

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kPlacementSection = "DebugForm";
    static constexpr const char* kRemoveIsoKey = "RemoveIsoCB";

    // Reads the level-compensation switch from `ini`, which must outlive the window.
    explicit TDebugForm(platform::IniFile& ini, char separator = '.', QWidget* parent = nullptr);
    ~TDebugForm() override;

    void setEnglish(bool english);
    void fill(TCycleDebugInput input);
    // Fills the window and shows it modally.
    void execute(TCycleDebugInput input);

    const TCycleDebugModel& model() const { return model_; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refreshCharts();
    void saveState();

    platform::IniFile& ini_;
    char separator_;
    bool english_ = false;
    TCycleDebugModel model_;
    QListWidget* list_ = nullptr;
    QCheckBox* removeIso_ = nullptr;
    QLabel* help1_ = nullptr;
    QLabel* help2_ = nullptr;
    TDebugPlot* debugChart_ = nullptr;
    TDebugPlot* scatterChart_ = nullptr;
};

}  // namespace strovel::dialogs
