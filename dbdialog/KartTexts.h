#pragma once
// The dialog's texts by entry number of the "Kartbase" section of the translation
// table; a translation replaces entries, the Russian defaults fill the rest.
#include <QString>
#include <map>

namespace tessaryn::kart {

class TKartTexts {
public:
    QString operator()(int entry) const;
    void set(int entry, const QString& text) { overrides_[entry] = text; }
    static QString defaultText(int entry);  // empty for an unknown entry

private:
    std::map<int, QString> overrides_;
};

// Entry numbers used by name in the models.
namespace entry {
inline constexpr int kTabNum = 8, kLastName = 9, kComment = 15, kDateTime = 16;
inline constexpr int kMale = 20, kFemale = 21, kNewPatient = 22, kClose = 23;
inline constexpr int kEditRecord = 24, kDeletePatient = 25, kDeleteMeasurement = 26, kCommitHint = 27;
inline constexpr int kNoDataGroup = 28, kFirstMonth = 29, kPatientParams = 41, kCancel = 42;
inline constexpr int kError = 46, kNoDataState = 47, kNoDataDay = 48;
inline constexpr int kMeasParams = 49, kPatientWord = 50, kNewMeasTitle = 51, kUseForStat = 52;
inline constexpr int kPatientsGroup = 53, kMeasurementsGroup = 54;
inline constexpr int kAskDeleteMeasurements = 55, kAskDeletePatient = 56;
inline constexpr int kAskCloseUnsaved = 57, kAskSaveChanges = 58, kNeedPatientToSave = 59, kNeedPatientToChoose = 60;
inline constexpr int kBadTabNum = 61, kEmptyLastName = 62, kBadDate = 63, kNewPatientHint = 64;
}  // namespace entry

// Fixed texts that are not in the translation table.
namespace fixed {
inline const QString kMissingIndex = QStringLiteral("Отсутствующий индекс!");
inline const QString kLastNameTooLong = QStringLiteral("Поле \"Фамилия\" не может содержать более 25 символов");
inline const QString kFirstNameTooLong = QStringLiteral("Поле \"Имя\" не может содержать более 25 символов");
inline const QString kSecondNameTooLong = QStringLiteral("Поле \"Отчество\" не может содержать более 25 символов");
inline const QString kBadDateTime = QStringLiteral("Неверное значение поля \"Дата и время\"");
inline const QString kIndexNotNumeric = QStringLiteral("Поле \"Индекс\" может содержать только числовые значения.");
inline const QString kIndexDuplicate = QStringLiteral("Поле \"Индекс\" не должно содержать одинаковых значений.");
// A row with a title but no index would have no key to store.
inline const QString kIndexEmpty = QStringLiteral("Поле \"Индекс\" не может быть пустым, если задано значение.");
inline const QString kManagerTitle = QStringLiteral("Менеджер таблиц");
inline const QString kSave = QStringLiteral("Сохранить");
inline const QString kIndexColumn = QStringLiteral("Индекс");
inline const QString kValueColumn = QStringLiteral("Значение");
}  // namespace fixed

}  // namespace tessaryn::kart
