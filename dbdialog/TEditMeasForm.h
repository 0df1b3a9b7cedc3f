#pragma once
// "Параметры измерения": lays out a TMeasurementEditor and routes Save/Cancel.
#include <QDialog>

#include "dbdialog/TMeasurementEditor.h"

class QLineEdit;
class QComboBox;
class QCheckBox;

namespace tessaryn::kart {

class TEditMeasForm : public QDialog {
    Q_OBJECT
public:
    TEditMeasForm(TMeasurementEditor editor, TKartSession& session, QWidget* parent = nullptr);
    const TMeasurementEditor& editor() const { return editor_; }
    // For a new measurement, what the user decided; empty until saved.
    const std::optional<TMeasDraft>& draft() const { return draft_; }
    bool trySave();

    QLineEdit *start = nullptr, *comment = nullptr;
    QComboBox *stress = nullptr, *state = nullptr, *day = nullptr;
    QCheckBox* usedForStat = nullptr;

private:
    TMeasurementEditor editor_;
    TKartSession& session_;
    std::optional<TMeasDraft> draft_;
};

}  // namespace tessaryn::kart
