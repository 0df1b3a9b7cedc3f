/*
 * Builds a modal dialog that lists the ports its discoveries report and holds the measuring rate
 * and cable code for the main window. Construction starts a combined discovery whose completion
 * callback fills the table through Refresh, which keeps row i paired with fPorts[i]. Connect or a
 * double-click copies that port's address and accepts. Every way of closing passes through done,
 * which cancels discovery, detaches the callback and empties the rows.
 */
#include "recorder/ui/PortSelectForm.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kelvor {

namespace {
const int kRates[] = {250, 500, 1000};
const int kCables[] = {1, 8, 18, 20, 22, 24};
}  // namespace

TPortSelectForm::TPortSelectForm(QWidget* parent, std::vector<std::unique_ptr<TBasePortDicovery>> members)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("PortSelect"));
    setModal(true);
    // mkpath also succeeds when the folder already exists, so every dialog can run it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/LMX-12/"));

    auto* group = new QGroupBox(QString::fromUtf8("СОМ порт"), this);
    fList = new QTableWidget(0, 1, group);
    fList->setHorizontalHeaderLabels({QString::fromUtf8("Имя")});
    fList->horizontalHeader()->setStretchLastSection(true);
    fList->verticalHeader()->hide();
    fList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fList->setSelectionMode(QAbstractItemView::SingleSelection);
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(fList);

    fRateLabel = new QLabel(QString::fromUtf8("ЧД"), this);
    fRate = new QComboBox(this);
    fRate->addItems({QString::fromUtf8("250 Гц"), QString::fromUtf8("500 Гц"), QString::fromUtf8("1000 Гц")});
    // Kept for the main window; never shown.
    fCable = new QComboBox(this);
    fCable->addItems({QStringLiteral("2 (1B)"), QStringLiteral("3A (1S)"), QStringLiteral("4A (6S)"),
                      QStringLiteral("5A (7S)"), QStringLiteral("7A (9S)"), QStringLiteral("10A (12S)")});
    fCable->hide();

    fConnect = new QPushButton(QStringLiteral("Connect"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    connect(fConnect, &QPushButton::clicked, this, [this] { ConnectClicked(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(fList, &QTableWidget::cellDoubleClicked, this, [this] { ConnectClicked(); });

    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(fRateLabel);
    rateRow->addWidget(fRate, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(fConnect);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(rateRow);
    layout->addLayout(buttons);

    // Discovery is set up only after the table exists, because its completion callback writes into
    // fList.
    if (members.empty()) {
        members.push_back(std::make_unique<TBtPortDiscovery>());
        members.push_back(std::make_unique<TBtLePortDiscovery>());
    }
    fDiscovery = std::make_unique<TMultiPortDiscovery>();
    for (auto& m : members) fDiscovery->IncludeDiscovery(std::move(m));
    fDiscovery->OnComplete = [this](TBasePortDicovery*, TPortList list) { Refresh(std::move(list)); };
    fDiscovery->Discovery(true);
}

TPortSelectForm::~TPortSelectForm() {
    if (fDiscovery) fDiscovery->CancelDiscovery();
}

// currentIndex is -1 only on an empty combo; clamping keeps the array index valid, e.g. index 2
// gives 1000.
int TPortSelectForm::MeasFreq() const { return kRates[std::max(0, fRate->currentIndex())]; }

void TPortSelectForm::SetMeasFreq(int hz) {
    const int i = hz == 500 ? 1 : hz == 1000 ? 2 : 0;
    fRate->setCurrentIndex(i);
}

int TPortSelectForm::CableCode() const { return kCables[std::max(0, fCable->currentIndex())]; }

void TPortSelectForm::SetCableCode(int code) {
    // Only the low seven bits name the cable: 152 (0x98) becomes 24 and selects index 5.
    code &= 0x7F;
    for (int i = 0; i < 6; ++i)
        if (kCables[i] == code) fCable->setCurrentIndex(i);
}

int TPortSelectForm::RowCount() const { return fList->rowCount(); }

QString TPortSelectForm::RowName(int row) const {
    const auto* item = fList->item(row, 0);
    return item ? item->text() : QString();
}

void TPortSelectForm::SelectRow(int row) { fList->selectRow(row); }

void TPortSelectForm::showEvent(QShowEvent* e) {
    // Visibility is set on each show, so SetTsrMode takes effect at the next show, not while the
    // dialog is open.
    fRateLabel->setVisible(!fTsrMode);
    fRate->setVisible(!fTsrMode);
    QDialog::showEvent(e);
}

void TPortSelectForm::done(int result) {
    // OnComplete is cleared so that Refresh is no longer bound to this dialog after it closes.
    if (fDiscovery) {
        fDiscovery->CancelDiscovery();
        fDiscovery->OnComplete = nullptr;
    }
    // Rows and ports are emptied together, keeping the row-to-port pairing for the next showing.
    fList->setRowCount(0);
    fPorts.clear();
    QDialog::done(result);
}

void TPortSelectForm::Refresh(TPortList list) {
    // Rows are overwritten from the top, and null or unnamed ports are skipped without leaving a
    // gap: with three ports whose second is unnamed, rows 0 and 1 hold the first and third. Rows
    // beyond the new count are not removed.
    int row = 0;
    for (auto& p : list) {
        if (!p || p->GetName().isEmpty()) continue;
        if (row >= fList->rowCount()) fList->insertRow(row);
        fList->setItem(row, 0, new QTableWidgetItem(p->GetName()));
        if (std::size_t(row) < fPorts.size()) fPorts[std::size_t(row)] = std::move(p);
        else fPorts.push_back(std::move(p));
        ++row;
    }
}

void TPortSelectForm::ConnectClicked() {
    const auto rows = fList->selectionModel()->selectedRows();
    // Without a chosen row there is nothing to connect to; the dialog stays open.
    if (rows.isEmpty()) return;
    const int row = rows.first().row();
    // A selected row with no matching port leaves the dialog open.
    if (row < 0 || std::size_t(row) >= fPorts.size()) return;
    // The address is stored before accept so the caller can read Address once the dialog returns.
    fAddress = fPorts[std::size_t(row)]->GetAddress();
    accept();
}

}  // namespace kelvor
