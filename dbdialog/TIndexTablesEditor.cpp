/*
 * Holds editable text copies of the four index tables, checks them and writes them back together
 * through the session. Rows stay as text until save, which validates each table in turn and
 * converts indices to ints only once all checks pass.
 */
#include "dbdialog/TIndexTablesEditor.h"

#include <set>

#include "dbdialog/KartTexts.h"

namespace tessaryn::kart {

DbResult<TIndexTablesEditor> TIndexTablesEditor::load(TDbConnection& db) {
    using R = DbResult<TIndexTablesEditor>;
    TIndexTablesEditor e;
    for (int t = 0; t < 4; ++t) {
        auto rows = readIndexTable(db, static_cast<IndexTable>(t));
        if (!rows.ok()) return R::fail(rows.status());
        for (const TIndexRow& r : *rows.value) e.rows(t).push_back({QString::number(r.key), r.title});
        // An empty table still gets one blank row to edit.
        if (e.rows(t).empty()) e.rows(t).push_back({});
    }
    return R::of(std::move(e));
}

QStringList TIndexTablesEditor::tableCaptions() {
    return {QStringLiteral("Группы"), QStringLiteral("Нагрузки"), QStringLiteral("Самочувствие"),
            QStringLiteral("Внешняя среда")};
}

void TIndexTablesEditor::addRow(int table) { rows(table).push_back({}); }

void TIndexTablesEditor::deleteLastRow(int table) {
    auto& r = rows(table);
    if (r.size() > 1)
        r.pop_back();
    else if (r.size() == 1)
        r.front() = {};
}

std::optional<QString> TIndexTablesEditor::check(int table) {
    auto& r = rows(table);
    // Rows blank in both fields are removed in place before checking, but a title of spaces keeps
    // its row. Example: rows "3"/"A", blank, "3"/"B" lose the blank and then fail as duplicates.
    std::erase_if(r, [](const TRow& row) { return row.index.trimmed().isEmpty() && row.title.isEmpty(); });
    std::set<int> seen;
    for (const TRow& row : r) {
        if (row.index.trimmed().isEmpty()) return fixed::kIndexEmpty;
        bool ok = false;
        const int key = row.index.trimmed().toInt(&ok);
        if (!ok) return fixed::kIndexNotNumeric;
        if (!seen.insert(key).second) return fixed::kIndexDuplicate;
    }
    return std::nullopt;
}

std::optional<QString> TIndexTablesEditor::save(TKartSession& session, int* failedTable, DbStatus* dbStatus) {
    std::array<std::vector<TIndexRow>, 4> replacement;
    for (int t = 0; t < 4; ++t) {
        // Stops at the first table that fails and reports its number. Tables checked before it
        // have already lost their blank rows.
        if (auto e = check(t)) {
            if (failedTable) *failedTable = t;
            return e;
        }
        for (const TRow& row : rows(t)) replacement[static_cast<std::size_t>(t)].push_back({row.index.trimmed().toInt(), row.title});
    }
    const DbStatus s = session.change([&](TDbConnection& db) { return replaceIndexTables(db, replacement); });
    if (dbStatus) *dbStatus = s;
    // A database failure is reported only through dbStatus; the return value stays empty.
    return std::nullopt;
}

}  // namespace tessaryn::kart
