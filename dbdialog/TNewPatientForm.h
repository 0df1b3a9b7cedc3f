#pragma once
// "Параметры пациента": lays out a TPatientEditor and routes Save/Cancel.
#include <QDialog>

#include "dbdialog/TPatientEditor.h"

class QLineEdit;
class QComboBox;

namespace tessaryn::kart {

class TNewPatientForm : public QDialog {
    Q_OBJECT
public:
    TNewPatientForm(TPatientEditor editor, TKartSession& session, QWidget* parent = nullptr);
    const TPatientEditor& editor() const { return editor_; }
    // Copies the fields into the editor, checks and writes; false keeps the form open
    // (the message was shown and the faulty field has the focus).
    bool trySave();

    QLineEdit *tabNum = nullptr, *lastName = nullptr, *firstName = nullptr, *secondName = nullptr,
              *comment = nullptr;
    QComboBox *sex = nullptr, *day = nullptr, *month = nullptr, *year = nullptr, *group = nullptr;

private:
    QWidget* fieldWidget(TPatientEditor::Field f) const;

    TPatientEditor editor_;
    TKartSession& session_;
};

}  // namespace tessaryn::kart
