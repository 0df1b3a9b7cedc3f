/*
 * Builds a form dialog with one spin box for the study's duration in hours, limited to the class's
 * minimum and maximum and preset to the default, plus OK and Cancel buttons wired to accept and
 * reject.
 */
#include "recorder/app/HolterParamsDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace kelvor {

THolterParamsDialog::THolterParamsDialog(QWidget* parent) : QDialog(parent), fHours(new QSpinBox(this))
{
    // The form and its widgets get fixed object names, so they can be found with findChild.
    setObjectName(QStringLiteral("HolterParamsForm"));
    setWindowTitle(QStringLiteral("Параметры исследования"));
    fHours->setObjectName(QStringLiteral("seDuration"));
    // The range is set before the value, so the default always lies within the limits the box
    // accepts.
    fHours->setRange(cMinHours, cMaxHours);
    fHours->setValue(cDefaultHours);
    auto* form = new QFormLayout(this);
    auto* caption = new QLabel(QStringLiteral("Длительность, ч"), this);
    caption->setObjectName(QStringLiteral("lbHours"));
    form->addRow(caption, fHours);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void THolterParamsDialog::SetHours(int hours)
{
    // An out-of-range value resets to the default instead of being clamped: SetHours(0) and
    // SetHours(200) both show 24.
    fHours->setValue(hours >= cMinHours && hours <= cMaxHours ? hours : cDefaultHours);
}

int THolterParamsDialog::Hours() const
{
    // The spin box's range keeps this between cMinHours and cMaxHours.
    return fHours->value();
}

}  // namespace kelvor
