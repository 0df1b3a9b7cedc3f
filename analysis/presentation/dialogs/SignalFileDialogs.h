#pragma once
// The commands "Сохранить в файл", "Загрузить из файла" and "Загрузить из файла
// Марволена": the file-name question, the remembered folder, the messages and the
// patient choice around the signal file images. A failed load leaves the current
// measurement as it was; a failed save leaves an existing file as it was.
#include <functional>
#include <optional>
#include <string>

#include "analysis/core/signal/TSignal.h"
#include "analysis/presentation/dialogs/FileNameAsker.h"
#include "platform/IniFile.h"

namespace tessaryn::dialogs {

// The database's patient choice: the chosen patient's identity, or nothing when no
// patient was chosen or no database is set.
using TPatientChooser = std::function<std::optional<TSignalIdentity>()>;

struct TFileDialogContext {
    platform::IniFile& settings;  // the program's settings file ([Settings_Paths])
    IFileNameAsker& asker;
    TPatientChooser choosePatient;  // empty: no database is set
    bool english = false;
};

inline constexpr const char* kSaveFilter =
    "Файлы Тессарина (*.tsr)|*.tsr|Фильтрованные сигналы (*.fpp)|*.fpp|Сглаженные сигналы (*.fpp)|*.fpp|"
    "R-R intervals (*.dtd)|*.dtd";
inline constexpr const char* kSaveFilterEng =
    "Tessaryn files (*.tsr)|*.tsr|Filtered signals (*.fpp)|*.fpp|Smoothed signals (*.fpp)|*.fpp|"
    "R-R интервалы (*.dtd)|*.dtd";
inline constexpr const char* kLoadFilter = "Файлы Тессарина (*.tsr)|*.tsr";
inline constexpr const char* kLoadFilterEng = "Tessaryn files (*.tsr)|*.tsr";
inline constexpr const char* kMarvolenFilter = "Файлы Марволена (*.ecg)|*.ecg";
inline constexpr const char* kMarvolenFilterEng = "Marvolen files (*.*)|*.*";

// "Сохранить в файл": the image of the chosen filter into the chosen file. True when
// a file was written.
bool SaveToFileDialog(const TSignal& signal, TFileDialogContext& context);

// "Загрузить из файла": a .tsr file as the current measurement, with the patient
// chosen in the database. True when the file was loaded.
bool LoadTsrFileDialog(TSignal& signal, TFileDialogContext& context);

// A partner recorder file: asked for when `path` is empty. `patientFromFile` takes the
// file's patient number for the caption (the partner watcher) instead of asking the
// database. Returns 0 on success and 1 on failure; `patientNumber` gets the file's
// patient number on success.
int LoadMarvolenFile(TSignal& signal, TFileDialogContext& context, const std::string& path, bool showErrors,
                     bool patientFromFile, int* patientNumber = nullptr);

}  // namespace tessaryn::dialogs
