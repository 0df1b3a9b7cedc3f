#pragma once
// Where the recorder program keeps things and what it remembers: config.ini in the data
// folder (the acquisition set-up and the window's placement), the per-user store (records
// folder and language) and the folders themselves. No widgets, so tests read it directly.
#include "platform/IniFile.h"
#include "recorder/data/EcgTables.h"

#include <QString>

#include <memory>

class QSettings;

namespace kelvor {

struct TKelvorFolders {
    QString ProgramDir;  // language/, fw/ and the default data and records folders
    QString DataDir;     // config.ini and log/; ends with '/'
    QString CheckFile;   // "chk.tmp" when the data folder is the program folder, else empty
};

// Data folder: the program folder when "chk.tmp" can be created there (it is left in place
// until ReleaseFolders), else the user's data folder + "Kelvor/", created when missing.
// `dataDirOverride`, when given, is taken as it is (tests and benchmarks).
TKelvorFolders ChooseFolders(const QString& programDir, const QString& dataDirOverride = {});
void ReleaseFolders(const TKelvorFolders& folders);
// Program folder + "Recs/" when the program folder is writable, else documents + "Kelvor/".
QString DefaultRecordsDir(const QString& programDir);
// A folder with a trailing separator.
QString WithSeparator(QString dir);

struct TWindowPlacement {
    int Width = 0, Height = 0, Left = 0, Top = 0;
    int State = 0;  // 0 normal, 1 minimised, 2 maximised
    bool Stored = false;
};

// config.ini, section "Configuration": every read ignores bad values and keeps the
// default; every change is written at once.
class TKelvorConfig {
public:
    explicit TKelvorConfig(const QString& dataDir);

    bool TsrMode() const { return fTsrMode; }
    QString PortAddress() const;
    void SetPortAddress(const QString& address);
    QString RecorderModel() const;
    QString RecorderSerialNo() const;
    void SetRecorder(const QString& model, const QString& serial);
    TCableID CableCode() const;
    void SetCableCode(TCableID cable);
    int MeasFreq() const;  // 250 in the .tsr mode whatever is stored
    void SetMeasFreq(int hz);
    bool ShowLog() const;
    void SetShowLog(bool show);

    TWindowPlacement Placement() const;
    void SetPlacement(const TWindowPlacement& p);

    const QString& FileName() const { return fFileName; }

private:
    void Save();
    QString fFileName;
    platform::IniFile fIni;
    bool fTsrMode = true;
};

// The per-user store of the program (organisation "Orvanta", application "Kelvor", or
// "KelvorTsr" in the .tsr mode): RecordsPath and LangCode.
class TKelvorUserStore {
public:
    explicit TKelvorUserStore(bool tsrMode);
    ~TKelvorUserStore();
    QString RecordsPath(const QString& defaultPath) const;
    void SetRecordsPath(const QString& path);
    int LangCode(int defaultCode) const;
    void SetLangCode(int code);

private:
    std::unique_ptr<QSettings> fStore;
};

}  // namespace kelvor
