#pragma once
// The recorder program's main window: keeps the configuration, connects to the recorder,
// starts and stops the live ECG, records it, opens records, sets up the Holter study and
// shows the signal, heart rate, battery and electrode contact. In the .tsr mode it records
// one lead into a .tsr file for the analysis application.
#include "recorder/app/KelvorSettings.h"
#include "recorder/data/EcgTables.h"
#include "recorder/locl/TConstList.h"
#include "recorder/protocol/Records.h"

#include <QFile>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScreen;
class QToolButton;

namespace kelvor {

class TBasePort;
class TOpenRecord;
class TBufEcgDataProcessor;
class TElectrodesColorCode;
class TFileRecorder;
class TLocl;
class TMultiPortDiscovery;
class TcvSignalEditor;

// The live display follows the screen's refresh, thinned to at most this rate: redrawing
// twelve leads costs a few ms a frame, and 25 updates a second already scroll smoothly.
// KELVOR_DISPLAY_HZ lowers or raises the cap (benchmarks).
inline constexpr double cMaxDisplayHz = 25.0;
int DisplayIntervalMs(double screenHz, double maxHz);
int DisplayIntervalFor(const QScreen* screen);

struct TKelvorOptions {
    QString ProgramDir;       // empty: the executable's folder
    QString DataDirOverride;  // tests and benchmarks; empty: chosen as usual
    QStringList Arguments;    // command-line arguments after the program name
    bool Demo = false;  // full mode with twelve leads; the user's recorder and cable stay stored
};

class TcvECGFuncTestForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TcvECGFuncTestForm(TKelvorOptions options, QWidget* parent = nullptr);
    ~TcvECGFuncTestForm() override;

    // Connects to an address as the connect action does ("tcp:HOST:PORT", a terminal path,
    // a Bluetooth address). `remember`: written to PortAddress once connected.
    void ConnectTo(const QString& address, bool userAsked, bool remember = true);
    void OpenRecordFile(const QString& fileName);

    // Workflow state, for the program's tests and tools.
    bool TsrMode() const { return fTsrMode; }
    TCableID Cable() const { return fCable; }
    int MeasFreq() const { return fMeasFreq; }
    const QString& LanguageFile() const { return fLanguageFile; }
    const QString& RecordsDir() const { return fRecordsDir; }
    const TKelvorFolders& Folders() const { return fFolders; }
    QString VersionText() const;
    bool Connected() const;
    bool Streaming() const { return fStreaming; }
    bool Live() const { return fLive; }
    bool Recording() const;
    int DisplayIntervalMs() const { return fDisplayTimer.interval(); }
    bool DisplayTimerActive() const { return fDisplayTimer.isActive(); }
    TBufEcgDataProcessor* Processor() const { return fProcessor.get(); }
    TOpenRecord* RecordFile() const { return fRecordFile.get(); }
    const QString& CurrentFileName() const { return fFileName; }
    TcvSignalEditor* Viewer() const { return fViewer; }
    TElectrodesColorCode* Electrodes() const { return fElectrodes; }
    const TConstList& Texts() const { return fTexts; }
    QStringList CableListTexts() const;
    std::uint16_t FilterSet() const { return fFilters; }
    int HeartRateShown() const;
    QString LogFileName() const { return fLogFile.fileName(); }

    // Controls, for tests that drive the window as an operator does.
    QPushButton* ConnectButton() const { return fBtnConnect; }
    QPushButton* StartButton() const { return fBtnStart; }
    QPushButton* SaveButton() const { return fBtnSave; }
    QPushButton* RecordsDirButton() const { return fBtnRecordsDir; }
    QPushButton* OpenButton() const { return fBtnOpen; }
    QPushButton* EdfButton() const { return fBtnEdf; }
    QPushButton* HolterButton() const { return fBtnHolter; }
    QPushButton* HolterChangeButton() const { return fBtnHolterChange; }
    QPushButton* HolterModeButton() const { return fBtnHolterMode; }
    QWidget* HolterPanel() const { return fHolterPanel; }
    QWidget* OperationModePanel() const { return fOpModePanel; }
    QWidget* LogPanel() const { return fLogPanel; }
    QLabel* StatusBox() const { return fStatusBox; }
    QLabel* StatusPanel(int i) const { return fStatusPanels[i]; }
    QLabel* RecordTimeLabel() const { return fRecTime; }
    QLineEdit* MaxSecondsEdit() const { return fMaxSec; }
    QComboBox* CableBox() const { return fCableBox; }
    QCheckBox* TsrFilterBox() const { return fTsrFilter; }
    QCheckBox* FullLogBox() const { return fFullLog; }
    QPlainTextEdit* LogText() const { return fLogText; }
    QProgressBar* BatteryGauge() const { return fBattery; }
    QAbstractButton* GainButton(int i) const;
    QAbstractButton* FilterButton(TFilterModule f) const;

    // Monotonic clock in ms of the record timer and of live following; tests replace it
    // to drive a long recording without waiting for it.
    std::function<std::int64_t()> ClockMs;
    // How long a search for the stored recorder may take before the connect button is
    // offered again.
    int ConnectSearchMs = 30000;
    // Runs a modal dialog (the port dialog, the study parameters); tests answer it.
    std::function<int(QDialog&)> ExecDialog;
    // Folder and file choosers; an empty answer is a cancel.
    std::function<QString(const QString& start)> ChooseFolder;
    std::function<QString(const QString& suggested)> ChooseExportFile;
    std::function<QString(const QString& startDir)> ChooseRecordFile;

    // Actions behind the buttons.
    void ConnectAction();
    void StartAction();
    void SaveAction();
    void ShowPortDialog();
    void SelectRecordsDir();
    void ExportEdf();
    void HolterStudyAction();
    void HolterChangeAction();
    void HolterModeAction();
    void ShowLogPanel(bool show);
    void FlashFirmware(int which);  // 0 Flash0, 1 Flash1, 2 FlashEcg

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildUi();
    QWidget* BuildControlPanel();
    QWidget* BuildEcgPanel();
    QWidget* BuildHolterPanels();
    QWidget* BuildLogPanel();
    void ApplyModeLayout();
    void RestorePlacement();
    void SavePlacement();
    void LoadLanguage();
    void RetranslateFixedTexts();
    QString T(int n) const { return fTexts.GetItems(n); }
    int Message(const QString& text, int kind, int buttons, const QString& caption = {});

    void PortFound(std::unique_ptr<TBasePort> port);
    void ReleaseProcessor();
    void UpdateConnectionDisplay();
    void OnRecorderInfo();
    void OnEcgData();
    void GoLive();
    void GoIdle();
    void StopLive();
    void DisplayUpdate();
    void RecordTick();
    void StartRecordingNow();
    void StopRecordingAndOpen();
    void SetCable(TCableID cable);
    void FillCableList(int modelCode);
    void SetFilterButtons(std::uint16_t filters);
    void FilterClicked(TFilterModule f, bool on);
    void TsrFilterToggled();
    void SetGainSelector(int code);
    void AddLogLine(const QString& line);
    void FlushLog();
    void SetFullLog(bool on);
    void SendFirmwareFile(const QString& relativeName, bool ecgModule);
    void ReadRecordingState();
    void ShowStatusModel(const QString& model, const QString& serial);

    TKelvorOptions fOptions;
    TKelvorFolders fFolders;
    std::unique_ptr<TKelvorConfig> fConfig;
    std::unique_ptr<TKelvorUserStore> fStore;
    TConstList fTexts;
    std::unique_ptr<TLocl> fLocl;
    QString fLanguageFile;
    std::unique_ptr<TMultiPortDiscovery> fDiscovery;
    std::unique_ptr<TBufEcgDataProcessor> fProcessor;
    std::unique_ptr<TFileRecorder> fFileRecorder;
    std::unique_ptr<TOpenRecord> fRecordFile;
    QFile fLogFile;

    bool fTsrMode = true;
    bool fManualConnect = false;
    bool fRememberAddress = true;
    bool fOpening = false;  // the port is being opened for this processor
    bool fClosing = false;
    bool fStreaming = false;
    bool fLive = false;
    bool fPendingCancel = false;
    bool fAwaitingCancel = false;  // stopped; the stream's end not yet reported
    bool fCableListLock = false;
    bool fCableNotConnectedShown = false;
    bool fFirstShow = true;
    bool fViewingFile = false;
    QString fPortAddress;
    QString fFileName;
    QString fRecordsDir;
    QString fFirmwareName;
    QString fPendingFirmware;  // sent once the reopened port is up
    TCableID fCable = cc2F;
    int fMeasFreq = 250;
    std::uint16_t fFilters = 0;
    std::int64_t fStartTick = 0;
    std::int64_t fRecStart = 0;
    int fErrorCount = 0;
    int fFrames = 0;
    int fFps = 0;
    std::int64_t fFpsWindowStart = 0;
    std::int64_t fStripUpdate = 0;
    QStringList fPendingLog;
    bool fLogFlushQueued = false;

    QTimer fDisplayTimer;
    QTimer fRecordTimer;
    QTimer fSearchTimer;

    // Widgets (owned by the window).
    TcvSignalEditor* fViewer = nullptr;
    TElectrodesColorCode* fElectrodes = nullptr;
    QPushButton *fBtnConnect = nullptr, *fBtnStart = nullptr, *fBtnSave = nullptr, *fBtnExit = nullptr,
                *fBtnRecordsDir = nullptr, *fBtnOpen = nullptr, *fBtnEdf = nullptr, *fBtnHolter = nullptr,
                *fBtnHolterChange = nullptr, *fBtnHolterMode = nullptr, *fBtnMeasAmp = nullptr,
                *fBtnMeasTime = nullptr, *fBtnMeasDelete = nullptr;
    QLabel* fStatusBox = nullptr;
    QLabel *fRecTime = nullptr, *fHr = nullptr, *fFpsLabel = nullptr, *fErrors = nullptr, *fVersion = nullptr,
           *fHolterDuration = nullptr, *fIdent = nullptr;
    QLabel* fStatusPanels[3] = {nullptr, nullptr, nullptr};
    QLineEdit* fMaxSec = nullptr;
    QComboBox* fCableBox = nullptr;
    QButtonGroup* fGainGroup = nullptr;
    std::vector<std::pair<TFilterModule, QToolButton*>> fFilterButtons;
    QCheckBox *fTsrFilter = nullptr, *fElectrodeControl = nullptr, *fScrolling = nullptr, *fFullLog = nullptr;
    QProgressBar* fBattery = nullptr;
    QPlainTextEdit* fLogText = nullptr;
    QWidget *fEcgPanel = nullptr, *fElectrodePanel = nullptr, *fStatsPanel = nullptr, *fLogPanel = nullptr,
            *fFilePanel = nullptr, *fMeasurePanel = nullptr, *fHolterPanel = nullptr, *fOpModePanel = nullptr,
            *fBaselinePanel = nullptr;
};

}  // namespace kelvor
