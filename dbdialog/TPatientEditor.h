#pragma once
// The fields of the patient form, its choice lists and its checks; saving inserts a
// new patient or updates an existing one inside the dialog's session.
#include <QStringList>
#include <optional>

#include "analysis/core/db/MeasurementDb.h"
#include "dbdialog/KartTexts.h"
#include "dbdialog/TIndexLookup.h"
#include "dbdialog/TKartSession.h"

namespace tessaryn::kart {

class TPatientEditor {
public:
    enum class Field { TabNum, LastName, FirstName, SecondName, Day, Month, Year, Group, Comment };
    struct TFieldError {
        Field field;
        QString message;
    };

    // A new patient under the counter's current value: sex "-", 1 January 1970, no group.
    static TPatientEditor forNew(std::int32_t counterValue, const TIndexLookup& classes, const TKartTexts& texts);
    // An existing patient as the grid shows it.
    static TPatientEditor forExisting(const db::TPatientRec& patient, const TIndexLookup& classes,
                                      const TKartTexts& texts);

    bool isNew() const { return isNew_; }
    std::int32_t key() const { return key_; }
    QString title() const { return texts_(entry::kPatientParams); }

    // Choice lists; the last entry "-" (or "<Нет данных>" for the group) means none.
    QStringList sexChoices() const;    // "Ж", "М", "-"
    QStringList dayChoices() const;    // "1" … "31", "-"
    QStringList monthChoices() const;  // the twelve month names, "-"
    QStringList yearChoices() const;   // 1900 … this year, "-"
    QStringList groupChoices() const;  // titles, "<Нет данных>"

    QString tabNum, lastName, firstName, secondName, comment;
    QString sex, day, month, year, group;  // the chosen texts of the lists

    // The first failing check in form order, or nothing.
    std::optional<TFieldError> validate() const;
    // The record that would be stored; only meaningful after validate() passed.
    db::TPatientRec record() const;
    // Checks, then writes the patient and the derived rows' copy of their fields.
    std::optional<TFieldError> save(TKartSession& session, DbStatus* dbStatus = nullptr) const;

private:
    TPatientEditor(const TIndexLookup& classes, const TKartTexts& texts) : classes_(classes), texts_(texts) {}
    QVariant birthDate() const;  // QDate, null when any part is "-"

    TIndexLookup classes_;
    TKartTexts texts_;
    bool isNew_ = true;
    std::int32_t key_ = -1;
};

}  // namespace tessaryn::kart
