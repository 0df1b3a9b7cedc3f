/*
 * A Qt dialog that shows a TPatientEditor's texts as line edits and combo boxes. The constructor
 * copies the editor's fields into the widgets and lays them out. Save runs trySave, which copies
 * every widget back into editor_ and lets the editor validate and write through the shared
 * session. The dialog closes only when both the checks and the database status pass. On a failed
 * check, fieldWidget maps the reported field to its widget, which takes the focus.
 */
#include "dbdialog/TNewPatientForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

namespace tessaryn::kart {

namespace {
// A current text that is missing from the list gives index -1, which std::max turns into 0, so the
// first item is shown.
QComboBox* choices(const QStringList& items, const QString& current, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);  // the lists accept no typing
    box->addItems(items);
    box->setCurrentIndex(std::max<qsizetype>(0, items.indexOf(current)));
    return box;
}
QLineEdit* line(const QString& text, int maxLength, QWidget* parent) {
    auto* e = new QLineEdit(text, parent);
    // A limit of 0 keeps QLineEdit's own default length; the tab number and the comment pass 0.
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}
}  // namespace

TNewPatientForm::TNewPatientForm(TPatientEditor editor, TKartSession& session, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor)), session_(session) {
    TKartTexts texts;
    setWindowTitle(editor_.title());
    tabNum = line(editor_.tabNum, 0, this);
    lastName = line(editor_.lastName, db::kMaxNameLength, this);
    firstName = line(editor_.firstName, db::kMaxNameLength, this);
    secondName = line(editor_.secondName, db::kMaxNameLength, this);
    comment = line(editor_.comment, 0, this);
    sex = choices(editor_.sexChoices(), editor_.sex, this);
    day = choices(editor_.dayChoices(), editor_.day, this);
    month = choices(editor_.monthChoices(), editor_.month, this);
    year = choices(editor_.yearChoices(), editor_.year, this);
    group = choices(editor_.groupChoices(), editor_.group, this);

    auto* date = new QHBoxLayout;
    date->addWidget(day);
    // The stretch factor gives the month box the spare width of the date row.
    date->addWidget(month, 1);
    date->addWidget(year);
    day->setToolTip(texts(43));
    month->setToolTip(texts(44));
    year->setToolTip(texts(45));

    auto* form = new QFormLayout;
    form->addRow(texts(8), tabNum);
    form->addRow(texts(9), lastName);
    form->addRow(texts(10), firstName);
    form->addRow(texts(11), secondName);
    form->addRow(texts(12), sex);
    form->addRow(texts(13), date);
    form->addRow(texts(14), group);
    form->addRow(texts(15), comment);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(texts(1), QDialogButtonBox::AcceptRole);
    buttons->addButton(texts(entry::kCancel), QDialogButtonBox::RejectRole);
    save->setDefault(true);  // Enter saves, Esc cancels
    // The accepted signal does not close the dialog by itself; accept runs only after trySave
    // succeeds, so a failed save keeps the user's input on screen.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (trySave()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// Every Field value has a case; the final nullptr is only reached for a value outside the
// enumeration, and trySave then moves no focus.
QWidget* TNewPatientForm::fieldWidget(TPatientEditor::Field f) const {
    using F = TPatientEditor::Field;
    switch (f) {
    case F::TabNum: return tabNum;
    case F::LastName: return lastName;
    case F::FirstName: return firstName;
    case F::SecondName: return secondName;
    case F::Day: return day;
    case F::Month: return month;
    case F::Year: return year;
    case F::Group: return group;
    case F::Comment: return comment;
    }
    return nullptr;
}

bool TNewPatientForm::trySave() {
    editor_.tabNum = tabNum->text();
    editor_.lastName = lastName->text();
    editor_.firstName = firstName->text();
    editor_.secondName = secondName->text();
    editor_.comment = comment->text();
    // The combo boxes hand back their shown text, which the editor maps back to values through its
    // choice lists.
    editor_.sex = sex->currentText();
    editor_.day = day->currentText();
    editor_.month = month->currentText();
    editor_.year = year->currentText();
    editor_.group = group->currentText();
    DbStatus status;
    // There are two failure paths: a returned error names a field whose check failed, while a
    // database failure arrives only through status, because the editor returns nothing in that
    // case.
    if (auto e = editor_.save(session_, &status)) {
        platform::messageBox(e->message.toStdString(), windowTitle().toStdString(), platform::MessageKind::Error);
        if (QWidget* w = fieldWidget(e->field)) w->setFocus();
        return false;
    }
    // status is written only when validation passed, so this branch sees the result of the actual
    // write.
    if (!status.ok()) {
        platform::messageBox(status.message, windowTitle().toStdString(), platform::MessageKind::Error);
        return false;
    }
    return true;
}

}  // namespace tessaryn::kart
