#pragma once
// The editor of the four index tables: rows of (index text, title) per table, the
// checks made when leaving a table, and saving all four together.
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "dbdialog/KartStatements.h"
#include "dbdialog/TKartSession.h"

namespace tessaryn::kart {

class TIndexTablesEditor {
public:
    struct TRow {
        QString index, title;
        bool operator==(const TRow&) const = default;
    };

    static DbResult<TIndexTablesEditor> load(TDbConnection& db);
    static QStringList tableCaptions();  // "Группы", "Нагрузки", "Самочувствие", "Внешняя среда"

    std::vector<TRow>& rows(int table) { return tables_.at(static_cast<std::size_t>(table)); }
    const std::vector<TRow>& rows(int table) const { return tables_.at(static_cast<std::size_t>(table)); }

    void addRow(int table);
    // The last one; a table's only row is emptied instead.
    void deleteLastRow(int table);
    // Only digits go into the index column.
    static bool acceptsIndexChar(QChar c) { return c.isDigit(); }

    // Checks one table and drops its fully empty rows; the message of the first
    // fault, else nothing.
    std::optional<QString> check(int table);
    // Checks all tables, then replaces all four in one step. A fault or a failed
    // write leaves every table as it was. `failedTable` gets the table at fault.
    std::optional<QString> save(TKartSession& session, int* failedTable = nullptr, DbStatus* dbStatus = nullptr);

private:
    std::array<std::vector<TRow>, 4> tables_;
};

}  // namespace tessaryn::kart
