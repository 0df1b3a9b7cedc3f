#pragma once
// "Параметры исследования": the duration of the recorder's Holter study in whole hours.
#include <QDialog>

class QSpinBox;

namespace kelvor {

class THolterParamsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int cMinHours = 1, cMaxHours = 168, cDefaultHours = 24;

    explicit THolterParamsDialog(QWidget* parent = nullptr);
    // Hours outside 1..168 (a recorder that never had a study reports 0) show the default.
    void SetHours(int hours);
    int Hours() const;
    QSpinBox* HoursBox() const { return fHours; }

private:
    QSpinBox* fHours;
};

}  // namespace kelvor
