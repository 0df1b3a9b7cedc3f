/*
 * Keeps the patient form's texts, builds its choice lists and converts between those texts and a
 * db::TPatientRec. forNew seeds defaults and uses the counter value as both key and tab number.
 * forExisting turns a stored record into texts, mapping nulls and unknown values to "-" or to the
 * no-group title. save runs validate and builds the record. Inside one session change it then
 * inserts or updates the patient and, only if that succeeded, calls updatePatientExpAttributes.
 * The database outcome goes only to the optional status pointer.
 */
#include "dbdialog/TPatientEditor.h"

#include <QDate>

#include "dbdialog/KartStatements.h"

namespace tessaryn::kart {

namespace {
// This entry is the last one in the sex, day, month and year lists and stands for no value.
const QString kNone = QStringLiteral("-");
constexpr int kFirstYear = 1900;
}  // namespace

TPatientEditor TPatientEditor::forNew(std::int32_t counterValue, const TIndexLookup& classes, const TKartTexts& texts) {
    TPatientEditor e(classes, texts);
    e.isNew_ = true;
    e.key_ = counterValue;
    e.tabNum = QString::number(counterValue);
    e.sex = kNone;
    e.day = QStringLiteral("1");
    e.month = texts(entry::kFirstMonth);
    e.year = QStringLiteral("1970");
    e.group = texts(entry::kNoDataGroup);
    return e;
}

TPatientEditor TPatientEditor::forExisting(const db::TPatientRec& p, const TIndexLookup& classes,
                                           const TKartTexts& texts) {
    TPatientEditor e(classes, texts);
    e.isNew_ = false;
    e.key_ = p.key;
    // A null tab number shows as empty text, which validate accepts and record stores back as a
    // null int.
    e.tabNum = p.tabNum.isNull() ? QString() : QString::number(p.tabNum.toInt());
    e.lastName = QString::fromStdString(p.lastName);
    e.firstName = QString::fromStdString(p.firstName);
    e.secondName = QString::fromStdString(p.secondName);
    e.comment = QString::fromStdString(p.comment);
    // Any nonzero stored sex shows as male and zero as female.
    e.sex = p.sex.isNull() ? kNone : texts(p.sex.toInt() != 0 ? entry::kMale : entry::kFemale);
    const QDate d = p.birthDate.isNull() ? QDate() : p.birthDate.toDate();
    e.day = d.isValid() ? QString::number(d.day()) : kNone;
    // Month names are consecutive text entries; for example, March (month 3) reads entry
    // kFirstMonth + 2.
    e.month = d.isValid() ? texts(entry::kFirstMonth + d.month() - 1) : kNone;
    e.year = d.isValid() ? QString::number(d.year()) : kNone;
    const QString title = classes.titleOf(p.classKey);
    // A key whose title is empty or not in the list falls back to the no-group text, which
    // groupChoices appends last so the combo can show it.
    e.group = title.isEmpty() || !classes.titles().contains(title) ? texts(entry::kNoDataGroup) : title;
    return e;
}

QStringList TPatientEditor::sexChoices() const { return {texts_(entry::kFemale), texts_(entry::kMale), kNone}; }

QStringList TPatientEditor::dayChoices() const {
    QStringList out;
    // Every month offers 31 days; impossible combinations are caught later by birthDate.
    for (int d = 1; d <= 31; ++d) out << QString::number(d);
    return out << kNone;
}

QStringList TPatientEditor::monthChoices() const {
    QStringList out;
    for (int m = 0; m < 12; ++m) out << texts_(entry::kFirstMonth + m);
    return out << kNone;
}

// Up to the current year: a fixed last year would make newborns impossible to enter.
QStringList TPatientEditor::yearChoices() const {
    QStringList out;
    // The current year is read on each call, so the list grows with the calendar.
    for (int y = kFirstYear; y <= QDate::currentDate().year(); ++y) out << QString::number(y);
    return out << kNone;
}

QStringList TPatientEditor::groupChoices() const { return classes_.titles() << texts_(entry::kNoDataGroup); }

QVariant TPatientEditor::birthDate() const {
    // Any "-" part gives a typed null QDate, which is a valid QVariant, so an unknown birth date
    // passes validate.
    if (day == kNone || month == kNone || year == kNone) return QVariant(QMetaType::fromType<QDate>());
    const int m = monthChoices().indexOf(month) + 1;
    const QDate d(year.toInt(), m, day.toInt());
    // An impossible date returns an untyped QVariant; for example, 31, February, 2023 makes the
    // QDate invalid, and validate then reports the Day field.
    return d.isValid() && m > 0 ? QVariant(d) : QVariant();
}

std::optional<TPatientEditor::TFieldError> TPatientEditor::validate() const {
    // An empty tab number is allowed; a non-numeric one such as "12a" fails the toInt check.
    if (!tabNum.trimmed().isEmpty()) {
        bool ok = false;
        tabNum.trimmed().toInt(&ok);
        if (!ok) return TFieldError{Field::TabNum, texts_(entry::kBadTabNum)};
    }
    if (lastName.trimmed().isEmpty()) return TFieldError{Field::LastName, texts_(entry::kEmptyLastName)};
    // The length limits are checked on the untrimmed text.
    if (lastName.size() > db::kMaxNameLength) return TFieldError{Field::LastName, fixed::kLastNameTooLong};
    if (firstName.size() > db::kMaxNameLength) return TFieldError{Field::FirstName, fixed::kFirstNameTooLong};
    if (secondName.size() > db::kMaxNameLength) return TFieldError{Field::SecondName, fixed::kSecondNameTooLong};
    // An invalid QVariant (not a null date) marks an impossible date such as 31 February.
    if (!birthDate().isValid()) return TFieldError{Field::Day, texts_(entry::kBadDate)};
    return std::nullopt;
}

db::TPatientRec TPatientEditor::record() const {
    db::TPatientRec p;
    p.key = key_;
    p.tabNum = tabNum.trimmed().isEmpty() ? QVariant(QMetaType::fromType<int>()) : QVariant(tabNum.trimmed().toInt());
    p.lastName = lastName.toStdString();
    p.firstName = firstName.toStdString();
    p.secondName = secondName.toStdString();
    p.comment = comment.toStdString();
    const int sexIndex = sexChoices().indexOf(sex);  // 0 female, 1 male
    // The "-" entry has index 2 and any unknown text -1, and both store a null sex.
    p.sex = sexIndex == 0 || sexIndex == 1 ? QVariant(sexIndex) : QVariant(QMetaType::fromType<int>());
    p.classKey = classes_.keyOf(group);
    p.birthDate = birthDate();
    return p;
}

std::optional<TPatientEditor::TFieldError> TPatientEditor::save(TKartSession& session, DbStatus* dbStatus) const {
    if (auto e = validate()) return e;
    const db::TPatientRec p = record();
    const DbStatus s = session.change([&](TDbConnection& db) {
        // The attributes are updated only after the insert or update succeeded, and only that
        // first status is returned.
        DbStatus r = isNew_ ? insertPatientWithKey(db, p) : updatePatient(db, p);
        if (r.ok()) updatePatientExpAttributes(db, p);
        return r;
    });
    if (dbStatus) *dbStatus = s;
    // Success here means only that the checks passed; the write's result is in dbStatus.
    return std::nullopt;
}

}  // namespace tessaryn::kart
