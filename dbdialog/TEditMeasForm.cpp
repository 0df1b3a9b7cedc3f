/*
 * Builds the measurement dialog around its own copy of a TMeasurementEditor: a read-only start,
 * three combo boxes of index titles, a comment line and a statistics check box. Save copies the
 * widgets back into the editor and calls its save with the session. The dialog closes only when
 * trySave succeeds, and for a new measurement it keeps the editor's draft for the caller.
 */
#include "dbdialog/TEditMeasForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

namespace tessaryn::kart {

namespace {
QComboBox* choices(const QStringList& items, const QString& current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    // A title the table does not have ("<Ошибка>") is shown but cannot be chosen again.
    if (!items.contains(current)) box->addItem(current);
    box->setCurrentText(current);
    return box;
}
}  // namespace

TEditMeasForm::TEditMeasForm(TMeasurementEditor editor, TKartSession& session, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor)), session_(session) {
    // A fresh TKartTexts with no entries set here; it supplies the captions and the check box
    // text.
    TKartTexts texts;
    setWindowTitle(editor_.title());
    start = new QLineEdit(editor_.startText, this);
    // The start is shown but cannot be edited in this dialog.
    start->setReadOnly(true);
    stress = choices(editor_.stressChoices(), editor_.stress, this);
    state = choices(editor_.stateChoices(), editor_.stateOfHealth, this);
    day = choices(editor_.dayChoices(), editor_.dayType, this);
    comment = new QLineEdit(editor_.comment, this);
    usedForStat = new QCheckBox(texts(entry::kUseForStat), this);
    usedForStat->setChecked(editor_.usedForStat);

    auto* form = new QFormLayout;
    form->addRow(texts(16), start);
    form->addRow(texts(17), stress);
    form->addRow(texts(18), state);
    form->addRow(texts(19), day);
    form->addRow(texts(15), comment);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(texts(1), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(texts(entry::kCancel), QDialogButtonBox::RejectRole);
    // The dialog stays open when saving fails, so the user can correct the values.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (trySave()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(usedForStat);
    layout->addWidget(buttons);
    setMinimumWidth(440);
}

bool TEditMeasForm::trySave() {
    editor_.startText = start->text();
    editor_.stress = stress->currentText();
    editor_.stateOfHealth = state->currentText();
    editor_.dayType = day->currentText();
    editor_.comment = comment->text();
    editor_.usedForStat = usedForStat->isChecked();
    DbStatus status;
    // A returned message is a check failure of the editor, and a failed status is a database
    // error. Both are shown and keep the dialog open.
    if (auto message = editor_.save(session_, &status)) {
        platform::messageBox(message->toStdString(), windowTitle().toStdString(), platform::MessageKind::Error);
        return false;
    }
    if (!status.ok()) {
        platform::messageBox(status.message, windowTitle().toStdString(), platform::MessageKind::Error);
        return false;
    }
    // Only a new measurement keeps a draft.
    if (editor_.isNew()) draft_ = editor_.draft();
    return true;
}

}  // namespace tessaryn::kart
