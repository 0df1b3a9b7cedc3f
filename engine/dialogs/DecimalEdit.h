#pragma once
// A decimal field with up/down buttons over one field of the settings model: it
// lets through only what the model's rules accept and steps through the model.
#include <QAbstractSpinBox>

#include "engine/dialogs/MorfSettingsModel.h"

namespace strovel::dialogs {

class TDecimalEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    TDecimalEdit(TMorfSettingsModel& model, TDecimalField field, QWidget* parent = nullptr);

    TDecimalField field() const { return field_; }
    // Shows the model's text for this field.
    void refresh();

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    TMorfSettingsModel& model_;
    TDecimalField field_;
};

}  // namespace strovel::dialogs
