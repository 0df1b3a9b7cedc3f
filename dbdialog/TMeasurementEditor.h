#pragma once
// The measurement form's fields: the read-only start, the three index titles, the
// comment and the statistics flag. A new measurement (while saving) only fills its
// draft; an existing one is updated in the session.
#include <QStringList>
#include <optional>

#include "analysis/core/db/MeasurementDb.h"
#include "dbdialog/KartStatements.h"
#include "dbdialog/KartTexts.h"
#include "dbdialog/TIndexLookup.h"
#include "dbdialog/TKartSession.h"

namespace tessaryn::kart {

// What the form decides about a measurement being saved.
struct TMeasDraft {
    TDateTime start = 0.0;
    QVariant stress, stateOfHealth, dayAttrib;
    QString comment;
    bool usedForStat = true;
};

class TMeasurementEditor {
public:
    static TMeasurementEditor forNew(const TMeasDraft& draft, const QString& lastName, const TIndexLookups& lookups,
                                     const TKartTexts& texts);
    static TMeasurementEditor forExisting(const db::TMeasSummary& m, const QString& lastName,
                                          const TIndexLookups& lookups, const TKartTexts& texts);

    bool isNew() const { return id_ < 0; }
    std::int32_t id() const { return id_; }
    QString title() const;

    QStringList stressChoices() const;  // titles only
    QStringList stateChoices() const;   // titles, "<Нет данных>"
    QStringList dayChoices() const;     // titles, "<Нет данных>"

    QString startText, stress, stateOfHealth, dayType, comment;
    bool usedForStat = true;

    // The start could not be read back: "Неверное значение поля \"Дата и время\"".
    std::optional<QString> validate() const;
    // Keys are null for titles the tables do not have.
    std::optional<TMeasDraft> draft() const;
    // Updates an existing measurement; the message of a failed check, else nothing.
    std::optional<QString> save(TKartSession& session, DbStatus* dbStatus = nullptr) const;

private:
    TMeasurementEditor(const TIndexLookups& l, const TKartTexts& t, QString lastName)
        : lookups_(l), texts_(t), lastName_(std::move(lastName)) {}
    void fill(TDateTime start, const QVariant& stress, const QVariant& state, const QVariant& day);

    TIndexLookups lookups_;
    TKartTexts texts_;
    QString lastName_;
    std::int32_t id_ = -1;
    TDateTime originalStart_ = 0.0;  // kept whole: the text shows whole seconds only
};

}  // namespace tessaryn::kart
