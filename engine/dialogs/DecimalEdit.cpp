/*
 * A spin box whose text and steps belong to TMorfSettingsModel. Typed edits go to the model
 * through setText, and arrow steps go through step, after which refresh reloads the model's text.
 * validate accepts only text that acceptDecimalText approves and puts the accepted form in its
 * place.
 */
#include "engine/dialogs/DecimalEdit.h"

#include <QLineEdit>

namespace strovel::dialogs {

TDecimalEdit::TDecimalEdit(TMorfSettingsModel& model, TDecimalField field, QWidget* parent)
    : QAbstractSpinBox(parent), model_(model), field_(field) {
    setObjectName(fieldKey(field));
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000.000")) + 30);
    // textEdited fires only for user edits, not for the setText in refresh, so the two do not feed
    // each other.
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setText(field_, text.toStdString()); });
    refresh();
}

void TDecimalEdit::refresh() { lineEdit()->setText(QString::fromStdString(model_.text(field_))); }

void TDecimalEdit::stepBy(int steps) {
    model_.step(field_, steps);
    refresh();
}

QValidator::State TDecimalEdit::validate(QString& input, int& pos) const {
    const auto accepted = acceptDecimalText(input.toStdString(), model_.separator());
    if (!accepted) return QValidator::Invalid;
    input = QString::fromStdString(*accepted);
    // The cursor is kept within the new text, which may be shorter.
    pos = std::min<int>(pos, input.size());
    return QValidator::Acceptable;
}

// Both arrows are always enabled.
QAbstractSpinBox::StepEnabled TDecimalEdit::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

}  // namespace strovel::dialogs
