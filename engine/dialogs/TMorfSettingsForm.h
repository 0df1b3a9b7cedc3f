#pragma once
// The engine's settings dialog: four pages of fields over a TMorfSettingsModel.
// The dialog only shows and edits; the model holds the values and the rules.
#include <QDialog>
#include <functional>
#include <vector>

#include "engine/dialogs/MorfSettingsModel.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace strovel::dialogs {

class TDecimalEdit;

// The system's decimal separator, "." or ",".
char systemDecimalSeparator();

class TMorfSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TMorfSettingsForm(char separator = systemDecimalSeparator(), QWidget* parent = nullptr);

    void setEnglish(bool english);
    // Fills the fields, shows the dialog modally and, when it is closed with OK,
    // hands back the edited values. Returns true for OK.
    bool execute(TEngineSettings& settings, bool& analyseNegT);

    TMorfSettingsModel& model() { return model_; }
    void load(const TEngineSettings& settings, bool analyseNegT);

public slots:
    void accept() override;

private:
    struct Text {
        const char* ru;
        const char* en;
    };
    void retext(std::function<void(const QString&)> apply, Text t);
    QWidget* row(QWidget* parent, Text label, QWidget* field, Text unit = {nullptr, nullptr});
    TDecimalEdit* decimal(TDecimalField f);
    QSpinBox* integer(TIntegerField f);
    QAbstractButton* check(const char* name, Text t, bool& value);
    QComboBox* ruleList(const char* name, int& value);
    QGroupBox* group(Text title);

    QWidget* smoothingPage();
    QWidget* selectionPage();
    QWidget* morphologyPage();
    QWidget* hrvPage();
    void showModel();
    void updateGroups();

    TMorfSettingsModel model_;
    bool english_ = false;
    std::vector<std::pair<std::function<void(const QString&)>, Text>> texts_;
    std::vector<TDecimalEdit*> decimals_;
    std::vector<std::function<void()>> showers_;  // copy one model value into its widget
    QTabWidget* pages_ = nullptr;
    QGroupBox* adaptiveGroup_ = nullptr;
    QGroupBox* heuristicGroup_ = nullptr;
    QButtonGroup* smoothing_ = nullptr;
    QButtonGroup* bands_ = nullptr;
};

}  // namespace strovel::dialogs
