/*
 * Builds the widgets of the database dialog around a TKartDialogModel and keeps them in step with
 * it. The constructor lays out the two grids in a vertical splitter, adds the buttons and context
 * menus, connects the signals, and then calls refill. refill writes the patient grid and calls
 * fillMeasurements, which writes the measurement grid and then calls updateCommands to enable the
 * commands from the model's state. While a grid is being rewritten, filling_ is true so that the
 * selection signals the rewrite fires do not feed back into the model. The edit and delete
 * commands open editor forms or ask questions, then have the model refresh and the grids refill.
 */
#include "dbdialog/TKartDialogForm.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dbdialog/KartLayout.h"
#include "dbdialog/KartStatements.h"
#include "dbdialog/TEditMeasForm.h"
#include "dbdialog/TNewPatientForm.h"
#include "platform/MessageBox.h"

namespace tessaryn::kart {

namespace {

// Makes a read-only grid that selects whole rows and has no row header. Its columns have fixed
// widths, which applyColumnWidths computes to fill the viewport exactly. That is why the
// horizontal scroll bar can stay off. Each row is one font height plus 6 pixels tall.
QTableWidget* grid(const QStringList& headers, QWidget* parent) {
    auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setStretchLastSection(false);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns always fit the width
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->horizontalHeader()->setMinimumSectionSize(8);  // the exclusion mark column is narrow
    t->setContextMenuPolicy(Qt::CustomContextMenu);
    t->setWordWrap(false);
    return t;
}

// N comes from the size of the list's cell array, so each row fills exactly N columns starting at
// column 0.
template <std::size_t N>
void fillRow(QTableWidget* t, int row, const std::array<QString, N>& cells) {
    for (std::size_t c = 0; c < N; ++c) t->setItem(row, static_cast<int>(c), new QTableWidgetItem(cells[c]));
}

// Turns the platform message box result into an Answer. Any result other than Yes or No, such as
// closing the box, becomes Cancel. Callers compare the answer with Yes, so on a Yes/No question
// that Cancel counts as a refusal.
Answer ask(const QString& question, const QString& caption, platform::MessageButtons buttons) {
    switch (platform::messageBox(question.toStdString(), caption.toStdString(), platform::MessageKind::Question,
                                 buttons)) {
    case platform::MessageResult::Yes: return Answer::Yes;
    case platform::MessageResult::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

}  // namespace

TKartDialogForm::TKartDialogForm(TKartDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    const TKartTexts& t = model_.texts();
    setWindowTitle(model_.title());
    resize(696, 480);
    setSizeGripEnabled(true);

    // Only one patient can be current, because the measurement list always belongs to a single
    // patient.
    patients = grid(TPatientList::headers(t), this);
    patients->setSelectionMode(QAbstractItemView::SingleSelection);
    // Several measurements can be selected so that they can be edited, deleted or loaded together.
    measurements = grid(TMeasurementList::headers(t), this);
    measurements->setSelectionMode(QAbstractItemView::ExtendedSelection);

    patientsBox = new QGroupBox(t(entry::kPatientsGroup), this);
    (new QVBoxLayout(patientsBox))->addWidget(patients);
    measurementsBox = new QGroupBox(t(entry::kMeasurementsGroup), this);
    (new QVBoxLayout(measurementsBox))->addWidget(measurements);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(patientsBox);
    splitter->addWidget(measurementsBox);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({1, 1});  // the measurements take half of the height
    // In the modes that show no measurements (Save, ChoosePatient, SaveSilently), the lower half
    // stays hidden and the patients get the whole height.
    measurementsBox->setVisible(model_.showsMeasurements());

    newPatientButton = new QPushButton(t(entry::kNewPatient), this);
    newPatientButton->setToolTip(t(entry::kNewPatientHint));
    actionButton = new QPushButton(model_.actionButton(), this);
    // As the default button, the action button is triggered by Enter.
    actionButton->setDefault(true);
    commitButton = new QPushButton(QStringLiteral("✓"), this);
    commitButton->setToolTip(t(entry::kCommitHint));
    closeButton = new QPushButton(t(entry::kClose), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(newPatientButton);
    buttons->addStretch(1);
    buttons->addWidget(actionButton);
    buttons->addWidget(commitButton);
    buttons->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    patientMenu = new QMenu(this);
    // The menu actions call the member commands directly; updateCommands turns them on and off.
    editPatientAction = patientMenu->addAction(t(entry::kEditRecord), this, &TKartDialogForm::editPatient);
    deletePatientAction = patientMenu->addAction(t(entry::kDeletePatient), this, &TKartDialogForm::deletePatient);
    measurementMenu = new QMenu(this);
    editMeasurementAction =
        measurementMenu->addAction(t(entry::kEditRecord), this, &TKartDialogForm::editMeasurements);
    deleteMeasurementAction =
        measurementMenu->addAction(t(entry::kDeleteMeasurement), this, &TKartDialogForm::deleteMeasurements);

    // The position in customContextMenuRequested is in viewport coordinates, so it is mapped from
    // the viewport rather than from the table.
    connect(patients, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { patientMenu->popup(patients->viewport()->mapToGlobal(p)); });
    connect(measurements, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { measurementMenu->popup(measurements->viewport()->mapToGlobal(p)); });
    // Returns early when the change comes from a refill, when the grid lost its current cell (row
    // -1), or when the row is already the model's current one, as happens after refill's
    // setCurrentCell. selectPatient reads the measurements from the database, so a wait cursor is
    // shown meanwhile. The measurement grid is rewritten even after an error, so it always shows
    // what the model holds.
    connect(patients, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (filling_ || row < 0 || row == model_.currentPatient()) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const DbStatus s = model_.selectPatient(row);
        QApplication::restoreOverrideCursor();
        if (!s.ok()) showDbError(s);
        fillMeasurements();
    });
    // Copies the selected row numbers to the model, which drops out-of-range rows, sorts them and
    // removes duplicates. During fillMeasurements, clearSelection and selectRow would otherwise
    // push partial selections back.
    connect(measurements, &QTableWidget::itemSelectionChanged, this, [this] {
        if (filling_) return;
        std::vector<int> rows;
        for (const QModelIndex& i : measurements->selectionModel()->selectedRows()) rows.push_back(i.row());
        model_.selectMeasurements(rows);
    });
    // A double click on a patient always requests the action. A double click on a measurement
    // requests it only in the two load modes.
    connect(patients, &QTableWidget::cellDoubleClicked, this, &TKartDialogForm::actionRequested);
    connect(measurements, &QTableWidget::cellDoubleClicked, this, [this] {
        if (model_.mode() == KartMode::Load || model_.mode() == KartMode::LoadById) emit actionRequested();
    });
    connect(newPatientButton, &QPushButton::clicked, this, &TKartDialogForm::newPatient);
    connect(actionButton, &QPushButton::clicked, this, &TKartDialogForm::actionRequested);
    connect(commitButton, &QPushButton::clicked, this, &TKartDialogForm::commit);
    // reject goes through done(), so closing still asks the model's questions.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);  // Esc too

    // Filtering the viewports catches width changes that do not resize the dialog, such as a
    // vertical scroll bar appearing.
    patients->viewport()->installEventFilter(this);
    measurements->viewport()->installEventFilter(this);
    // The model is expected to be loaded already; this first fill shows its lists and current row.
    refill();
}

// filling_ is cleared before fillMeasurements, which sets and clears it again on its own. A model
// with no current patient (-1) leaves the grid with no current cell.
void TKartDialogForm::refill() {
    filling_ = true;
    const auto& rows = model_.patients().rows();
    patients->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) fillRow(patients, static_cast<int>(r), rows[r].cells);
    if (model_.currentPatient() >= 0) patients->setCurrentCell(model_.currentPatient(), 1);
    patientsBox->setTitle(model_.patientsCaption());
    filling_ = false;
    fillMeasurements();
}

// The old selection is cleared before the row count changes, so that no stale rows stay selected.
// The model's selection is then applied row by row while the selection signal is muted.
// updateCommands runs last because the number of rows decides which commands are enabled.
void TKartDialogForm::fillMeasurements() {
    filling_ = true;
    const auto& rows = model_.measurements().rows();
    measurements->clearSelection();
    measurements->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) fillRow(measurements, static_cast<int>(r), rows[r].cells);
    for (int r : model_.selectedMeasurements()) measurements->selectRow(r);
    measurementsBox->setTitle(model_.measurementsCaption());
    filling_ = false;
    updateCommands();
}

// Edit and delete share one condition per list: any patient rows for the patient commands, and any
// measurement rows for the measurement commands. Commit is enabled only while the session holds
// uncommitted changes.
void TKartDialogForm::updateCommands() {
    editPatientAction->setEnabled(model_.canEditPatient());
    deletePatientAction->setEnabled(model_.canEditPatient());
    editMeasurementAction->setEnabled(model_.canEditMeasurement());
    deleteMeasurementAction->setEnabled(model_.canEditMeasurement());
    commitButton->setEnabled(model_.canCommit());
}

// The minimum width of a column is its header text plus padding. For example, a header 40 pixels
// wide needs 52 in the patient grid. Only patient columns 0, 4, 5 and 7 send a minimum; the layout
// helpers split the viewport width among 8 and 6 columns.
void TKartDialogForm::applyColumnWidths() {
    const QFontMetrics fm = patients->horizontalHeader()->fontMetrics();
    const auto needs = [&](int column) {
        return fm.horizontalAdvance(patients->horizontalHeaderItem(column)->text()) + 12;
    };
    const auto pw = patientColumnWidths(patients->viewport()->width(), needs(0), needs(4), needs(5), needs(7));
    for (int c = 0; c < 8; ++c) patients->setColumnWidth(c, pw[static_cast<std::size_t>(c)]);
    const QFontMetrics mfm = measurements->horizontalHeader()->fontMetrics();
    // The start column holds cell text, so it is sized with the grid's font from a sample of the
    // date-time layout, not with the header font.
    const int startMin = measurements->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 12;
    const int markMin = mfm.horizontalAdvance(measurements->horizontalHeaderItem(5)->text()) + 8;
    const auto mw = measurementColumnWidths(measurements->viewport()->width(), startMin, markMin);
    for (int c = 0; c < 6; ++c) measurements->setColumnWidth(c, mw[static_cast<std::size_t>(c)]);
}

void TKartDialogForm::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    applyColumnWidths();
}

// The viewports change width when a vertical scroll bar comes or goes.
bool TKartDialogForm::eventFilter(QObject* watched, QEvent* e) {
    // Only Resize events of the two viewports are handled. The base result is still returned, so
    // the resize itself is not blocked.
    if (e->type() == QEvent::Resize && (watched == patients->viewport() || watched == measurements->viewport()))
        applyColumnWidths();
    return QDialog::eventFilter(watched, e);
}

// The widths are computed again when the dialog is shown, since the viewports may not have their
// final size before that.
void TKartDialogForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    applyColumnWidths();
}

void TKartDialogForm::showDbError(const DbStatus& s) {
    platform::messageBox(s.message, windowTitle().toStdString(), platform::MessageKind::Error);
}

// The new patient's editor starts from the counter value that peekKey reads. After the form is
// accepted, refresh keeps the editor's key current, so the new patient becomes the selected row. A
// cancelled form changes nothing.
void TKartDialogForm::newPatient() {
    auto counter = peekKey(model_.session().db());
    if (!counter.ok()) return showDbError(counter.status());
    TNewPatientForm form(TPatientEditor::forNew(*counter.value, model_.lookups().classes, model_.texts()),
                         model_.session(), this);
    if (form.exec() != QDialog::Accepted) return;
    if (DbStatus s = model_.refresh(form.editor().key()); !s.ok()) showDbError(s);
    refill();
}

// With no current patient the command does nothing. refresh() with no key keeps the edited patient
// current after the lists are reread.
void TKartDialogForm::editPatient() {
    const TPatientRow* row = model_.currentPatientRow();
    if (!row) return;
    TNewPatientForm form(TPatientEditor::forExisting(row->patient, model_.lookups().classes, model_.texts()),
                         model_.session(), this);
    if (form.exec() != QDialog::Accepted) return;
    if (DbStatus s = model_.refresh(); !s.ok()) showDbError(s);
    refill();
}

// The model returns false both for a No and for a failed write, but it fills s only in the second
// case. The status therefore decides whether an error is shown. The grid is refilled in either
// case.
void TKartDialogForm::deletePatient() {
    DbStatus s;
    const auto question = [this](const QString& q) { return ask(q, windowTitle(), platform::MessageButtons::YesNo); };
    if (!model_.deleteCurrentPatient(question, &s) && !s.ok()) showDbError(s);
    refill();
}

// Opens one editor per selected row, in selection order. The list is not reloaded inside the loop,
// so the row indices stay valid. The lists are reread only if at least one editor was accepted.
void TKartDialogForm::editMeasurements() {
    const TPatientRow* p = model_.currentPatientRow();
    if (!p) return;
    bool changed = false;
    for (int r : model_.selectedMeasurements()) {
        const auto& m = model_.measurements().rows()[static_cast<std::size_t>(r)].measurement;
        TEditMeasForm form(TMeasurementEditor::forExisting(m, p->cells[1], model_.lookups(), model_.texts()),
                           model_.session(), this);
        changed |= form.exec() == QDialog::Accepted;
    }
    if (!changed) return;
    if (DbStatus s = model_.refresh(); !s.ok()) showDbError(s);
    refill();
}

// Deleting measurements leaves the patient list unchanged, so only the lower grid is rewritten.
void TKartDialogForm::deleteMeasurements() {
    DbStatus s;
    const auto question = [this](const QString& q) { return ask(q, windowTitle(), platform::MessageButtons::YesNo); };
    if (!model_.deleteSelectedMeasurements(question, &s) && !s.ok()) showDbError(s);
    fillMeasurements();
}

// updateCommands disables the commit button once the session has nothing left to commit.
void TKartDialogForm::commit() {
    if (DbStatus s = model_.commit(); !s.ok()) showDbError(s);
    updateCommands();
}

// An accepted result closes without questions; the model's questions come only on the other
// results.
void TKartDialogForm::done(int result) {
    if (result != QDialog::Accepted) {
        DbStatus s;
        // The save-changes question gets a Cancel button because mayClose treats Cancel there as
        // staying open. The other questions only need Yes or No.
        const auto question = [this](const QString& q) {
            return ask(q, windowTitle(),
                       q == model_.texts()(entry::kAskSaveChanges) ? platform::MessageButtons::YesNoCancel
                                                                  : platform::MessageButtons::YesNo);
        };
        // false keeps the dialog open. An error is shown only if the commit that the user asked
        // for failed.
        if (!model_.mayClose(question, false, &s)) {
            if (!s.ok()) showDbError(s);
            return;
        }
    }
    QDialog::done(result);
}

}  // namespace tessaryn::kart
