#pragma once
// Key <-> title of one index table, in the table's order.
#include <QStringList>
#include <QVariant>
#include <vector>

#include "dbdialog/KartStatements.h"

namespace tessaryn::kart {

class TIndexLookup {
public:
    TIndexLookup() = default;
    explicit TIndexLookup(std::vector<TIndexRow> rows) : rows_(std::move(rows)) {}
    // Empty for a null or empty key; "Отсутствующий индекс!" for an unknown one.
    QString titleOf(const QVariant& key) const;
    // The key of the first row with exactly this title, or null.
    QVariant keyOf(const QString& title) const;
    QStringList titles() const;
    const std::vector<TIndexRow>& rows() const { return rows_; }

private:
    std::vector<TIndexRow> rows_;
};

struct TIndexLookups {
    TIndexLookup classes, stresses, statesOfHealth, dayTypes;
    static DbResult<TIndexLookups> load(TDbConnection& db);
};

}  // namespace tessaryn::kart
