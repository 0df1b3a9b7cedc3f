#pragma once
// The tables of the measurement database, in the column order the inserts use.
#include <QString>
#include <QStringList>
#include <span>

namespace tessaryn::db {

class TDbDialect;

struct TColumn {
    const char* name;
    const char* type;         // legacy type name, mapped by the dialect
    const char* constraint;   // extra clause ("NOT NULL PRIMARY KEY", ...) or ""
};

struct TTable {
    const char* name;
    std::span<const TColumn> columns;
    const char* tail;  // table constraints after the columns, or ""
};

// Every table a new database holds, in creation order (parents first).
std::span<const TTable> schemaTables();
// The tables an existing file must have to be taken as a measurement database.
QStringList requiredTableNames();

// "create table <name>(<col> <type> <constraint>,...)" in the dialect's types.
QString createTableStatement(const TTable& table, const TDbDialect& dialect);

// EXP_ATTRIBUTES: created by the application when missing, 75 columns.
const TTable& expAttributesTable();
inline constexpr int kExpAttributesColumns = 75;

}  // namespace tessaryn::db
