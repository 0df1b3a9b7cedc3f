#pragma once
// The port dialog: lists the named ports that its discoveries find, and keeps the
// rate and cable the main window hands it.
#include "recorder/ports/PortDiscovery.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvor {

class TPortSelectForm : public QDialog {
    Q_OBJECT
public:
    // Without members the dialog searches classic Bluetooth, then Low Energy.
    explicit TPortSelectForm(QWidget* parent = nullptr,
                             std::vector<std::unique_ptr<TBasePortDicovery>> members = {});
    ~TPortSelectForm() override;

    QString Address() const { return fAddress; }
    void SetAddress(const QString& a) { fAddress = a; }
    int MeasFreq() const;
    void SetMeasFreq(int hz);  // rates other than 250, 500, 1000 show 250
    int CableCode() const;
    void SetCableCode(int code);  // codes outside the list leave the choice as it is
    void SetTsrMode(bool on) { fTsrMode = on; }
    int RowCount() const;
    QString RowName(int row) const;
    void SelectRow(int row);
    QPushButton* ConnectButton() const { return fConnect; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;

private:
    void Refresh(TPortList list);
    void ConnectClicked();

    std::unique_ptr<TMultiPortDiscovery> fDiscovery;
    TPortList fPorts;  // one per row
    QString fAddress;
    bool fTsrMode = false;
    QTableWidget* fList = nullptr;
    QLabel* fRateLabel = nullptr;
    QComboBox* fRate = nullptr;
    QComboBox* fCable = nullptr;
    QPushButton* fConnect = nullptr;
};

}  // namespace kelvor
