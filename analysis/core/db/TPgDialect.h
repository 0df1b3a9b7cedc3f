#pragma once
// PostgreSQL, for a database several workstations share. Addresses are
// "postgresql://user@host:port/dbname"; the password never travels in one: libpq
// reads ~/.pgpass (or the file PGPASSFILE names) or PGPASSWORD.
#include <QStringList>
#include <optional>

#include "analysis/core/db/TDbDialect.h"

namespace tessaryn::db {

class TPgDialect final : public TDbDialect {
public:
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString columnType(const QString& legacyType) const override;
    // Read committed; the counter row is locked by the read itself (lockRowClause).
    QString beginWriteStatement() const override { return QStringLiteral("BEGIN"); }
    // Bound as text and stored in a timestamp(3) column: the server parses it.
    QVariant dateTimeValue(TDateTime t) const override;
    TDateTime dateTimeFrom(const QVariant& v) const override;
    bool isServer() const override { return true; }
    QString lockRowClause() const override { return QStringLiteral(" for update"); }
    QString listTablesStatement() const override {
        return QStringLiteral("select table_name from information_schema.tables "
                              "where table_schema=current_schema() and table_type='BASE TABLE'");
    }
    DbStatus statusOf(const QSqlError& error, const std::string& what) const override;
};

struct TPgLocation {
    QString host;
    int port = 5432;
    QString user;      // empty: libpq's default (the login name)
    QString database;
    QStringList options;  // "key=value" from the query part (sslmode=require, ...)
    // "host:port/dbname" for messages.
    std::string display() const;
};

// Parses a server address; a password, a missing host or database name is refused.
DbResult<TPgLocation> parsePgLocation(const std::string& location);

}  // namespace tessaryn::db
