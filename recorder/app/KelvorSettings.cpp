/*
 * Chooses the program's data folder and keeps its settings in two stores. TKelvorConfig reads and
 * writes "config.ini" in the data folder through IniFile and saves after every setter.
 * TKelvorUserStore keeps per-user values in QSettings, under an application name that depends on
 * TSR mode. ChooseFolders prefers a folder given explicitly, then the program folder when it can
 * be written, then the user's data location. ReleaseFolders removes the check file that
 * ChooseFolders created.
 */
#include "recorder/app/KelvorSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kelvor {

namespace {

const std::string kConfig = "Configuration";
const std::string kWindow = "ECGFuncTestForm";

bool CanWriteIn(const QString& dir)
{
    // QTemporaryFile fills the XXXXXX with a unique name and removes the file when the probe is
    // destroyed, so a successful open proves the folder is writable and leaves nothing behind.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("probe-XXXXXX.tmp")));
    return probe.open();
}

// Only the low 7 bits name the cable; an unknown code keeps the mode's default.
TCableID CableOrDefault(int code, TCableID def)
{
    // Examples: 0x83 gives 3, which is kept when cCableCount exceeds 3. 0x80 gives 0, which falls
    // back to def, and so does any code from cCableCount up.
    code &= 0x7F;
    return code > 0 && code < cCableCount ? TCableID(code) : def;
}

}  // namespace

QString WithSeparator(QString dir)
{
    // An empty folder stays empty, so appending a file name gives a name relative to the current
    // folder rather than one under "/".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

TKelvorFolders ChooseFolders(const QString& programDir, const QString& dataDirOverride)
{
    TKelvorFolders f;
    f.ProgramDir = WithSeparator(programDir);
    if (!dataDirOverride.isEmpty()) {
        // The result of mkpath is not checked; the folder is used as given.
        QDir().mkpath(dataDirOverride);
        f.DataDir = WithSeparator(dataDirOverride);
        return f;
    }
    // A check file that could be created new proves the folder is ours to write in.
    QFile check(f.ProgramDir + QStringLiteral("chk.tmp"));
    // NewOnly fails when the file already exists, so CheckFile is set only for a file this call
    // created, and only that file is later removed by ReleaseFolders.
    if (check.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        check.close();
        f.DataDir = f.ProgramDir;
        f.CheckFile = check.fileName();
        return f;
    }
    // This path leaves CheckFile empty, so the leftover file stays in place.
    if (QFileInfo::exists(check.fileName()) && CanWriteIn(f.ProgramDir)) {
        // Left behind by a program that did not close normally: the folder is writable.
        f.DataDir = f.ProgramDir;
        return f;
    }
    // The fallback is a "Kelvor/" folder in the user's generic data location, created if it is
    // missing.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    f.DataDir = WithSeparator(base) + QStringLiteral("Kelvor/");
    QDir().mkpath(f.DataDir);
    return f;
}

void ReleaseFolders(const TKelvorFolders& folders)
{
    if (!folders.CheckFile.isEmpty()) QFile::remove(folders.CheckFile);
}

QString DefaultRecordsDir(const QString& programDir)
{
    if (CanWriteIn(programDir)) return WithSeparator(programDir) + QStringLiteral("Recs/");
    return WithSeparator(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)) +
           QStringLiteral("Kelvor/");
}

TKelvorConfig::TKelvorConfig(const QString& dataDir)
    : fFileName(WithSeparator(dataDir) + QStringLiteral("config.ini")), fIni(fFileName.toStdString())
{
    // TSR mode defaults to on, and any non-zero integer counts as on. It is read once here, so
    // later edits to the file do not change this object.
    fTsrMode = fIni.readInteger(kConfig, "TsrMode", 1) != 0;
}

void TKelvorConfig::Save()
{
    // A folder that cannot be written keeps the program running on its defaults.
    fIni.save();
}

QString TKelvorConfig::PortAddress() const
{
    return QString::fromStdString(fIni.readString(kConfig, "PortAddress", ""));
}

void TKelvorConfig::SetPortAddress(const QString& address)
{
    // Every setter writes the whole file at once through Save.
    fIni.writeString(kConfig, "PortAddress", address.toStdString());
    Save();
}

QString TKelvorConfig::RecorderModel() const
{
    return QString::fromStdString(fIni.readString(kConfig, "RecorderModel", ""));
}

QString TKelvorConfig::RecorderSerialNo() const
{
    return QString::fromStdString(fIni.readString(kConfig, "RecorderSerialNo", ""));
}

void TKelvorConfig::SetRecorder(const QString& model, const QString& serial)
{
    fIni.writeString(kConfig, "RecorderModel", model.toStdString());
    fIni.writeString(kConfig, "RecorderSerialNo", serial.toStdString());
    Save();
}

TCableID TKelvorConfig::CableCode() const
{
    // The default cable depends on the mode, and a stored code is still filtered through
    // CableOrDefault.
    const TCableID def = fTsrMode ? cc2F : cc3ABipolar;
    return CableOrDefault(fIni.readInteger(kConfig, "CableCode", int(def)), def);
}

void TKelvorConfig::SetCableCode(TCableID cable)
{
    fIni.writeInteger(kConfig, "CableCode", int(cable));
    Save();
}

int TKelvorConfig::MeasFreq() const
{
    // TSR mode always measures at 250 Hz, whatever the file holds. Otherwise a stored value of
    // zero or below also gives 250.
    if (fTsrMode) return 250;
    const int hz = fIni.readInteger(kConfig, "MeasFreq", 250);
    return hz > 0 ? hz : 250;
}

void TKelvorConfig::SetMeasFreq(int hz)
{
    fIni.writeInteger(kConfig, "MeasFreq", hz);
    Save();
}

bool TKelvorConfig::ShowLog() const
{
    return fIni.readInteger(kConfig, "ShowLog", 0) != 0;
}

void TKelvorConfig::SetShowLog(bool show)
{
    fIni.writeInteger(kConfig, "ShowLog", show ? 1 : 0);
    Save();
}

TWindowPlacement TKelvorConfig::Placement() const
{
    TWindowPlacement p;
    // Stored tells whether the section exists at all. Without it every field reads 0, so callers
    // should check Stored before using the sizes.
    p.Stored = fIni.hasSection(kWindow);
    p.Width = fIni.readInteger(kWindow, "Width", 0);
    p.Height = fIni.readInteger(kWindow, "Height", 0);
    p.Left = fIni.readInteger(kWindow, "Left", 0);
    p.Top = fIni.readInteger(kWindow, "Top", 0);
    p.State = fIni.readInteger(kWindow, "State", 0);
    return p;
}

void TKelvorConfig::SetPlacement(const TWindowPlacement& p)
{
    fIni.writeInteger(kWindow, "Width", p.Width);
    fIni.writeInteger(kWindow, "Height", p.Height);
    fIni.writeInteger(kWindow, "Left", p.Left);
    fIni.writeInteger(kWindow, "Top", p.Top);
    fIni.writeInteger(kWindow, "State", p.State);
    Save();
}

TKelvorUserStore::TKelvorUserStore(bool tsrMode)
    : fStore(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Orvanta"),
                                         tsrMode ? QStringLiteral("KelvorTsr") : QStringLiteral("Kelvor")))
{
}

TKelvorUserStore::~TKelvorUserStore() = default;

QString TKelvorUserStore::RecordsPath(const QString& defaultPath) const
{
    const QString p = fStore->value(QStringLiteral("RecordsPath")).toString();
    // A missing or empty stored path gives the caller's default.
    return p.isEmpty() ? defaultPath : p;
}

void TKelvorUserStore::SetRecordsPath(const QString& path)
{
    fStore->setValue(QStringLiteral("RecordsPath"), path);
    // sync writes the change at once instead of when the QSettings object is destroyed.
    fStore->sync();
}

int TKelvorUserStore::LangCode(int defaultCode) const
{
    bool ok = false;
    // toInt reports failure for a missing or non-numeric value, which then gives the default.
    const int code = fStore->value(QStringLiteral("LangCode")).toInt(&ok);
    return ok ? code : defaultCode;
}

void TKelvorUserStore::SetLangCode(int code)
{
    fStore->setValue(QStringLiteral("LangCode"), code);
    fStore->sync();
}

}  // namespace kelvor
