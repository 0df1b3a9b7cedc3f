#pragma once
// One open measurement database. Each connection has its own Qt SQL connection
// name, is used from the thread that opened it, and is removed on destruction.
// Opening checks that the file (or server database) is ours before anything is
// written to it.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/core/db/DbResult.h"
#include "analysis/core/db/TDbDialect.h"

namespace tessaryn::db {

struct TDbOptions {
    // How long a statement waits for another connection's write lock before it
    // fails with DbError::Locked.
    int busyTimeoutMs = 5000;
    // How long opening a server database waits for the server to answer.
    int connectTimeoutSec = 5;
};

class TDbConnection {
public:
    // An SQLite file path or a "postgresql://user@host:port/dbname" address.
    // Refuses missing files, non-SQLite files, Access files, unreachable servers and
    // files or server databases without the measurement tables; none of these is
    // written to.
    static DbResult<std::unique_ptr<TDbConnection>> open(const std::string& location,
                                                         const TDbOptions& options = {});
    ~TDbConnection();
    TDbConnection(const TDbConnection&) = delete;
    TDbConnection& operator=(const TDbConnection&) = delete;

    const TDbDialect& dialect() const { return *dialect_; }
    QSqlDatabase& database() { return db_; }
    const QString& connectionName() const { return name_; }

    // Prepares `sql`, binds `values` in order and runs it. Values are always bound;
    // only the statement text is fixed.
    DbResult<QSqlQuery> run(const QString& sql, const QVariantList& values, const std::string& what);

    // Runs a fixed statement without preparing it: the server cannot prepare SET or
    // VACUUM. Nothing is bound, so `sql` must carry no outside value.
    DbStatus execute(const QString& sql, const std::string& what);

    bool inTransaction() const { return transactionDepth_ > 0; }

    // The tables of the open database, as the catalogue spells them.
    DbResult<QStringList> tableNames();

private:
    friend class TWriteTransaction;
    friend DbStatus createDatabase(const std::filesystem::path&, const TDbOptions&);
    TDbConnection(std::unique_ptr<TDbDialect> dialect, QString name);
    static DbResult<std::unique_ptr<TDbConnection>> openSqlite(const std::filesystem::path& path,
                                                               const TDbOptions& options, bool verifyTables);
    DbStatus configureSqlite();
    static DbResult<std::unique_ptr<TDbConnection>> openServer(const std::string& location, const TDbOptions& options,
                                                               bool verifyTables);
    static DbStatus createServerDatabase(const std::string& location, const TDbOptions& options);
    DbStatus createSchema();
    DbStatus verifyTables(const std::string& what);

    std::unique_ptr<TDbDialect> dialect_;
    QString name_;
    QSqlDatabase db_;
    int transactionDepth_ = 0;
};

// A write transaction: takes the write lock at the start, rolls back unless
// committed. Inside another one it joins it (the outer one commits).
class TWriteTransaction {
public:
    explicit TWriteTransaction(TDbConnection& connection);
    ~TWriteTransaction();
    TWriteTransaction(const TWriteTransaction&) = delete;
    TWriteTransaction& operator=(const TWriteTransaction&) = delete;
    const DbStatus& status() const { return status_; }
    DbStatus commit();

private:
    TDbConnection& c_;
    DbStatus status_;
    bool outer_ = false;
    bool open_ = false;
};

// A new empty database from the schema. Never overwrites: an existing file is
// refused. A failure leaves no file behind. For a server address the database must
// exist and hold no tables yet; the tables are created in one transaction.
DbStatus createDatabase(const std::filesystem::path& path, const TDbOptions& options = {});

}  // namespace tessaryn::db
