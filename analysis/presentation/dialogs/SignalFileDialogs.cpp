/*
 * Implements the save and load commands around the signal file formats. Each command asks for a
 * file name through the context's asker, starting in a remembered folder. It then builds or reads
 * the file bytes and reports any failure in a message box. Loads feed the samples into the signal
 * under the chosen patient's identity and restore the previous identity when the load is refused.
 * Saves go through a temporary file.
 */
#include "analysis/presentation/dialogs/SignalFileDialogs.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "analysis/core/files/MarvolenFile.h"
#include "analysis/core/files/TsrFile.h"
#include "analysis/core/signal/SignalFiles.h"
#include "analysis/presentation/dialogs/RememberedFolder.h"
#include "platform/MessageBox.h"

namespace tessaryn::dialogs {

namespace {

using platform::MessageButtons;
using platform::MessageKind;
using platform::MessageResult;

void showError(const TFileDialogContext& c, const std::string& text) {
    platform::messageBox(text, c.english ? "Error" : "Ошибка", MessageKind::Error);
}

bool exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    return std::filesystem::exists(path, ec);
}

// Through a temporary file in the same folder, renamed over the target only when
// every byte is written: a failed save never destroys the file it was to replace.
bool writeAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const auto size = static_cast<qint64>(bytes.size());
    // On a short write, commit() after cancelWriting() does not replace the target, so the old
    // file survives and false is returned.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

std::optional<std::vector<std::uint8_t>> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only a stream error (badbit) rejects what was read.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string tsrFailureText(TsrError error) {
    switch (error) {
        case TsrError::BadMagic:
        case TsrError::TruncatedHeader:
        case TsrError::UnknownSampleType:
            return "Неизвестный формат данных.";
        case TsrError::TruncatedData:
            return "Неожиданный конец файла.";
        default:
            return "Ошибка";
    }
}

std::optional<TSignalIdentity> choosePatient(const TFileDialogContext& c) {
    // An empty chooser, meaning no database is set, is treated the same as a choice with no
    // patient.
    return c.choosePatient ? c.choosePatient() : std::nullopt;
}

// Feeds the whole measurement with the given identity; on refusal the previous
// identity comes back, so a failed load changes nothing the user sees.
bool loadWithIdentity(TSignal& signal, const std::optional<TSignalIdentity>& patient,
                      const std::vector<double>& samplesMv, TDateTime start, const std::string& who,
                      double samplePeriod) {
    const TSignalIdentity previous = signal.identity();
    // ClockAxis is saved so that a refused load puts it back together with the identity.
    const bool clockAxis = signal.ClockAxis;
    // Without a chosen patient, the measurement loads with a cleared identity rather than the
    // previous one.
    signal.ClearIdentity();
    if (patient) signal.identity() = *patient;
    // The caption is the name, " - ", then the start's date-time text, e.g. "Пациент 12 - "
    // followed by that text.
    if (!loadStoredSignal(signal, samplesMv, start, who + " - " + dateTimeText(start), samplePeriod)) {
        signal.identity() = previous;
        signal.ClockAxis = clockAxis;
        return false;
    }
    signal.setUnchanged(true);
    return true;
}

}  // namespace

bool SaveToFileDialog(const TSignal& signal, TFileDialogContext& context) {
    // The destructor writes back the folder of the last chosen name on every return after a
    // choice, even when the save then fails.
    TRememberedFolder folder(context.settings, kPurposeSignalFiles);
    TFileQuestion question{TFileQuestion::Mode::Save, context.english ? "Enter filename" : "Введите имя файла",
                           context.english ? kSaveFilterEng : kSaveFilter, folder.folder()};
    std::optional<TFileAnswer> answer;
    // Repeats until the user picks a name that does not exist, agrees to overwrite, or cancels.
    // After a "No", the next dialog starts in the refused file's folder.
    for (;;) {
        answer = context.asker.ask(question);
        if (!answer) return false;
        folder.chose(answer->path);
        question.folder = folder.folder();
        if (!exists(answer->path)) break;
        const QByteArray text = QString::asprintf("Файл %s уже существует. Перезаписать?", answer->path.c_str()).toUtf8();
        if (platform::messageBox(text.toStdString(), context.english ? "Confirmation" : "Подтверждение",
                                 MessageKind::Question, MessageButtons::YesNo) == MessageResult::Yes)
            break;
    }
    // The 1-based filter position selects the image, in kSaveFilter's order (1 .tsr through 4
    // .dtd). An empty image means nothing is saved and no file is touched.
    const std::vector<std::uint8_t> image = BuildFileImage(signal, answer->filterIndex);
    if (image.empty()) {
        platform::messageBox("Нет данных для сохранения", context.english ? "Warning" : "Предупреждение",
                             MessageKind::Warning);
        return false;
    }
    if (!writeAtomically(answer->path, image)) {
        showError(context, "Не удаётся создать файл " + answer->path);
        return false;
    }
    return true;
}

bool LoadTsrFileDialog(TSignal& signal, TFileDialogContext& context) {
    TRememberedFolder folder(context.settings, kPurposeSignalFiles);
    const auto answer = context.asker.ask(
        {TFileQuestion::Mode::Open, {}, context.english ? kLoadFilterEng : kLoadFilter, folder.folder()});
    if (!answer) return false;
    // The folder is remembered even if reading the file fails afterwards.
    folder.chose(answer->path);

    const auto bytes = readWhole(answer->path);
    if (!bytes) {
        showError(context, "Не удаётся открыть файл " + answer->path);
        return false;
    }
    TsrResult<TsrSignal> read = readTsr(*bytes);
    if (!read.ok()) {
        showError(context, tsrFailureText(read.error));
        return false;
    }
    TsrSignal& file = *read.value;
    halveOneMsRate(file);
    // A file without samples would replace the measurement with nothing.
    if (file.samplesMv.empty()) {
        showError(context, "Ошибка");
        return false;
    }

    const auto patient = choosePatient(context);
    // Falls back to a fixed caption when no patient was chosen or the patient has no name.
    const std::string who = patient && !patient->PatientName.empty()
                                ? patient->PatientName
                                : (context.english ? "Measurement from file" : "Измерение из файла");
    if (!loadWithIdentity(signal, patient, file.samplesMv, toDateTime(file.header.start), who,
                          file.header.samplePeriodSec)) {
        showError(context, "Ошибка");
        return false;
    }
    return true;
}

int LoadMarvolenFile(TSignal& signal, TFileDialogContext& context, const std::string& path, bool showErrors,
                     bool patientFromFile, int* patientNumber) {
    // A given path skips both the dialog and the remembered folder.
    std::string chosen = path;
    if (chosen.empty()) {
        TRememberedFolder folder(context.settings, kPurposeMarvolenFiles);
        const auto answer = context.asker.ask(
            {TFileQuestion::Mode::Open, {}, context.english ? kMarvolenFilterEng : kMarvolenFilter, folder.folder()});
        // A cancelled dialog counts as failure (1) and shows no message, whatever showErrors says.
        if (!answer) return 1;
        folder.chose(answer->path);
        chosen = answer->path;
    }

    const MarvolenResult read = readMarvolenFile(chosen);
    if (!read.ok()) {
        // With showErrors false, failures stay silent but still return 1.
        if (showErrors) showError(context, marvolenFailureText(chosen, read.error));
        return 1;
    }
    const MarvolenRecording& file = *read.value;

    std::optional<TSignalIdentity> patient;
    std::string who;
    // No identity is passed here, so loadWithIdentity clears it; patient number 12 gives the
    // caption "Пациент 12".
    if (patientFromFile) {
        who = "Пациент " + std::to_string(file.patientNumber);
    } else {
        patient = choosePatient(context);
        who = patient && !patient->PatientName.empty() ? patient->PatientName : "Измерение из файла Марволена";
    }
    if (!loadWithIdentity(signal, patient, file.samplesMv, toDateTime(file.start), who, file.samplePeriodSec)) {
        if (showErrors) showError(context, "Ошибка");
        return 1;
    }
    // Written only on success; on failure the caller's value is left untouched.
    if (patientNumber) *patientNumber = file.patientNumber;
    return 0;
}

}  // namespace tessaryn::dialogs
