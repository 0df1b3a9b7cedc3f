#pragma once
// What differs between the back-ends: the driver, column types, how a write
// transaction starts, date-time values, error codes and the catalogue. The schema and
// every other statement are shared. SQLite here; PostgreSQL in TPgDialect.h.
#include <QString>
#include <QVariant>
#include <memory>
#include <string>

#include "analysis/core/db/DbResult.h"
#include "analysis/core/signal/SignalTypes.h"

class QSqlError;

namespace tessaryn::db {

class TDbDialect {
public:
    virtual ~TDbDialect() = default;
    virtual QString driverName() const = 0;
    // The schema is written with the column types the legacy files used (INTEGER,
    // FLOAT, VARCHAR(n), LONGTEXT, LONGBINARY, DATE, DATETIME, BIT); a dialect maps
    // them to its own.
    virtual QString columnType(const QString& legacyType) const = 0;
    // Starts a transaction that will write, taking the write lock up front so that
    // a read-then-update (the key counter) cannot be overtaken.
    virtual QString beginWriteStatement() const = 0;
    // Start times travel as days since 1899-12-30; columns keep a sortable text or
    // the server's own timestamp.
    virtual QVariant dateTimeValue(TDateTime t) const = 0;
    virtual TDateTime dateTimeFrom(const QVariant& v) const = 0;
    // A server several workstations share; a file otherwise.
    virtual bool isServer() const { return false; }
    // Appended to the read of the key counter: locks the row until the transaction
    // ends where the write transaction alone does not.
    virtual QString lockRowClause() const { return {}; }
    // The names of the tables of the open database.
    virtual QString listTablesStatement() const = 0;
    // Maps the driver's code of a failed statement to Locked/Query/Unreachable.
    virtual DbStatus statusOf(const QSqlError& error, const std::string& what) const;
};

class TSqliteDialect final : public TDbDialect {
public:
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    // SQLite takes any type name; keeping them makes the stored schema read as the
    // legacy one.
    QString columnType(const QString& legacyType) const override { return legacyType; }
    QString beginWriteStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    QVariant dateTimeValue(TDateTime t) const override;
    TDateTime dateTimeFrom(const QVariant& v) const override;
    QString listTablesStatement() const override {
        return QStringLiteral("select name from sqlite_master where type='table'");
    }
};

// "postgresql://" (or "postgres://") URIs are served by PostgreSQL; anything else is
// an SQLite file path.
bool isServerLocation(const std::string& location);
std::unique_ptr<TDbDialect> dialectFor(const std::string& location);

// Days since 1899-12-30 <-> "yyyy-MM-ddTHH:mm:ss.zzz", rounded to the millisecond.
QString dateTimeText(TDateTime t);
std::optional<TDateTime> dateTimeFromText(const QString& text);

}  // namespace tessaryn::db
