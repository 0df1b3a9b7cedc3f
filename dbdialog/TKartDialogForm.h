#pragma once
// The database dialog (696 x 480, resizable): patients above, measurements below a
// splitter, the commands at the bottom. Lays out a TKartDialogModel and routes.
#include <QDialog>

#include "dbdialog/TKartDialogModel.h"

class QGroupBox;
class QTableWidget;
class QPushButton;
class QMenu;
class QAction;

namespace tessaryn::kart {

class TKartDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TKartDialogForm(TKartDialogModel& model, QWidget* parent = nullptr);

    // Rereads both grids from the model.
    void refill();
    void newPatient();
    void editPatient();
    void deletePatient();
    void editMeasurements();
    void deleteMeasurements();
    void commit();
    void done(int result) override;  // closing asks the model's questions first

    QGroupBox *patientsBox = nullptr, *measurementsBox = nullptr;
    QTableWidget *patients = nullptr, *measurements = nullptr;
    QPushButton *newPatientButton = nullptr, *actionButton = nullptr, *commitButton = nullptr,
                *closeButton = nullptr;
    QMenu *patientMenu = nullptr, *measurementMenu = nullptr;
    QAction *editPatientAction = nullptr, *deletePatientAction = nullptr, *editMeasurementAction = nullptr,
            *deleteMeasurementAction = nullptr;

signals:
    // The mode's button, or a double click on a row: the caller decides what it does.
    void actionRequested();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void fillMeasurements();
    void updateCommands();
    void applyColumnWidths();
    void showDbError(const DbStatus& s);

    TKartDialogModel& model_;
    bool filling_ = false;
};

}  // namespace tessaryn::kart
