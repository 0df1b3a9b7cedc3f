/*
 * Maps keys of one index table to titles and back. It loads all four lookups from the database in
 * kIndexTables order, and a failure on any table fails the whole load.
 */
#include "dbdialog/TIndexLookup.h"

#include "dbdialog/KartTexts.h"

namespace tessaryn::kart {

QString TIndexLookup::titleOf(const QVariant& key) const {
    if (key.isNull() || key.toString().trimmed().isEmpty()) return {};
    bool ok = false;
    // The key is read through its text, so an int 7 and a string " 7 " both find key 7, while a
    // non-numeric key counts as missing.
    const int k = key.toString().trimmed().toInt(&ok);
    if (ok)
        for (const TIndexRow& r : rows_)
            if (r.key == k) return r.title;
    return fixed::kMissingIndex;
}

QVariant TIndexLookup::keyOf(const QString& title) const {
    for (const TIndexRow& r : rows_)
        if (r.title == title) return r.key;
    return QVariant(QMetaType::fromType<int>());
}

QStringList TIndexLookup::titles() const {
    QStringList out;
    for (const TIndexRow& r : rows_) out << r.title;
    return out;
}

DbResult<TIndexLookups> TIndexLookups::load(TDbConnection& db) {
    using R = DbResult<TIndexLookups>;
    TIndexLookups out;
    TIndexLookup* targets[] = {&out.classes, &out.stresses, &out.statesOfHealth, &out.dayTypes};
    for (int i = 0; i < 4; ++i) {
        auto rows = readIndexTable(db, static_cast<IndexTable>(i));
        if (!rows.ok()) return R::fail(rows.status());
        *targets[i] = TIndexLookup(std::move(*rows.value));
    }
    return R::of(std::move(out));
}

}  // namespace tessaryn::kart
