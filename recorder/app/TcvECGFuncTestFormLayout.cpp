// The main window's panels and controls, and the texts that follow the language.
#include "recorder/app/TcvECGFuncTestForm.h"

#include "platform/MessageBox.h"
#include "recorder/app/OpenRecord.h"
#include "recorder/app/WorkflowRules.h"
#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/locl/MessageTexts.h"
#include "recorder/locl/TLocl.h"
#include "recorder/ui/electrodes/ElectrodesColorCode.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef KELVOR_VERSION
#define KELVOR_VERSION ""
#endif

namespace kelvor {

namespace {

// Builds a checkable tool button with auto-raise off, so its frame keeps showing the pressed
// state. The gain and filter rows both use it, with the ECG panel as parent.
QToolButton* ToggleButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    b->setAutoRaise(false);
    return b;
}

}  // namespace

// ---- layout ------------------------------------------------------------------------

void TcvECGFuncTestForm::BuildUi()
{
    // This title stays only until RetranslateFixedTexts runs and the language table gives a
    // non-empty text 78.
    setWindowTitle(QStringLiteral("Corvata - ЭКГ регистратор"));
    // No menu bar in either mode: every command is a button of the panels.
    setMenuBar(nullptr);
    // The rows go top to bottom: control row, ECG row, and Holter/electrode row. Below them a body
    // holds the signal viewer and the log panel side by side.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(4, 4, 4, 2);
    v->setSpacing(4);
    v->addWidget(BuildControlPanel());
    v->addWidget(BuildEcgPanel());
    v->addWidget(BuildHolterPanels());

    auto* body = new QHBoxLayout;
    body->setSpacing(4);
    // The viewer keeps a pointer to fTexts, so its own texts come from whichever language table
    // LoadLanguage has loaded into that list.
    fViewer = new TcvSignalEditor(&fTexts, central);
    fViewer->setObjectName(QStringLiteral("SignalEditor"));
    fViewer->setMinimumSize(400, 250);
    // Stretch 1 lets the viewer take all spare width, because BuildLogPanel clamps the log panel
    // to 330–420 pixels.
    body->addWidget(fViewer, 1);
    body->addWidget(BuildLogPanel());
    // Stretch 1 on the body layout gives the viewer row all spare height; the three rows above
    // keep their natural height.
    v->addLayout(body, 1);
    setCentralWidget(central);

    // Each time the viewer's line length changes, the start offset is reset to its negative.
    // ApplyModeLayout sets the same value once, so both places must stay in step.
    connect(fViewer, &TcvSignalEditor::LineLengthInTimeCountChanged, this,
            [this] { fViewer->SetFuncTestStartOffset(-fViewer->GetLineLengthInTimeCount()); });
    // Polarity changes are written only while a record file is open for viewing. During live
    // display the request is ignored, and a failed header write is shown as an error box.
    connect(fViewer, &TcvSignalEditor::FlipChangeRequest, this, [this] {
        // The polarity belongs to the record: it is written into the open file's header.
        if (!fViewingFile || !fRecordFile) return;
        QString error;
        if (!fRecordFile->WriteFlip(fViewer->Flip(), &error))
            Message(error, int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
    });

    // The status bar gets three panels with minimum widths of 120, 200 and 60. Only the third has
    // stretch 1, so it takes all width that is left.
    const int widths[3] = {120, 200, 60};
    for (int i = 0; i < 3; ++i) {
        fStatusPanels[i] = new QLabel(this);
        fStatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        fStatusPanels[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(fStatusPanels[i], i == 2 ? 1 : 0);
    }
    fStatusPanels[0]->setText(QStringLiteral(" Регистратор"));
    // Ctrl+click on the records folder panel brings the log back.
    fStatusPanels[2]->installEventFilter(this);
}

QWidget* TcvECGFuncTestForm::BuildControlPanel()
{
    auto* p = new QWidget(this);
    p->setObjectName(QStringLiteral("pnlControl"));
    auto* h = new QHBoxLayout(p);
    h->setContentsMargins(0, 0, 0, 0);

    fBtnConnect = new QPushButton(p);
    fBtnConnect->setObjectName(QStringLiteral("btnConnect"));
    // fManualConnect is set before ConnectAction runs, so the action can tell a button press from
    // a connect started by the program.
    connect(fBtnConnect, &QPushButton::clicked, this, [this] {
        fManualConnect = true;
        ConnectAction();
    });
    fStatusBox = new QLabel(p);
    fStatusBox->setObjectName(QStringLiteral("pnlStatus"));
    fStatusBox->setFixedSize(22, 22);
    fStatusBox->setFrameShape(QFrame::Panel);
    fStatusBox->setFrameShadow(QFrame::Sunken);
    fStatusBox->setAutoFillBackground(true);
    // Mouse and other events on the status box go first through this window's eventFilter.
    fStatusBox->installEventFilter(this);

    fBtnStart = new QPushButton(p);
    fBtnStart->setObjectName(QStringLiteral("btnStart"));
    connect(fBtnStart, &QPushButton::clicked, this, &TcvECGFuncTestForm::StartAction);
    fBtnSave = new QPushButton(p);
    fBtnSave->setObjectName(QStringLiteral("btnSave"));
    connect(fBtnSave, &QPushButton::clicked, this, &TcvECGFuncTestForm::SaveAction);
    fRecTime = new QLabel(QStringLiteral("00:00"), p);
    fRecTime->setObjectName(QStringLiteral("lbRecTime"));
    auto* maxLabel = new QLabel(QStringLiteral("Макс, сек"), p);
    maxLabel->setObjectName(QStringLiteral("lbMaxSec"));
    // The maximum recording length starts at "60" in a plain line edit. No validator is set here,
    // so the text may hold anything the operator types.
    fMaxSec = new QLineEdit(QStringLiteral("60"), p);
    fMaxSec->setObjectName(QStringLiteral("edMaxSec"));
    fMaxSec->setMaximumWidth(50);
    fTsrFilter = new QCheckBox(QStringLiteral("Фильтр"), p);
    fTsrFilter->setObjectName(QStringLiteral("cbFilter"));
    // clicked, not toggled, is used, so only an operator's click calls TsrFilterToggled. Setting
    // the check state from code does not send the filter change again.
    connect(fTsrFilter, &QCheckBox::clicked, this, [this] { TsrFilterToggled(); });

    fBtnRecordsDir = new QPushButton(QStringLiteral(">"), p);
    fBtnRecordsDir->setObjectName(QStringLiteral("btnRecordsDir"));
    fBtnRecordsDir->setMaximumWidth(28);
    connect(fBtnRecordsDir, &QPushButton::clicked, this, &TcvECGFuncTestForm::SelectRecordsDir);

    fBattery = new QProgressBar(p);
    fBattery->setObjectName(QStringLiteral("pbBattery"));
    // The range is 0–100 and the format is "%p%", so a value of 73 is drawn as "73%".
    fBattery->setRange(0, 100);
    fBattery->setValue(0);
    fBattery->setMaximumWidth(70);
    fBattery->setFormat(QStringLiteral("%p%"));

    fVersion = new QLabel(p);
    fVersion->setObjectName(QStringLiteral("lbVersion"));
    fVersion->setText(VersionText());

    fBtnExit = new QPushButton(QStringLiteral("Выход"), p);
    fBtnExit->setObjectName(QStringLiteral("btnExit"));
    // The exit button goes through QWidget::close, so closeEvent runs exactly as when the window's
    // own close box is used.
    connect(fBtnExit, &QPushButton::clicked, this, &QWidget::close);

    h->addWidget(fStatusBox);
    h->addWidget(fBtnConnect);
    h->addWidget(fBtnStart);
    h->addWidget(fBtnSave);
    h->addWidget(fRecTime);
    h->addWidget(maxLabel);
    h->addWidget(fMaxSec);
    h->addWidget(fTsrFilter);
    h->addWidget(fBtnRecordsDir);

    fFilePanel = new QWidget(p);
    fFilePanel->setObjectName(QStringLiteral("pnlFile"));
    auto* fh = new QHBoxLayout(fFilePanel);
    fh->setContentsMargins(8, 0, 0, 0);
    fBtnOpen = new QPushButton(QStringLiteral("Открыть"), fFilePanel);
    fBtnOpen->setObjectName(QStringLiteral("btnOpen"));
    connect(fBtnOpen, &QPushButton::clicked, this, [this] {
        // The record chooser opens in the records folder. An empty answer means a cancel, and then
        // no record is opened.
        const QString f = ChooseRecordFile(fRecordsDir);
        if (!f.isEmpty()) OpenRecordFile(f);
    });
    fBtnEdf = new QPushButton(QStringLiteral("EDF+"), fFilePanel);
    fBtnEdf->setObjectName(QStringLiteral("btnEdf"));
    fBtnEdf->setToolTip(QStringLiteral("Экспорт открытой записи в EDF+"));
    connect(fBtnEdf, &QPushButton::clicked, this, &TcvECGFuncTestForm::ExportEdf);
    fBtnEdf->setEnabled(false);  // until a record is open
    fh->addWidget(fBtnOpen);
    fh->addWidget(fBtnEdf);
    h->addWidget(fFilePanel);

    fMeasurePanel = new QWidget(p);
    fMeasurePanel->setObjectName(QStringLiteral("pnlMeasure"));
    auto* mh = new QHBoxLayout(fMeasurePanel);
    mh->setContentsMargins(8, 0, 0, 0);
    fBtnMeasAmp = new QPushButton(QStringLiteral("мВ"), fMeasurePanel);
    fBtnMeasAmp->setMaximumWidth(44);
    fBtnMeasAmp->setObjectName(QStringLiteral("btnMeasAmp"));
    fBtnMeasAmp->setToolTip(QStringLiteral("Измеритель амплитуды, мВ"));
    fBtnMeasAmp->setCheckable(true);
    fBtnMeasTime = new QPushButton(QStringLiteral("мс"), fMeasurePanel);
    fBtnMeasTime->setMaximumWidth(44);
    fBtnMeasTime->setObjectName(QStringLiteral("btnMeasTime"));
    fBtnMeasTime->setToolTip(QStringLiteral("Измеритель времени, мс"));
    fBtnMeasTime->setCheckable(true);
    fBtnMeasDelete = new QPushButton(QStringLiteral("×"), fMeasurePanel);
    fBtnMeasDelete->setMaximumWidth(44);
    fBtnMeasDelete->setObjectName(QStringLiteral("btnMeasDelete"));
    fBtnMeasDelete->setToolTip(QStringLiteral("Удаление измерителей"));
    // This lambda makes the two measure buttons act as an either-or pair. Pressing time while
    // amplitude is checked unchecks amplitude, and the viewer gets 2. With amplitude checked it
    // gets 3. With neither checked it gets 0.
    auto measure = [this](QPushButton* pressed) {
        QPushButton* other = pressed == fBtnMeasAmp ? fBtnMeasTime : fBtnMeasAmp;
        if (pressed->isChecked()) other->setChecked(false);
        fViewer->SetMeasureMode(fBtnMeasAmp->isChecked() ? 3 : fBtnMeasTime->isChecked() ? 2 : 0);
    };
    // Each lambda holds its own copy of measure together with this, so the shared lambda outlives
    // BuildControlPanel's local scope.
    connect(fBtnMeasAmp, &QPushButton::clicked, this, [this, measure] { measure(fBtnMeasAmp); });
    connect(fBtnMeasTime, &QPushButton::clicked, this, [this, measure] { measure(fBtnMeasTime); });
    // Deleting measures does not touch the mV or ms buttons, so whichever mode is checked stays
    // active.
    connect(fBtnMeasDelete, &QPushButton::clicked, this, [this] { fViewer->DeleteMeasures(); });
    mh->addWidget(fBtnMeasAmp);
    mh->addWidget(fBtnMeasTime);
    mh->addWidget(fBtnMeasDelete);
    h->addWidget(fMeasurePanel);

    h->addStretch(1);
    h->addWidget(fBattery);
    h->addWidget(fVersion);
    h->addWidget(fBtnExit);
    return p;
}

QWidget* TcvECGFuncTestForm::BuildEcgPanel()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlEcgRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);

    fEcgPanel = new QWidget(row);
    fEcgPanel->setObjectName(QStringLiteral("pnlEcg"));
    auto* eh = new QHBoxLayout(fEcgPanel);
    eh->setContentsMargins(0, 0, 0, 0);
    eh->setSpacing(2);
    fCableBox = new QComboBox(fEcgPanel);
    fCableBox->setObjectName(QStringLiteral("cbCable"));
    fCableBox->setMinimumContentsLength(9);
    // activated fires only on a user choice, not on setCurrentIndex. fCableListLock also blocks it
    // while the list is locked, and the item data holds the cable id as an int.
    connect(fCableBox, &QComboBox::activated, this, [this](int i) {
        if (fCableListLock || i < 0) return;
        SetCable(TCableID(fCableBox->itemData(i).toInt()));
    });
    eh->addWidget(fCableBox);

    // Exclusive group with ids 0–4 in the order of the gains array. The id indexes cGainCodes, so
    // clicking "×2" (id 2) sends cGainCodes[2]. With no processor, only the button state changes.
    fGainGroup = new QButtonGroup(this);
    fGainGroup->setExclusive(true);
    const char* gains[] = {"×0.5", "×1", "×2", "×4", "×6"};
    for (int i = 0; i < 5; ++i) {
        auto* b = ToggleButton(QStringLiteral("btnGain%1").arg(i), QString::fromUtf8(gains[i]), fEcgPanel);
        fGainGroup->addButton(b, i);
        eh->addWidget(b);
    }
    connect(fGainGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (fProcessor) fProcessor->SetGainCode(cGainCodes[id]);
    });
    eh->addSpacing(6);

    // The filter buttons are named "btn" plus their text, for example "btnHF1" or "btnQRS". Each
    // pair is stored in fFilterButtons so FilterButton can find a button by its filter module.
    const std::pair<TFilterModule, const char*> filters[] = {
        {ftHF0005, "HF1"}, {ftHF001, "HF2"}, {ftHF005, "HF3"}, {ftHF01, "HF4"}, {ftLF, "LF"},  {ftAC50, "PF"},
        {ftFinger, "F"},   {ftF25, "25"},    {ftF35, "35"},    {ftFQRS, "QRS"}, {ftADS, "ADS"}};
    for (const auto& [f, text] : filters) {
        auto* b = ToggleButton(QStringLiteral("btn%1").arg(QString::fromLatin1(text)), QString::fromLatin1(text),
                               fEcgPanel);
        // The structured binding is copied into a plain local, because a lambda cannot capture a
        // structured binding before C++20.
        const TFilterModule filter = f;
        connect(b, &QToolButton::clicked, this, [this, filter](bool on) { FilterClicked(filter, on); });
        fFilterButtons.emplace_back(f, b);
        eh->addWidget(b);
    }
    fElectrodeControl = new QCheckBox(QStringLiteral("Контроль электродов"), fEcgPanel);
    fElectrodeControl->setObjectName(QStringLiteral("cbElectrodeControl"));
    // Electrode contact control reaches the recorder only while a processor exists. Otherwise only
    // the check box changes.
    connect(fElectrodeControl, &QCheckBox::clicked, this, [this](bool on) {
        if (fProcessor) fProcessor->SetElectrodesEnable(on);
    });
    eh->addWidget(fElectrodeControl);
    h->addWidget(fEcgPanel);

    h->addStretch(1);

    fStatsPanel = new QWidget(row);
    fStatsPanel->setObjectName(QStringLiteral("pnlStats"));
    auto* sh = new QHBoxLayout(fStatsPanel);
    sh->setContentsMargins(0, 0, 0, 0);
    fHr = new QLabel(QStringLiteral("0"), fStatsPanel);
    fFpsLabel = new QLabel(QStringLiteral("0"), fStatsPanel);
    fErrors = new QLabel(QStringLiteral("0"), fStatsPanel);
    // Each entry pairs a bold value label with its caption. The value labels get their object
    // names after the loop, because the table holds only the caption names.
    struct Stat {
        QLabel* value;
        const char* name;
        const char* caption;
    };
    const Stat stats[] = {{fHr, "lbHrCaption", "ЧСС"}, {fFpsLabel, "lbFpsCaption", "FPS"}, {fErrors, "lbErrorsCaption", "Ошибки"}};
    // Stat is copied by value, but it holds a QLabel pointer, so the font and width still land on
    // fHr, fFpsLabel and fErrors.
    for (auto [label, name, caption] : stats) {
        auto* c = new QLabel(QString::fromUtf8(caption), fStatsPanel);
        c->setObjectName(QString::fromLatin1(name));
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setMinimumWidth(28);
        sh->addWidget(c);
        sh->addWidget(label);
    }
    fHr->setObjectName(QStringLiteral("lbHr"));
    fFpsLabel->setObjectName(QStringLiteral("lbFps"));
    fErrors->setObjectName(QStringLiteral("lbErrors"));
    h->addWidget(fStatsPanel);
    return row;
}

QWidget* TcvECGFuncTestForm::BuildHolterPanels()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlHolterRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);

    // Both group boxes are hidden at the end of this method. Only the electrode panel is visible
    // in this row until other code shows them.
    fOpModePanel = new QGroupBox(QStringLiteral("Режим работы"), row);
    fOpModePanel->setObjectName(QStringLiteral("gbOperationMode"));
    auto* oh = new QHBoxLayout(fOpModePanel);
    fBtnHolterMode = new QPushButton(QStringLiteral("Включить режим холтера"), fOpModePanel);
    fBtnHolterMode->setObjectName(QStringLiteral("btnHolterMode"));
    connect(fBtnHolterMode, &QPushButton::clicked, this, &TcvECGFuncTestForm::HolterModeAction);
    oh->addWidget(fBtnHolterMode);
    h->addWidget(fOpModePanel);

    fHolterPanel = new QGroupBox(QStringLiteral("Холтеровское исследование"), row);
    fHolterPanel->setObjectName(QStringLiteral("gbHolter"));
    auto* hh = new QHBoxLayout(fHolterPanel);
    auto* durationCaption = new QLabel(QStringLiteral("Длительность:"), fHolterPanel);
    durationCaption->setObjectName(QStringLiteral("lbDurationCaption"));
    hh->addWidget(durationCaption);
    fHolterDuration = new QLabel(QStringLiteral("0"), fHolterPanel);
    fHolterDuration->setObjectName(QStringLiteral("lbDuration"));
    hh->addWidget(fHolterDuration);
    fBtnHolterChange = new QPushButton(QStringLiteral("Изменить"), fHolterPanel);
    fBtnHolterChange->setObjectName(QStringLiteral("btnHolterChange"));
    // "Change" starts disabled; this method never enables it.
    fBtnHolterChange->setEnabled(false);
    connect(fBtnHolterChange, &QPushButton::clicked, this, &TcvECGFuncTestForm::HolterChangeAction);
    hh->addWidget(fBtnHolterChange);
    fBtnHolter = new QPushButton(QStringLiteral("Запустить"), fHolterPanel);
    fBtnHolter->setObjectName(QStringLiteral("btnHolter"));
    connect(fBtnHolter, &QPushButton::clicked, this, &TcvECGFuncTestForm::HolterStudyAction);
    hh->addWidget(fBtnHolter);
    h->addWidget(fHolterPanel);
    // The electrodes share this row, so the window still fits a 1366 pixel wide screen.
    fElectrodePanel = new QWidget(row);
    fElectrodePanel->setObjectName(QStringLiteral("pnlElectrodes"));
    auto* elh = new QHBoxLayout(fElectrodePanel);
    elh->setContentsMargins(0, 0, 0, 0);
    fElectrodes = new TElectrodesColorCode(fElectrodePanel);
    fElectrodes->setObjectName(QStringLiteral("ElectrodesColorCode"));
    fElectrodes->setMinimumSize(320, 40);
    elh->addWidget(fElectrodes);
    // Stretch 1 gives the electrode picture whatever width the two Holter group boxes leave in the
    // row.
    h->addWidget(fElectrodePanel, 1);
    fOpModePanel->hide();
    fHolterPanel->hide();
    return row;
}

QWidget* TcvECGFuncTestForm::BuildLogPanel()
{
    fLogPanel = new QWidget(this);
    fLogPanel->setObjectName(QStringLiteral("pnlLog"));
    fLogPanel->setMinimumWidth(330);
    fLogPanel->setMaximumWidth(420);
    auto* v = new QVBoxLayout(fLogPanel);
    v->setContentsMargins(0, 0, 0, 0);
    fIdent = new QLabel(fLogPanel);
    fIdent->setObjectName(QStringLiteral("lbIdent"));
    fIdent->setTextFormat(Qt::PlainText);
    fIdent->setWordWrap(true);
    v->addWidget(fIdent);
    fLogText = new QPlainTextEdit(fLogPanel);
    fLogText->setObjectName(QStringLiteral("mmLog"));
    fLogText->setReadOnly(true);
    // The on-screen log keeps at most 5000 lines; older lines are dropped from the top as new ones
    // arrive.
    fLogText->setMaximumBlockCount(5000);
    fLogText->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(fLogText, 1);
    auto* checks = new QHBoxLayout;
    fScrolling = new QCheckBox(QStringLiteral("Scrolling"), fLogPanel);
    fScrolling->setObjectName(QStringLiteral("cbScrolling"));
    fScrolling->setChecked(true);
    fFullLog = new QCheckBox(QStringLiteral("Полный"), fLogPanel);
    fFullLog->setObjectName(QStringLiteral("cbFullLog"));
    // Unlike the other check boxes, this one uses toggled, so SetFullLog also runs when the check
    // state is set from code.
    connect(fFullLog, &QCheckBox::toggled, this, &TcvECGFuncTestForm::SetFullLog);
    checks->addWidget(fScrolling);
    checks->addWidget(fFullLog);
    checks->addStretch(1);
    v->addLayout(checks);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Очистить отладку"), fLogPanel);
    clear->setObjectName(QStringLiteral("btnClearLog"));
    // Only the on-screen text is cleared; the log file held in fLogFile is not touched by this
    // button.
    connect(clear, &QPushButton::clicked, fLogText, &QPlainTextEdit::clear);
    auto* hide = new QPushButton(QStringLiteral("Убрать отладку"), fLogPanel);
    hide->setObjectName(QStringLiteral("btnHideLog"));
    connect(hide, &QPushButton::clicked, this, [this] { ShowLogPanel(false); });
    buttons->addWidget(clear);
    buttons->addWidget(hide);
    v->addLayout(buttons);
    auto* flash = new QHBoxLayout;
    const char* names[] = {"Flash0", "Flash1", "FlashEcg"};
    // Button index i is 0, 1 or 2 and is passed to FlashFirmware as is, matching Flash0, Flash1
    // and FlashEcg.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(names[i]), fLogPanel);
        b->setObjectName(QStringLiteral("btn%1").arg(QString::fromLatin1(names[i])));
        connect(b, &QPushButton::clicked, this, [this, i] { FlashFirmware(i); });
        flash->addWidget(b);
    }
    v->addLayout(flash);
    return fLogPanel;
}

// The viewer settings at the top apply in both modes. Only the .tsr branch hides panels and the
// full branch shows none, so their visibility there stays as it was before this call.
void TcvECGFuncTestForm::ApplyModeLayout()
{
    fViewer->SetFTMode(true);
    fViewer->SetShowIsoline(false);
    fViewer->SetFilterSupport(false);
    fViewer->SetFlipVisible(!fTsrMode);
    // This is the same negative line length that the LineLengthInTimeCountChanged connection keeps
    // current later on.
    fViewer->SetFuncTestStartOffset(-fViewer->GetLineLengthInTimeCount());
    if (fTsrMode) {
        for (QWidget* w : {fEcgPanel, fElectrodePanel, fStatsPanel, fLogPanel, fFilePanel, fMeasurePanel})
            w->hide();
        // In .tsr mode Save starts disabled and keeps a fixed caption. In full mode its caption
        // comes from language text 106.
        fBtnSave->setEnabled(false);
        fBtnSave->setText(QStringLiteral("Сохранить"));
        fTsrFilter->show();
        fVersion->show();
    } else {
        fBtnSave->setText(T(106));
        fTsrFilter->hide();
        fVersion->hide();
    }
}

// With KELVOR_VERSION left empty, the label reads " vN/A"; otherwise it reads " v" followed by the
// version.
QString TcvECGFuncTestForm::VersionText() const
{
    const QString v = QString::fromLatin1(KELVOR_VERSION);
    return QStringLiteral(" v") + (v.isEmpty() ? QStringLiteral("N/A") : v);
}

// With nothing stored, the window opens at 1200×760. A stored size and position are used only when
// not maximized and both sides exceed 100 pixels: 800×600 at (10,10) is applied, but 50×600 is
// ignored. State 1 minimizes the window and state 2 maximizes it.
void TcvECGFuncTestForm::RestorePlacement()
{
    const TWindowPlacement p = fConfig->Placement();
    if (!p.Stored) {
        resize(1200, 760);
        return;
    }
    if (p.State != 2 && p.Width > 100 && p.Height > 100) {
        resize(p.Width, p.Height);
        move(p.Left, p.Top);
    }
    if (p.State == 1)
        setWindowState(Qt::WindowMinimized);
    else if (p.State == 2)
        setWindowState(Qt::WindowMaximized);
}

void TcvECGFuncTestForm::SavePlacement()
{
    TWindowPlacement p;
    // normalGeometry is the restored rectangle of a maximized or minimized window, so those states
    // save the size to return to. Plain geometry is used only when that rectangle is invalid.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.Width = r.width();
    p.Height = r.height();
    p.Left = r.left();
    p.Top = r.top();
    // The state codes 0, 1 and 2 are the ones RestorePlacement reads back.
    p.State = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    fConfig->SetPlacement(p);
}

void TcvECGFuncTestForm::LoadLanguage()
{
    // Each call builds a fresh TLocl bound to fTexts and sends its notices to the log. The code
    // chosen by the store, given the system code, is saved back after the file loads.
    // RetranslateFixedTexts must come last, because T() reads the list just filled.
    fLocl = std::make_unique<TLocl>();
    fLocl->SetConstList(&fTexts);
    fLocl->SetNoticeHandler([this](const QString& text) { AddLogLine(text); });
    const int code = fStore->LangCode(SystemLangCode());
    fLanguageFile = LanguageFilePath(fFolders.ProgramDir, code);
    fLocl->LoadLanguageFile(fLanguageFile);
    fLocl->Localization(this);
    fStore->SetLangCode(code);
    RetranslateFixedTexts();
}

void TcvECGFuncTestForm::RetranslateFixedTexts()
{
    // An empty text 78 keeps the current title rather than blanking it.
    const QString title = T(78);
    if (!title.isEmpty()) setWindowTitle(title);
    fBtnStart->setText(T(2361));
    fBtnStart->setToolTip(T(2369));
    for (auto* b : fGainGroup->buttons()) b->setToolTip(T(2362));
    // Only these six filters get translated hints. FilterButton can return null, and such a filter
    // is skipped.
    const std::pair<TFilterModule, int> hints[] = {{ftHF0005, 2363}, {ftHF001, 2364}, {ftHF005, 2365},
                                                   {ftHF01, 2374},   {ftLF, 2366},    {ftAC50, 2368}};
    for (auto [f, n] : hints)
        if (auto* b = FilterButton(f)) b->setToolTip(T(n));
    fBtnHolter->setText(T(111));
    fViewer->RetranslateTexts();
}

int TcvECGFuncTestForm::Message(const QString& text, int kind, int buttons, const QString& caption)
{
    const auto k = platform::MessageKind(kind);
    // Error, Warning and Question map to their dialog types; any other kind is shown as
    // information.
    const TMsgDlgType type = k == platform::MessageKind::Error         ? TMsgDlgType::mtError
                             : k == platform::MessageKind::Warning     ? TMsgDlgType::mtWarning
                             : k == platform::MessageKind::Question    ? TMsgDlgType::mtConfirmation
                                                                       : TMsgDlgType::mtInformation;
    // The caption is built from the text table, the dialog type, the caption given by the caller
    // and the window title.
    const QString cap = MessageCaption(fTexts, type, caption, windowTitle());
    // The table keeps "\r" as Windows put line breaks in message texts.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The text is handed over as a std::string, and the button pressed comes back as an int of
    // platform::messageBox's result.
    return int(platform::messageBox(shown.toStdString(), cap.toStdString(), k, platform::MessageButtons(buttons)));
}

}  // namespace kelvor
