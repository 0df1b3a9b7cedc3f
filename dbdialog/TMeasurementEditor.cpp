/*
 * Holds the measurement form's editable texts and turns them back into a draft or a database
 * update. forNew builds it from a draft and forExisting from a stored summary and its id; both run
 * fill, which turns the start into text and each index key into a lookup title. When a title is
 * not in its table, fill uses a fixed fallback text instead. validate and draft read the start
 * text back. save validates and, only for an existing measurement, writes the draft through the
 * session and reports the database outcome through the optional status pointer.
 */
#include "dbdialog/TMeasurementEditor.h"

#include "dbdialog/KartLists.h"

namespace tessaryn::kart {

void TMeasurementEditor::fill(TDateTime start, const QVariant& s, const QVariant& state, const QVariant& day) {
    // Kept so that draft can return the exact stored start when the user did not edit its text.
    originalStart_ = start;
    startText = kart::startText(start);
    const QString st = lookups_.stresses.titleOf(s);
    // Stress falls back to the error text, which stressChoices does not list; state and day fall
    // back to the no-data entries that their choice lists append last.
    stress = lookups_.stresses.titles().contains(st) ? st : texts_(entry::kError);
    const QString sh = lookups_.statesOfHealth.titleOf(state);
    stateOfHealth = lookups_.statesOfHealth.titles().contains(sh) ? sh : texts_(entry::kNoDataState);
    const QString dt = lookups_.dayTypes.titleOf(day);
    dayType = lookups_.dayTypes.titles().contains(dt) ? dt : texts_(entry::kNoDataDay);
}

TMeasurementEditor TMeasurementEditor::forNew(const TMeasDraft& d, const QString& lastName,
                                              const TIndexLookups& lookups, const TKartTexts& texts) {
    TMeasurementEditor e(lookups, texts, lastName);
    e.fill(d.start, d.stress, d.stateOfHealth, d.dayAttrib);
    e.comment = d.comment;
    // A new measurement starts counted for statistics, whatever flag the draft carried.
    e.usedForStat = true;
    return e;
}

TMeasurementEditor TMeasurementEditor::forExisting(const db::TMeasSummary& m, const QString& lastName,
                                                   const TIndexLookups& lookups, const TKartTexts& texts) {
    TMeasurementEditor e(lookups, texts, lastName);
    // The id is set only here; forNew leaves it at -1, which is what isNew tests.
    e.id_ = m.id;
    e.fill(m.start, m.stress, m.stateOfHealth, m.dayAttrib);
    e.comment = QString::fromStdString(m.comment);
    e.usedForStat = m.usedForStat;
    return e;
}

QString TMeasurementEditor::title() const {
    if (isNew()) return texts_(entry::kNewMeasTitle) + lastName_ + QStringLiteral(")");
    return texts_(entry::kMeasParams) + QStringLiteral(" (") + texts_(entry::kPatientWord) + u' ' + lastName_ +
           QStringLiteral(")");
}

QStringList TMeasurementEditor::stressChoices() const { return lookups_.stresses.titles(); }
QStringList TMeasurementEditor::stateChoices() const {
    // The no-data entry is appended so that fill's fallback title can be selected in the list.
    return lookups_.statesOfHealth.titles() << texts_(entry::kNoDataState);
}
QStringList TMeasurementEditor::dayChoices() const { return lookups_.dayTypes.titles() << texts_(entry::kNoDataDay); }

std::optional<QString> TMeasurementEditor::validate() const {
    if (!startFromText(startText)) return fixed::kBadDateTime;
    return std::nullopt;
}

std::optional<TMeasDraft> TMeasurementEditor::draft() const {
    const auto start = startFromText(startText);
    if (!start) return std::nullopt;
    TMeasDraft d;
    // For example, a start of 12:00:00.4 shows as whole seconds; if that text is unchanged, the
    // draft keeps 12:00:00.4 rather than the parsed whole second.
    d.start = startText == kart::startText(originalStart_) ? originalStart_ : *start;
    d.stress = lookups_.stresses.keyOf(stress);
    d.stateOfHealth = lookups_.statesOfHealth.keyOf(stateOfHealth);
    d.dayAttrib = lookups_.dayTypes.keyOf(dayType);
    d.comment = comment;
    d.usedForStat = usedForStat;
    return d;
}

std::optional<QString> TMeasurementEditor::save(TKartSession& session, DbStatus* dbStatus) const {
    if (auto e = validate()) return e;
    if (isNew()) return std::nullopt;  // the caller stores the draft with the new measurement
    // The dereference relies on validate having just parsed the same start text.
    const TMeasDraft d = *draft();
    TMeasEdit m{id_, d.start, d.stress, d.stateOfHealth, d.dayAttrib, d.comment, d.usedForStat};
    const DbStatus s = session.change([&](TDbConnection& db) { return updateMeasurement(db, m); });
    // The write's outcome goes only to dbStatus; the returned value stays empty even when the
    // update failed.
    if (dbStatus) *dbStatus = s;
    return std::nullopt;
}

}  // namespace tessaryn::kart
