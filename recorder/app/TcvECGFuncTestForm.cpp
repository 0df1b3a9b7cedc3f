/*
 * Main window of the recorder program. It finds or directly opens a port, builds a
 * TBufEcgDataProcessor for it and wires its events into the window. It streams live ECG into the
 * viewer on a display timer and records it, either to a record file that is opened for viewing
 * when the recording stops or to a .tsr recording kept until Save. It also opens record files for
 * viewing and EDF+ export, runs Holter studies, flashes firmware and keeps a log. The flags
 * fOpening, fStreaming, fLive, fViewingFile and fClosing carry the state that the callbacks and
 * timers check before acting.
 */
#include "recorder/app/TcvECGFuncTestForm.h"

#include "platform/MessageBox.h"
#include "recorder/app/HolterParamsDialog.h"
#include "recorder/app/OpenRecord.h"
#include "recorder/app/WorkflowRules.h"
#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/files/FileRecorder.h"
#include "recorder/locl/MessageTexts.h"
#include "recorder/locl/TLocl.h"
#include "recorder/ports/PortDiscovery.h"
#include "recorder/ports/SerialPort.h"
#include "recorder/ports/TcpPort.h"
#include "recorder/ui/PortSelectForm.h"
#include "recorder/ui/electrodes/ElectrodesColorCode.h"
#include "recorder/ui/viewer/TcvSignalEditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolButton>
#include <QWindow>

#include <cmath>

namespace kelvor {

namespace {

// Milliseconds from a timer started on the first call. Only differences between two readings are
// used, so the starting point does not matter.
std::int64_t SteadyMs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}

// The address text that MakePort turns back into the same kind of port.
QString AddressTextOf(const TBasePort& port)
{
    // The "tcp:" prefix lets DirectAddress and MakePort recognise the remembered address as a TCP
    // link again.
    if (dynamic_cast<const TTcpPort*>(&port)) return QStringLiteral("tcp:") + port.GetAddress();
    return port.GetAddress();
}

QString PortError(const TBasePort* port)
{
    // Only TCP and serial ports carry an error text. Any other port, or null, gives an empty
    // string, which callers replace with the address.
    if (auto* t = dynamic_cast<const TTcpPort*>(port)) return t->LastError();
    if (auto* s = dynamic_cast<const TSerialPort*>(port)) return s->LastError();
    return {};
}

// Links that need no search: the emulator's TCP port or a terminal device.
bool DirectAddress(const QString& address)
{
    // An address starting with '/' is taken as a device path. Anything else is treated as a name
    // for the Bluetooth search.
    return address.startsWith(QLatin1String("tcp:")) || address.startsWith(QLatin1Char('/'));
}


}  // namespace

int DisplayIntervalFor(const QScreen* screen)
{
    // A null screen or a reported rate below 10 Hz is treated as 60 Hz.
    double hz = screen ? screen->refreshRate() : 0.0;
    if (hz < 10.0) hz = 60.0;  // a screen that does not say
    // KELVOR_DISPLAY_HZ of 1 or more replaces the cap. With it set to 30 on a 60 Hz screen, k = 2
    // and the interval is 33 ms.
    if (const double cap = qEnvironmentVariable("KELVOR_DISPLAY_HZ").toDouble(); cap >= 1.0)
        return DisplayIntervalMs(hz, cap);
    return DisplayIntervalMs(hz, cMaxDisplayHz);
}

int DisplayIntervalMs(double screenHz, double maxHz)
{
    // Every k-th refresh of the screen, k the smallest whole number that keeps the rate
    // at or below maxHz: a 60 Hz screen is followed at 20 Hz, a 50 Hz one at 25 Hz.
    const double k = std::max(1.0, std::ceil(screenHz / maxHz - 1e-9));
    // The 1e-9 keeps an exact ratio such as 60/20 = 3 from rounding up to 4. A 144 Hz screen with
    // a 20 Hz cap gives 7.2, so k = 8 and the interval is lround(55.6) = 56 ms.
    return int(std::lround(1000.0 * k / screenHz));
}

TcvECGFuncTestForm::TcvECGFuncTestForm(TKelvorOptions options, QWidget* parent)
    : QMainWindow(parent), ClockMs(SteadyMs), fOptions(std::move(options))
{
    setObjectName(QStringLiteral("ECGFuncTestForm"));
    // Dialogs are run through these function members. The defaults open the usual modal Qt
    // dialogs.
    ExecDialog = [](QDialog& d) { return d.exec(); };
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, T(18), start);
    };
    ChooseExportFile = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("EDF+"), suggested, QStringLiteral("EDF+ (*.edf)"));
    };
    ChooseRecordFile = [this](const QString& dir) {
        return QFileDialog::getOpenFileName(this, QString(), dir, QStringLiteral("*.bse"));
    };

    // An empty ProgramDir in the options means the executable's folder.
    const QString programDir =
        fOptions.ProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : fOptions.ProgramDir;
    fFolders = ChooseFolders(programDir, fOptions.DataDirOverride);

    // 1. Mode and the per-user store it selects.
    fConfig = std::make_unique<TKelvorConfig>(fFolders.DataDir);
    // The demonstration never runs in the .tsr mode, whatever config.ini says.
    fTsrMode = fConfig->TsrMode() && !fOptions.Demo;
    fStore = std::make_unique<TKelvorUserStore>(fTsrMode);

    BuildUi();

    // 2. Window, records folder, port address, the recorder remembered.
    RestorePlacement();
    fRecordsDir = WithSeparator(fStore->RecordsPath(DefaultRecordsDir(fFolders.ProgramDir)));
    // A failure to create the folder is not reported here; choosing a folder through
    // SelectRecordsDir does report it.
    QDir().mkpath(fRecordsDir);
    fPortAddress = fConfig->PortAddress();
    if (!fConfig->RecorderModel().isEmpty()) ShowStatusModel(fConfig->RecorderModel(), fConfig->RecorderSerialNo());
    fStatusPanels[2]->setText(fRecordsDir);
    fBtnRecordsDir->setToolTip(fRecordsDir);

    // 3. Cable, rate, log panel.
    fMeasFreq = fTsrMode ? 250 : fConfig->MeasFreq();
    // The demonstration plays twelve leads without changing the cable the user keeps.
    SetCable(fOptions.Demo ? cc10AMonopolar : fConfig->CableCode());
    // No recorder model is known yet. OnRecorderInfo refills the list once the recorder reports
    // its model.
    FillCableList(-1);
    // The log panel is never shown in the .tsr mode.
    fLogPanel->setVisible(fConfig->ShowLog() && !fTsrMode);

    // 4. File recorder and the search for ports: Low Energy, then classic Bluetooth.
    fFileRecorder = std::make_unique<TFileRecorder>(fTsrMode);
    fDiscovery = std::make_unique<TMultiPortDiscovery>();
    fDiscovery->IncludeDiscovery(std::make_unique<TBtLePortDiscovery>());
    fDiscovery->IncludeDiscovery(std::make_unique<TBtPortDiscovery>());
    fDiscovery->OnPortComplete = [this](TBasePortDicovery*, std::unique_ptr<TBasePort> port) {
        PortFound(std::move(port));
    };

    // 5. Language.
    LoadLanguage();

    // 6, 7. Viewer options and the panels of the mode.
    ApplyModeLayout();

    // The display interval is only tens of milliseconds, so a precise timer keeps the frame
    // spacing even.
    fDisplayTimer.setTimerType(Qt::PreciseTimer);
    connect(&fDisplayTimer, &QTimer::timeout, this, &TcvECGFuncTestForm::DisplayUpdate);
    fSearchTimer.setSingleShot(true);
    // The timer fires only for a search that found nothing. A connection that succeeded, or a port
    // still being opened, is left alone.
    connect(&fSearchTimer, &QTimer::timeout, this, [this] {
        if (Connected() || fOpening) return;
        fDiscovery->CancelDiscovery();
        UpdateConnectionDisplay();
        if (fManualConnect && !fClosing)
            Message(T(102) + QLatin1Char(' ') + fPortAddress, int(platform::MessageKind::Error),
                    int(platform::MessageButtons::Ok));
    });
    fRecordTimer.setInterval(500);
    connect(&fRecordTimer, &QTimer::timeout, this, &TcvECGFuncTestForm::RecordTick);

    // 8. Connection display; a record named on the command line is opened instead of
    // connecting. "/updated" is only the flag of the first show.
    UpdateConnectionDisplay();
    // Only the first argument is looked at.
    const QString arg = fOptions.Arguments.isEmpty() ? QString() : fOptions.Arguments.first();
    if (!arg.isEmpty() && !IsUpdatedFlag(arg))
        OpenRecordFile(arg);
    else if (!fPortAddress.isEmpty())
        ConnectTo(fPortAddress, false);
}

TcvECGFuncTestForm::~TcvECGFuncTestForm()
{
    // A window destroyed without being closed runs the same teardown once. fClosing keeps a later
    // close from repeating it.
    if (!fClosing) {
        QCloseEvent e;
        closeEvent(&e);
    }
}

// ---- connecting --------------------------------------------------------------------

bool TcvECGFuncTestForm::Connected() const
{
    return fProcessor && fProcessor->PortActive();
}

// Acts as a toggle. While connected it stops any stream, closes the port and drops the processor.
// Otherwise it reconnects to the remembered address, reopens the existing processor's port, or
// asks for a port when there is neither.
void TcvECGFuncTestForm::ConnectAction()
{
    if (Connected()) {
        if (fStreaming) StopLive();
        fProcessor->ClosePort();
        ReleaseProcessor();
        UpdateConnectionDisplay();
        return;
    }
    if (!fPortAddress.isEmpty()) {
        ConnectTo(fPortAddress, fManualConnect, fRememberAddress);
    } else if (fProcessor) {
        fOpening = true;
        fProcessor->OpenPort();
    } else {
        ShowPortDialog();
    }
}

void TcvECGFuncTestForm::ConnectTo(const QString& address, bool userAsked, bool remember)
{
    fManualConnect = userAsked;
    fRememberAddress = remember;
    fPortAddress = address;
    // The button stays disabled until UpdateConnectionDisplay runs after a connect or a
    // disconnect.
    fBtnConnect->setEnabled(false);
    fBtnConnect->setText(T(101));
    fDiscovery->CancelDiscovery();
    if (DirectAddress(address)) {
        // A direct address skips the search and its timeout, and goes straight to a port.
        PortFound(MakePort(address));
        return;
    }
    fDiscovery->Discovery(address, true);
    // A recorder that is switched off or out of reach is never reported: the search ends
    // after a while so that the operator can try again or choose another port.
    fSearchTimer.start(ConnectSearchMs);
}

void TcvECGFuncTestForm::ReleaseProcessor()
{
    if (!fProcessor) return;
    if (fFileRecorder && fFileRecorder->EcgProcessor() == fProcessor.get()) {
        if (fFileRecorder->Recording() && !fTsrMode) {
            try {
                fFileRecorder->StopRecording();
            } catch (...) {
                // What was written stays in the file.
            }
            fRecordTimer.stop();
            fBtnSave->setText(T(106));
        }
        fFileRecorder->SetEcgProcessor(nullptr);
    }
    if (fViewer->EcgProcessor() == fProcessor.get()) fViewer->SetEcgProcessor(nullptr);
    fStreaming = fLive = false;
    fDisplayTimer.stop();
    // fProcessor is already null while Abort runs, so callbacks reached from it find no processor.
    // The object is destroyed when `old` leaves scope.
    auto old = std::move(fProcessor);
    old->Abort();
}

void TcvECGFuncTestForm::PortFound(std::unique_ptr<TBasePort> port)
{
    fSearchTimer.stop();
    // A port that arrives after close, or a null one, is dropped.
    if (fClosing || !port) return;
    ReleaseProcessor();
    // Each port gets a new processor. Its callbacks below all check fProcessor, because it may be
    // replaced or released before they run.
    fProcessor = std::make_unique<TBufEcgDataProcessor>();
    TBufEcgDataProcessor* p = fProcessor.get();
    p->SetMeasFreq(fMeasFreq);
    p->SetCableCode(fCable);
    // The full-log check box selects level 3 for the processor and its communicator; otherwise
    // both use level 1.
    p->SetLogLevel(fFullLog->isChecked() ? 3 : 1);
    p->Communicator().SetLogLevel(fFullLog->isChecked() ? 3 : 1);
    p->OnConnect = [this](TDataProcessor*) {
        fOpening = false;
        // A firmware image queued by FlashFirmware's delayed reopen is sent instead of asking for
        // the recorder's information.
        if (!fPendingFirmware.isEmpty()) {
            const QString name = fPendingFirmware;
            fPendingFirmware.clear();
            SendFirmwareFile(name, false);
        } else if (fProcessor) {
            fProcessor->GetRecorderInfo();
        }
        UpdateConnectionDisplay();
    };
    p->OnDisconnect = [this](TDataProcessor*, TBasePort* port) {
        // The error is shown only for a connection the user asked for that fails while still
        // opening. A drop during normal use only updates the display.
        if (fOpening && fManualConnect && !fClosing) {
            // The port's error text can follow its disconnect event: read it a turn later.
            QTimer::singleShot(0, this, [this] {
                QString error = fProcessor ? PortError(fProcessor->Port()) : QString();
                if (error.isEmpty()) error = fPortAddress;
                if (!fClosing)
                    Message(T(102) + QLatin1Char(' ') + error, int(platform::MessageKind::Error),
                            int(platform::MessageButtons::Ok));
            });
        }
        fOpening = false;
        if (fStreaming) GoIdle();
        UpdateConnectionDisplay();
    };
    p->OnUpdateRecorderInfo = [this](TDataProcessor*) { OnRecorderInfo(); };
    p->OnHolterParams = [this](TDataProcessor*) { OnRecorderInfo(); };
    p->OnBatteryEvent = [this](TDataProcessor*) {
        if (fProcessor) fBattery->setValue(fProcessor->Communicator().Battery().rCharged);
    };
    p->OnLogEvent = [this](TDataProcessor*, const QString& line) { AddLogLine(line); };
    p->OnStartTransfer = [this](TDataProcessor*) { AddLogLine(QStringLiteral("HStartTransfer")); };
    p->OnCancelTransfer = [this](TDataProcessor*) {
        AddLogLine(QStringLiteral("HCancelTransfer"));
        fAwaitingCancel = false;
        fBtnStart->setEnabled(Connected());
        GoIdle();
    };
    p->OnRecordingState = [this](TDataProcessor*) { ReadRecordingState(); };
    p->OnCableNotConnected = [this](TDataProcessor*) {
        if (fCableNotConnectedShown) return;
        fCableNotConnectedShown = true;
        Message(T(120), int(platform::MessageKind::Warning), int(platform::MessageButtons::Ok));
    };
    p->OnStartBootloader = [this](TDataProcessor*) {
        if (!fFirmwareName.isEmpty()) SendFirmwareFile(fFirmwareName, false);
    };
    p->OnPatientInfo = nullptr;  // patient data from the recorder are not used here
    p->OnEcgData = [this](TDataProcessor*, const TLeadArrays&, std::int64_t, std::int64_t) { OnEcgData(); };
    p->Communicator().OnError = [this](TBaseCommunicator*, TLmxComError code, bool fatal, const QString&) {
        ++fErrorCount;
        // Every error is counted. A fatal timeout during a stream only sets a flag; DisplayUpdate
        // stops the stream and shows the message outside this callback.
        if (fatal && code == lxErrorTimeout && fStreaming) fPendingCancel = true;
    };
    p->Communicator().OnModeDone = [this](TLMXCommunicator*, int mode, bool ok) {
        // The recording state tells whether the study command took effect.
        if ((mode == TLMXCommunicator::wmStartHolterInv || mode == TLMXCommunicator::wmStopHolterInv) && fProcessor) {
            if (!ok) fBtnHolter->setEnabled(true);
            fProcessor->GetRecorderInfo();
        }
    };
    // While a record file is shown, the viewer keeps the file; StartAction switches it over to the
    // processor.
    if (!fViewingFile) {
        fViewer->SetEcgProcessor(p);
        fViewer->SetFTMode(true);
    }
    p->SetPort(*port);
    // A port that is already open needs no OpenPort. Otherwise the open runs and fOpening stays
    // set until OnConnect or OnDisconnect.
    if (p->PortActive()) {
        UpdateConnectionDisplay();
    } else {
        fOpening = true;
        p->OpenPort();
    }
    // The filter setting is applied to the new processor. This also discards any kept .tsr
    // recording.
    if (fTsrMode) TsrFilterToggled();
}

void TcvECGFuncTestForm::UpdateConnectionDisplay()
{
    const bool on = Connected();
    QPalette pal = fStatusBox->palette();
    pal.setColor(QPalette::Window, on ? QColor(0, 200, 0) : QColor(220, 0, 0));
    fStatusBox->setPalette(pal);
    fBtnConnect->setEnabled(true);
    // The status box turns green when connected and red otherwise.
    fBtnConnect->setText(on ? T(104) : T(103));
    fBtnStart->setEnabled(on);
    if (on) {
        if (fRememberAddress && fProcessor) {
            // The address is taken from the open port rather than from the text typed, so a TCP
            // link is saved with its prefix.
            fPortAddress = AddressTextOf(*fProcessor->Port());
            fConfig->SetPortAddress(fPortAddress);
        }
        return;
    }
    // While disconnected, the battery reads 0 and the recorder panels stay hidden until
    // OnRecorderInfo shows them again.
    fBattery->setValue(0);
    fEcgPanel->setEnabled(false);
    fHolterPanel->hide();
    fOpModePanel->hide();
}

void TcvECGFuncTestForm::ShowPortDialog()
{
    TPortSelectForm dlg(this);
    dlg.SetAddress(fPortAddress);
    dlg.SetCableCode(int(fCable));
    dlg.SetMeasFreq(fMeasFreq);
    dlg.SetTsrMode(fTsrMode);
    fLocl->Localization(&dlg);
    if (ExecDialog(dlg) != QDialog::Accepted) return;
    fStatusPanels[1]->clear();
    const QString address = dlg.Address();
    // The settings are applied and saved even when the address is unchanged. A running stream is
    // stopped so that it restarts with them.
    fMeasFreq = fTsrMode ? 250 : dlg.MeasFreq();
    fConfig->SetMeasFreq(fMeasFreq);
    SetCable(TCableID(dlg.CableCode()));
    if (fProcessor) {
        fProcessor->SetCableCode(fCable);
        fProcessor->SetMeasFreq(fMeasFreq);
        fProcessor->Stop();
    }
    // A reconnect happens only for a new address or a lost link. An empty address leaves the
    // window disconnected.
    if (address != fPortAddress || !Connected()) {
        if (fProcessor) fProcessor->ClosePort();
        if (!address.isEmpty()) ConnectTo(address, true);
    }
}

bool TcvECGFuncTestForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        // A left click on the red status box opens the port dialog as a user request, so a failure
        // shows a message.
        if (watched == fStatusBox && me->button() == Qt::LeftButton && !Connected()) {
            fManualConnect = true;
            ShowPortDialog();
            return true;
        }
        // A Ctrl-click on the records-folder panel brings back the log panel, except in the .tsr
        // mode.
        if (watched == fStatusPanels[2] && (me->modifiers() & Qt::ControlModifier) && !fTsrMode) {
            ShowLogPanel(true);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- recorder information ----------------------------------------------------------

void TcvECGFuncTestForm::ShowStatusModel(const QString& model, const QString& serial)
{
    fStatusPanels[1]->setText(model + QStringLiteral(" SN") + serial);
}

// Runs on both the recorder-information event and the Holter-parameters event, and brings filters,
// gain, cable, panels and identity up to date from the processor.
void TcvECGFuncTestForm::OnRecorderInfo()
{
    if (!fProcessor) return;
    TBufEcgDataProcessor* p = fProcessor.get();
    TLMXCommunicator& c = p->Communicator();
    fFilters = p->Filters();
    SetFilterButtons(fFilters);
    SetGainSelector(p->GainCode());
    // The recorder's own cable is taken when the list of its model offers it; a cable the
    // mode cannot use (a 12-lead cable in the .tsr mode) leaves the chosen one.
    if (c.SupportHolter()) {
        const TCableID reported = CableFromRecorderCode(c.HolterParams().rCableType);
        if (reported != ccNone && reported != fCable &&
            CableItemIndex(CableItemsForModel(p->Model(), fTsrMode), reported) >= 0)
            SetCable(reported);
    }
    const bool holterMode = p->IsHolterOperationMode();
    fOpModePanel->setVisible(!fTsrMode && !holterMode && c.SupportSaveParams());
    fHolterPanel->setVisible(!fTsrMode && holterMode);
    if (c.SupportHolter()) {
        fBtnHolterChange->setEnabled(true);
        // The duration is stored in seconds and shown in whole hours, rounded down: 86400 shows as
        // 24 and 5400 as 1.
        fHolterDuration->setText(QStringLiteral("%1 %2").arg(p->HolterParamsRec().rInvDuration / 3600).arg(T(76)));
    }
    fElectrodeControl->setChecked(p->ElectrodesEnable());
    fConfig->SetRecorder(p->RecorderModel(), p->RecorderSerialNo());
    ShowStatusModel(p->RecorderModel(), p->RecorderSerialNo());
    const TRecInfoRec info = c.RecInfo();
    const QDate made = p->ManufDate();
    // The firmware version shows its high byte and low byte, so 0x0203 reads 2.3. Day and month
    // are padded to two digits.
    fIdent->setText(QStringLiteral("Имя: %1\nМодель: %2  Модификация: %3\nСерийный номер: %4  Производитель: %5\n"
                                   "Версия ПО: %6.%7  Дата выпуска: %8.%9.%10")
                        .arg(QString::fromStdString(info.rName))
                        .arg(info.rModel)
                        .arg(info.rModification)
                        .arg(info.rSerial)
                        .arg(info.rManufacturer)
                        .arg(info.rFWVersion >> 8)
                        .arg(info.rFWVersion & 0xFF)
                        .arg(made.day(), 2, 10, QLatin1Char('0'))
                        .arg(made.month(), 2, 10, QLatin1Char('0'))
                        .arg(made.year()));
    FillCableList(p->Model());
    fEcgPanel->setEnabled(true);
    ReadRecordingState();
}

void TcvECGFuncTestForm::ReadRecordingState()
{
    if (!fProcessor) return;
    const bool running = HolterStudyRunning(fProcessor->Communicator().RecordingState());
    fBtnHolter->setText(running ? T(112) : T(111));
    fBtnHolter->setEnabled(!fLive);
}

void TcvECGFuncTestForm::FillCableList(int modelCode)
{
    // While the lock is held SetCable returns at once, so a selection changed by rebuilding the
    // list does not change the chosen cable.
    fCableListLock = true;
    fCableBox->clear();
    for (const TCableItem& item : CableItemsForModel(modelCode, fTsrMode)) fCableBox->addItem(item.Text, int(item.Cable));
    // Items are matched on the low seven bits of the cable code, so codes that differ only above
    // them select the same item. No match leaves the box with no selection.
    fCableBox->setCurrentIndex(fCableBox->findData(int(fCable) & 0x7F));
    fCableListLock = false;
}

QStringList TcvECGFuncTestForm::CableListTexts() const
{
    QStringList out;
    for (int i = 0; i < fCableBox->count(); ++i) out << fCableBox->itemText(i);
    return out;
}

void TcvECGFuncTestForm::SetCable(TCableID cable)
{
    // The lock also stops SetCable from re-entering through the combo box it updates.
    if (fCableListLock) return;
    fCableListLock = true;
    fCable = cable;
    fElectrodes->SetSelected(cable);
    // The demonstration's cable is never saved.
    if (!fOptions.Demo) fConfig->SetCableCode(cable);
    const int i = fCableBox->findData(int(cable) & 0x7F);
    if (i >= 0) fCableBox->setCurrentIndex(i);
    if (fProcessor) {
        fProcessor->SetCableCode(cable);
        // The channel count follows the cable.
        if (!fViewingFile) fViewer->SetEcgProcessor(fProcessor.get());
        // A running stream is stopped so that it restarts with the new cable.
        if (fStreaming) fProcessor->Stop();
    }
    fCableListLock = false;
}

QAbstractButton* TcvECGFuncTestForm::GainButton(int i) const
{
    return fGainGroup->button(i);
}

QAbstractButton* TcvECGFuncTestForm::FilterButton(TFilterModule f) const
{
    for (auto& [filter, b] : fFilterButtons)
        if (filter == f) return b;
    return nullptr;
}

void TcvECGFuncTestForm::SetGainSelector(int code)
{
    const int i = GainSelectorIndex(code);
    if (i >= 0) {
        fGainGroup->button(i)->setChecked(true);
        return;
    }
    // No selector for the code: none is shown as set.
    fGainGroup->setExclusive(false);
    for (auto* b : fGainGroup->buttons()) b->setChecked(false);
    fGainGroup->setExclusive(true);
}

void TcvECGFuncTestForm::SetFilterButtons(std::uint16_t filters)
{
    // Each button shows whether its filter's bit is set in the mask.
    for (auto& [f, b] : fFilterButtons) b->setChecked(filters & FilterBit(f));
}

void TcvECGFuncTestForm::FilterClicked(TFilterModule f, bool on)
{
    // The change is applied to the local mask first, so the buttons update even without a
    // processor.
    fFilters = ToggleFilter(fFilters, f, on);
    SetFilterButtons(fFilters);
    if (fProcessor) fProcessor->SetFilters(fFilters);
}

void TcvECGFuncTestForm::TsrFilterToggled()
{
    // A recording made with the other filter setting is not kept.
    fFileRecorder->ClearTsr();
    fBtnSave->setEnabled(false);
    if (!fProcessor) return;
    fProcessor->SetCableCode(fCable);
    // TsrFilterSet derives the mask from the processor's current filters and the .tsr filter box.
    fFilters = TsrFilterSet(fProcessor->Filters(), fTsrFilter->isChecked());
    fProcessor->SetFilters(fFilters);
}

// ---- live ECG ----------------------------------------------------------------------

void TcvECGFuncTestForm::StartAction()
{
    // Ignored while the start button is disabled, for example during the wait after a stop.
    if (!fProcessor || !fBtnStart->isEnabled()) return;
    if (fStreaming) {
        StopLive();
        return;
    }
    // The interval follows the screen the window is on, or the primary screen before a native
    // window exists.
    fDisplayTimer.setInterval(DisplayIntervalFor(windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen()));
    fDisplayTimer.start();
    fCableNotConnectedShown = false;
    fPendingCancel = false;
    fStreaming = true;
    // The stream counts as live only after its first data arrive (GoLive). Until then the marker
    // does not move.
    fLive = false;
    fFrames = 0;
    fFps = 0;
    fFpsWindowStart = ClockMs();
    if (fViewingFile) {
        fViewingFile = false;
        // Starting a stream leaves any record file shown and puts the live processor back in the
        // viewer.
        fViewer->SetEcgProcessor(fProcessor.get());
    }
    fViewer->SetFTMode(true);
    fViewer->SetStartTime(QDateTime::currentDateTime());
    fProcessor->StartEcgStream();
    if (fTsrMode) {
        fBtnSave->setEnabled(false);
        fTsrFilter->setEnabled(false);
        // In the .tsr mode the recording runs with the stream, and Save and the filter box stay
        // locked until the stream stops.
        StartRecordingNow();
    } else {
        fBtnSave->setEnabled(true);
    }
    fBtnStart->setText(T(2359));
    fBtnStart->setToolTip(T(2370));
}

void TcvECGFuncTestForm::OnEcgData()
{
    ++fFrames;
    // Frames are counted per data event. The first event of a stream switches the window to live.
    if (fStreaming && !fLive) GoLive();
}

void TcvECGFuncTestForm::GoLive()
{
    fLive = true;
    fViewer->SetFTMode(true);
    fBtnStart->setText(T(2359));
    fBtnStart->setToolTip(T(2370));
    fMeasurePanel->setEnabled(true);
    fEcgPanel->setEnabled(true);
    fBtnHolter->setEnabled(false);
    fViewer->DeleteMeasures();
    // The baseline for the live marker in DisplayUpdate.
    fStartTick = ClockMs();
}

void TcvECGFuncTestForm::StopLive()
{
    fDisplayTimer.stop();
    if (fTsrMode) {
        fRecordTimer.stop();
        // The samples stop with the stream; the .tsr recording waits for Save.
        fFileRecorder->SetEcgProcessor(nullptr);
        // Save becomes available only when a .tsr recording exists to be saved.
        fBtnSave->setEnabled(fFileRecorder->HasTsrFile());
        fTsrFilter->setEnabled(true);
    } else {
        fBtnSave->setText(T(106));
        fBtnSave->setEnabled(false);
        if (fFileRecorder->Recording()) {
            try {
                fFileRecorder->StopRecording();
            } catch (const std::exception& e) {
                Message(QString::fromUtf8(e.what()), int(platform::MessageKind::Error),
                        int(platform::MessageButtons::Ok));
            }
            fRecordTimer.stop();
            fRecTime->setText(QStringLiteral("00:00"));
        }
    }
    if (fProcessor) {
        fProcessor->Stop();
        // A new start must wait until the recorder's stream has really ended, or the
        // pending stop would cancel it.
        fAwaitingCancel = true;
        fBtnStart->setEnabled(false);
        QTimer::singleShot(3000, this, [this] {
            if (!fAwaitingCancel) return;
            fAwaitingCancel = false;
            fBtnStart->setEnabled(Connected());
        });
    }
    GoIdle();
}

void TcvECGFuncTestForm::GoIdle()
{
    fDisplayTimer.stop();
    fElectrodes->SetEnableBlink(false);
    fStreaming = false;
    fLive = false;
    fBtnStart->setText(T(2361));
    fBtnStart->setToolTip(T(2369));
    if (fTsrMode) {
        fRecordTimer.stop();
        fFileRecorder->SetEcgProcessor(nullptr);
        fBtnSave->setEnabled(fFileRecorder->HasTsrFile());
        fTsrFilter->setEnabled(true);
    }
    // FlushLog also writes out log lines gathered during the stream.
    if (fProcessor) ReadRecordingState();
    FlushLog();
}

void TcvECGFuncTestForm::DisplayUpdate()
{
    if (!fProcessor) return;
    const std::int64_t now = ClockMs();
    if (now - fFpsWindowStart >= 1000) {
        // The rate is the frames in a window of at least one second, scaled to one second: 48
        // frames over 1200 ms gives 40.
        fFps = int(fFrames * 1000 / std::max<std::int64_t>(1, now - fFpsWindowStart));
        fFrames = 0;
        fFpsWindowStart = now;
    }
    fHr->setText(QString::number(fProcessor->HR()));
    fFpsLabel->setText(QString::number(fFps));
    fErrors->setText(QString::number(fErrorCount));
    fElectrodes->SetLeads(fProcessor->Leads());
    fElectrodes->SetEnableBlink(fLive);
    if (fLive) {
        const double rate = fProcessor->EcgMeasFreq();
        // The expected number of samples since going live: at 250 Hz, 2000 ms after GoLive it is
        // 500, so the marker sits 500 samples after the stream start.
        const auto ahead = std::int64_t(std::nearbyint(rate * double(now - fStartTick) / 1000.0));
        // The viewer itself shifts a live marker by its FuncTestStartOffset (one screen back),
        // so the newest data end at the right edge; adding it here too would show nothing.
        fViewer->SetMarkerTimeCount(fProcessor->EcgStartTime() + ahead);
        // The heart-rate strip of the whole signal is rebuilt once a second, not every frame.
        if (now - fStripUpdate >= 1000) {
            fStripUpdate = now;
            fViewer->UpdateView();
        }
    }
    FlushLog();
    if (fPendingCancel) {
        // Cleared before StopLive so the message is shown once.
        fPendingCancel = false;
        StopLive();
        Message(T(2301), int(platform::MessageKind::Warning), int(platform::MessageButtons::Ok));
    }
}

int TcvECGFuncTestForm::HeartRateShown() const
{
    // Reads the label, so it gives what was last shown, 0 before any update.
    return fHr->text().toInt();
}

// ---- recording ---------------------------------------------------------------------

bool TcvECGFuncTestForm::Recording() const
{
    return fFileRecorder && fFileRecorder->Recording();
}

void TcvECGFuncTestForm::StartRecordingNow()
{
    // The recorder is given the processor and the folder before it starts. A throw detaches it
    // again and nothing else changes.
    fFileRecorder->SetEcgProcessor(fProcessor.get());
    fFileRecorder->SetRecPath(fRecordsDir.toStdString());
    try {
        fFileRecorder->StartRecording();
    } catch (const std::exception& e) {
        fFileRecorder->SetEcgProcessor(nullptr);
        Message(QString::fromUtf8(e.what()), int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
        return;
    }
    // The recorder takes the data event over; the window still counts frames and goes live.
    auto recorder = fProcessor->OnEcgData;
    // The recorder's own data handler runs first. The window's counting is chained after it, so
    // frames and going live still work while recording.
    fProcessor->OnEcgData = [this, recorder](TDataProcessor* s, const TLeadArrays& l, std::int64_t t, std::int64_t n) {
        if (recorder) recorder(s, l, t, n);
        OnEcgData();
    };
    fRecStart = ClockMs();
    fRecTime->setText(QStringLiteral("00:00"));
    fRecordTimer.start();
}

void TcvECGFuncTestForm::SaveAction()
{
    if (fTsrMode) {
        // Nothing happens without a .tsr recording. A recording made with the .tsr filter on is
        // refused with a warning.
        if (!fFileRecorder->HasTsrFile()) return;
        if (fTsrFilter->isChecked()) {
            Message(T(108), int(platform::MessageKind::Warning), int(platform::MessageButtons::Ok));
            return;
        }
        try {
            if (fFileRecorder->SaveTsr()) fFileName = QString::fromStdString(fFileRecorder->TsrFileName());
        } catch (const std::exception& e) {
            Message(QString::fromUtf8(e.what()), int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
        }
        fBtnSave->setEnabled(false);
        return;
    }
    if (!fProcessor) return;
    if (!fFileRecorder->Recording()) {
        fBtnSave->setText(T(105));
        StartRecordingNow();
        // A start that failed leaves no recording, so the button goes back to its start text.
        if (!fFileRecorder->Recording()) fBtnSave->setText(T(106));
        return;
    }
    StopRecordingAndOpen();
}

void TcvECGFuncTestForm::StopRecordingAndOpen()
{
    fBtnSave->setText(T(106));
    QString error;
    try {
        // A failed stop is reported only after the timer and the stream have been stopped, so the
        // window is idle either way.
        fFileRecorder->StopRecording();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    fRecordTimer.stop();
    fRecTime->setText(QStringLiteral("00:00"));
    if (fStreaming) StopLive();
    if (!error.isEmpty()) {
        Message(error, int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
        return;
    }
    const QString name = QString::fromStdString(fFileRecorder->RecFileName());
    // The file just written is opened for viewing, unless the recorder gives no file name.
    if (!name.isEmpty()) OpenRecordFile(name);
}

void TcvECGFuncTestForm::RecordTick()
{
    const std::int64_t elapsed = ClockMs() - fRecStart;
    fRecTime->setText(RecordTimeText(elapsed));
    // The limit is checked every 500 ms. With 60, the tick at 60000 ms ends the recording. In the
    // .tsr mode StartAction stops the stream and keeps the recording; otherwise SaveAction stops
    // and opens it. A limit of 0 or less never stops.
    const int limit = MaxRecordSeconds(fMaxSec->text());
    if (limit > 0 && elapsed / 1000 >= limit) {
        if (fTsrMode)
            StartAction();
        else
            SaveAction();
    }
}

// ---- files -------------------------------------------------------------------------

void TcvECGFuncTestForm::OpenRecordFile(const QString& fileName)
{
    // The viewer holds the signal owned by the old record, so it is detached before that record is
    // destroyed.
    if (fRecordFile && fViewer->EcgProcessor() == fRecordFile->Signal()) fViewer->SetEcgProcessor(nullptr);
    fRecordFile.reset();
    fBtnEdf->setEnabled(false);
    fViewingFile = false;
    QString error;
    auto record = TOpenRecord::Open(fileName, &error);
    if (!record) {
        // On failure the viewer returns to the live processor, if there is one.
        if (fProcessor) fViewer->SetEcgProcessor(fProcessor.get());
        Message(fileName + QStringLiteral("\n") + error, int(platform::MessageKind::Error),
                int(platform::MessageButtons::Ok));
        return;
    }
    fRecordFile = std::move(record);
    fBtnEdf->setEnabled(true);
    fFileName = fileName;
    fViewingFile = true;
    fViewer->SetFTMode(false);
    fViewer->SetEcgProcessor(fRecordFile->Signal());
    fViewer->SetStartTime(fRecordFile->StartTime());
    // A file is shown from its start, at position 0 of the view from the first sample.
    fViewer->SetMarkerTimeCount(0);
    fViewer->SetFlip(fRecordFile->Flip());
    // Beat markers are shown only for the models and firmware that BeatMarkersQualify accepts.
    fViewer->SetShowBeatMarkers(BeatMarkersQualify(fRecordFile->RecorderModel(), fRecordFile->RecorderFwVersionCode()));
    fViewer->FullUpdateView();
    fStatusPanels[0]->setText(QStringLiteral(" ") + QFileInfo(fileName).fileName());
}

void TcvECGFuncTestForm::ExportEdf()
{
    if (!fRecordFile) {
        Message(QStringLiteral("Нет открытой записи для экспорта."), int(platform::MessageKind::Information),
                int(platform::MessageButtons::Ok));
        return;
    }
    const QFileInfo src(fFileName);
    // The suggested name sits next to the source with its last suffix replaced: "/r/a.b.bse"
    // suggests "/r/a.b.edf".
    const QString out = ChooseExportFile(src.dir().filePath(src.completeBaseName() + QStringLiteral(".edf")));
    if (out.isEmpty()) return;
    // The export runs on this thread, so the wait cursor stays until it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString error = fRecordFile->ExportEdf(out);
    QApplication::restoreOverrideCursor();
    if (error.isEmpty())
        Message(QStringLiteral("Запись сохранена в EDF+: %1").arg(out), int(platform::MessageKind::Information),
                int(platform::MessageButtons::Ok));
    else
        Message(QStringLiteral("Экспорт в EDF+ не выполнен: %1").arg(error),
                int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
}

void TcvECGFuncTestForm::SelectRecordsDir()
{
    const QString chosen = ChooseFolder(fRecordsDir);
    if (chosen.isEmpty()) return;
    // The path is cleaned and given a separator before it is created and stored. A folder that
    // cannot be created is reported and not kept.
    const QString dir = WithSeparator(QDir::cleanPath(chosen));
    if (!QDir().mkpath(dir)) {
        Message(dir, int(platform::MessageKind::Error), int(platform::MessageButtons::Ok));
        return;
    }
    fRecordsDir = dir;
    fStore->SetRecordsPath(dir);
    fStatusPanels[2]->setText(dir);
    fBtnRecordsDir->setToolTip(dir);
}

// ---- Holter study ------------------------------------------------------------------

void TcvECGFuncTestForm::HolterChangeAction()
{
    if (!fProcessor) return;
    THolterParamsDialog dlg(this);
    fLocl->Localization(&dlg);
    THolterParamsRec rec = fProcessor->HolterParamsRec();
    // The dialog works in hours and the record in seconds: 48 hours become 172800.
    dlg.SetHours(int(rec.rInvDuration / 3600));
    if (ExecDialog(dlg) != QDialog::Accepted) return;
    rec.rInvDuration = std::uint32_t(dlg.Hours()) * 3600u;
    fProcessor->SetHolterParamsRec(rec);
    fProcessor->SetHolterParams();
    fHolterDuration->setText(QStringLiteral("%1 %2").arg(dlg.Hours()).arg(T(76)));
}

void TcvECGFuncTestForm::HolterStudyAction()
{
    if (!fProcessor) return;
    TLMXCommunicator& c = fProcessor->Communicator();
    const auto yes = int(platform::MessageResult::Yes);
    // A running study is stopped after a yes. The button stays disabled until the recording state
    // or a failed command re-enables it.
    if (HolterStudyRunning(c.RecordingState())) {
        if (Message(T(115), int(platform::MessageKind::Question), int(platform::MessageButtons::YesNo)) != yes) return;
        fBtnHolter->setEnabled(false);
        c.StopHolterInv();
        return;
    }
    // A study is not started when the battery charge is below cMinHolterBatteryPercent.
    if (c.Battery().rCharged < cMinHolterBatteryPercent) {
        Message(T(117), int(platform::MessageKind::Warning), int(platform::MessageButtons::Ok));
        return;
    }
    if (Message(T(114), int(platform::MessageKind::Question), int(platform::MessageButtons::YesNo)) != yes) return;
    // Cleared so that a missing cable is warned about again for this study.
    fCableNotConnectedShown = false;
    fBtnHolter->setEnabled(false);
    c.StartHolterInv();
}

void TcvECGFuncTestForm::HolterModeAction()
{
    if (!fProcessor) return;
    if (Message(T(119), int(platform::MessageKind::Question), int(platform::MessageButtons::YesNo)) !=
        int(platform::MessageResult::Yes))
        return;
    // The panels are swapped at once rather than waiting for the recorder's next report.
    fProcessor->SetHolterOperationMode();
    fOpModePanel->hide();
    fHolterPanel->show();
}

// ---- log and firmware --------------------------------------------------------------

void TcvECGFuncTestForm::ShowLogPanel(bool show)
{
    fLogPanel->setVisible(show);
    // The choice is saved to config.ini.
    fConfig->SetShowLog(show);
}

void TcvECGFuncTestForm::AddLogLine(const QString& line)
{
    // The file gets each line at once, ended with CRLF and flushed. The panel gets lines in
    // batches.
    if (fLogFile.isOpen()) {
        fLogFile.write(line.toUtf8());
        fLogFile.write("\r\n");
        fLogFile.flush();
    }
    fPendingLog << line;
    // While live the display update appends the lines; otherwise soon after they come.
    if (!fDisplayTimer.isActive() && !fLogFlushQueued) {
        fLogFlushQueued = true;
        QTimer::singleShot(100, this, [this] { FlushLog(); });
    }
}

void TcvECGFuncTestForm::FlushLog()
{
    fLogFlushQueued = false;
    if (fPendingLog.isEmpty()) return;
    // Lines are taken out even when the panel is hidden, so a hidden panel drops them rather than
    // letting them pile up.
    const QStringList lines = std::exchange(fPendingLog, {});
    if (!fLogPanel->isVisible()) return;
    QScrollBar* bar = fLogText->verticalScrollBar();
    const int keep = bar->value();
    fLogText->appendPlainText(lines.join(QLatin1Char('\n')));
    // With auto-scroll off, the view stays where the user left it.
    if (fScrolling->isChecked())
        bar->setValue(bar->maximum());
    else
        bar->setValue(keep);
}

void TcvECGFuncTestForm::SetFullLog(bool on)
{
    if (on) {
        const QString dir = fFolders.DataDir + QStringLiteral("log/");
        QDir().mkpath(dir);
        fLogFile.close();
        // The file is named by the minute. Opening in append mode lets a second start within the
        // same minute continue that file.
        fLogFile.setFileName(dir + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh-mm")) +
                             QStringLiteral(".log"));
        if (!fLogFile.open(QIODevice::WriteOnly | QIODevice::Append))
            AddLogLine(QStringLiteral("log file %1: %2").arg(fLogFile.fileName(), fLogFile.errorString()));
    } else {
        fLogFile.close();
    }
    if (fProcessor) {
        fProcessor->SetLogLevel(on ? 3 : 1);
        fProcessor->Communicator().SetLogLevel(on ? 3 : 1);
    }
}

void TcvECGFuncTestForm::SendFirmwareFile(const QString& relativeName, bool ecgModule)
{
    if (!fProcessor) return;
    // Firmware paths are relative to the program folder.
    QFile f(fFolders.ProgramDir + relativeName);
    if (!f.open(QIODevice::ReadOnly)) {
        Message(f.fileName() + QStringLiteral("\n") + f.errorString(), int(platform::MessageKind::Error),
                int(platform::MessageButtons::Ok));
        return;
    }
    const QByteArray bytes = f.readAll();
    std::vector<std::uint8_t> image(bytes.begin(), bytes.end());
    AddLogLine(QStringLiteral("firmware %1: %2 bytes").arg(relativeName).arg(image.size()));
    if (ecgModule)
        fProcessor->SendFirmwareEcg(std::move(image));
    else
        fProcessor->SendFirmware(std::move(image));
}

void TcvECGFuncTestForm::FlashFirmware(int which)
{
    if (!fProcessor) return;
    // 2 sends the ECG-module image at once. 1 asks for the boot loader and sends from
    // OnStartBootloader. Any other value sends firmware0.bin.
    if (which == 2) {
        SendFirmwareFile(QStringLiteral("fw/fw_ecg.bin"), true);
        return;
    }
    if (which == 1) {
        // The recorder confirms the boot loader; OnStartBootloader sends the image then.
        fFirmwareName = QStringLiteral("fw/firmware.bin");
        fProcessor->StartBootloader(0);
        return;
    }
    fFirmwareName = QStringLiteral("fw/firmware0.bin");
    if (fProcessor->Model() == 6000) {
        SendFirmwareFile(fFirmwareName, false);
        return;
    }
    // The port is closed before asking, and the recorder is reopened at once if the user cancels.
    fProcessor->ClosePort();
    const bool ok = Message(T(107), int(platform::MessageKind::Information), int(platform::MessageButtons::OkCancel)) ==
                    int(platform::MessageResult::Ok);
    if (!ok) {
        fOpening = true;
        fProcessor->OpenPort();
        return;
    }
    // The recorder needs three seconds to enter its loader; the window keeps running meanwhile.
    const QString name = fFirmwareName;
    QTimer::singleShot(3010, this, [this, name] {
        if (!fProcessor || fClosing) return;
        fPendingFirmware = name;
        fOpening = true;
        fProcessor->OpenPort();
        // A port that opens at once gets the image here. Otherwise OnConnect sends the pending
        // name when the connection arrives.
        if (fProcessor->PortActive() && !fPendingFirmware.isEmpty()) {
            fPendingFirmware.clear();
            SendFirmwareFile(name, false);
        }
    });
}

// ---- window lifetime ---------------------------------------------------------------

void TcvECGFuncTestForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Runs on the first show only.
    if (!fFirstShow) return;
    fFirstShow = false;
    if (!fOptions.Arguments.isEmpty() && IsUpdatedFlag(fOptions.Arguments.first())) {
        // Queued so that the message comes after the window is on screen.
        QTimer::singleShot(0, this, [this] {
            Message(T(49), int(platform::MessageKind::Information), int(platform::MessageButtons::Ok), T(40));
        });
    }
}

void TcvECGFuncTestForm::closeEvent(QCloseEvent* e)
{
    // A second close only passes the event on, so the teardown below runs once.
    if (fClosing) {
        QMainWindow::closeEvent(e);
        return;
    }
    fClosing = true;
    SavePlacement();
    if (fProcessor) {
        fProcessor->Abort();
        fProcessor->Stop();
    }
    fElectrodes->SetEnableBlink(false);
    fDisplayTimer.stop();
    fRecordTimer.stop();
    fSearchTimer.stop();
    fPendingLog.clear();
    // The recording is completed before the processor it reads goes.
    if (fFileRecorder && fFileRecorder->Recording() && !fTsrMode) {
        try {
            fFileRecorder->StopRecording();
        } catch (...) {
        }
    }
    fViewer->SetEcgProcessor(nullptr);
    ReleaseProcessor();
    fFileRecorder.reset();
    fRecordFile.reset();
    fLogFile.close();
    if (fDiscovery) {
        // The callback is cleared before cancelling, so a port found late cannot reach PortFound
        // during teardown.
        fDiscovery->OnPortComplete = nullptr;
        fDiscovery->CancelDiscovery();
    }
    fDiscovery.reset();
    fLocl.reset();
    // The folders are released last, after the log file and every other user of the data folder
    // are closed.
    ReleaseFolders(fFolders);
    QMainWindow::closeEvent(e);
}

}  // namespace kelvor
