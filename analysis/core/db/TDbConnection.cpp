/*
 * Opens, checks and creates the measurement database, either a local SQLite file or a PostgreSQL
 * server chosen from the location string, and runs statements on it. Each TDbConnection registers
 * its own uniquely named Qt SQL connection and owns a dialect that supplies the driver name, SQL
 * variants and error mapping; run and execute report failures through that dialect.
 * TWriteTransaction tracks nesting in the connection's transactionDepth_. Only the outermost
 * transaction sends begin, commit or rollback; inner ones just adjust the count, so functions that
 * open their own transaction can run inside another's. Creation opens without the table check,
 * builds the schema in one transaction and, for a file, deletes everything on failure.
 */
#include "analysis/core/db/TDbConnection.h"

#include <QFile>
#include <QSqlError>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <fstream>

#include "analysis/core/db/DbSchema.h"
#include "analysis/core/db/TPgDialect.h"

namespace tessaryn::db {

namespace fs = std::filesystem;

namespace {

QString uniqueConnectionName() {
    // Qt keeps connections in a process-wide registry by name. The atomic counter gives every
    // connection a distinct name (tessaryn_db_1, tessaryn_db_2, and so on), even when connections
    // are opened from several threads.
    static std::atomic<unsigned long long> counter{0};
    return QStringLiteral("tessaryn_db_%1").arg(++counter);
}

enum class FileKind { Empty, Sqlite, Access, Other, Unreadable };

FileKind sniff(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileKind::Unreadable;
    char head[32] = {};
    // At most 32 bytes are read; a shorter file is judged on what was read.
    in.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return FileKind::Empty;
    static constexpr char kSqlite[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    // Fewer than 16 bytes can never be SQLite.
    if (got >= 16 && std::equal(kSqlite, kSqlite + 16, head)) return FileKind::Sqlite;
    // The Access signatures start at byte 4. With four bytes or fewer the view is empty, so
    // neither prefix matches and the file counts as Other.
    const std::string_view rest(head + 4, got > 4 ? got - 4 : 0);
    if (rest.rfind("Standard Jet DB", 0) == 0 || rest.rfind("Standard ACE DB", 0) == 0) return FileKind::Access;
    return FileKind::Other;
}

std::string quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

}  // namespace

TDbConnection::TDbConnection(std::unique_ptr<TDbDialect> dialect, QString name)
    : dialect_(std::move(dialect)), name_(std::move(name)) {
    // If the driver cannot be loaded, the handle is invalid; openServer checks for this.
    db_ = QSqlDatabase::addDatabase(dialect_->driverName(), name_);
}

TDbConnection::~TDbConnection() {
    db_.close();
    // This object's copy of the handle is dropped before removeDatabase, because Qt expects no
    // QSqlDatabase to refer to a connection when it is removed.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

DbResult<std::unique_ptr<TDbConnection>> TDbConnection::open(const std::string& location,
                                                             const TDbOptions& options) {
    if (isServerLocation(location)) return openServer(location, options, true);
    return openSqlite(fs::path(location), options, true);
}

DbResult<std::unique_ptr<TDbConnection>> TDbConnection::openSqlite(const fs::path& path, const TDbOptions& options,
                                                                   bool verifyTables) {
    using R = DbResult<std::unique_ptr<TDbConnection>>;
    std::error_code ec;
    // A missing path or a directory gives NotFound before any attempt to read it.
    if (!fs::is_regular_file(path, ec)) return R::fail({DbError::NotFound, "Database file " + quoted(path) + " not found"});
    switch (sniff(path)) {
    case FileKind::Unreadable:
        return R::fail({DbError::Io, "Cannot read the database file " + quoted(path)});
    case FileKind::Access:
        return R::fail({DbError::AccessFormat,
                        "The file " + quoted(path) + " is an Access database; it must be converted first"});
    case FileKind::Other:
        return R::fail({DbError::NotADatabase, "The file " + quoted(path) + " is not a database"});
    // An empty file is accepted: createDatabase makes one and relies on SQLite treating a
    // zero-length file as a new database.
    case FileKind::Empty:
    case FileKind::Sqlite:
        break;
    }

    std::unique_ptr<TDbConnection> c(new TDbConnection(std::make_unique<TSqliteDialect>(), uniqueConnectionName()));
    // mode=rw: a file removed in the meantime is not created again.
    const QString uri = QUrl::fromLocalFile(QString::fromStdString(fs::absolute(path).string())).toString(QUrl::FullyEncoded) +
                        QStringLiteral("?mode=rw");
    c->db_.setDatabaseName(uri);
    // The busy timeout, in milliseconds, is how long a statement waits for another process's lock
    // on the file.
    c->db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs));
    if (!c->db_.open())
        return R::fail({DbError::NotADatabase,
                        "Cannot open the database " + quoted(path) + ": " + c->db_.lastError().text().toStdString()});

    if (verifyTables) {
        // Only reads: a foreign file is left exactly as it was.
        if (DbStatus s = c->verifyTables("The file " + quoted(path)); !s.ok()) return R::fail(std::move(s));
    }
    if (DbStatus s = c->configureSqlite(); !s.ok()) return R::fail(std::move(s));
    return R::of(std::move(c));
}

DbResult<QStringList> TDbConnection::tableNames() {
    auto q = run(dialect_->listTablesStatement(), {}, "Cannot read the list of tables");
    if (!q.ok()) return DbResult<QStringList>::fail(q.status());
    QStringList names;
    while (q.value->next()) names << q.value->value(0).toString();
    return DbResult<QStringList>::of(std::move(names));
}

DbStatus TDbConnection::verifyTables(const std::string& what) {
    auto present = tableNames();
    if (!present.ok()) {
        DbStatus s = present.status();
        // A failure to even list tables is reported as NotADatabase, so callers get the same error
        // as for a foreign file.
        if (s.error == DbError::Query) s.error = DbError::NotADatabase;
        return s;
    }
    QStringList missing;
    // Matching ignores case, so a table stored as PATIENTS satisfies patients. Every missing table
    // is listed, not just the first.
    for (const QString& t : requiredTableNames())
        if (!present.value->contains(t, Qt::CaseInsensitive)) missing << t;
    if (!missing.isEmpty())
        return DbStatus::failure(DbError::MissingTables, what + " is not a measurement database (missing tables: " +
                                                             missing.join(QStringLiteral(", ")).toStdString() + ")");
    return DbStatus::success();
}

DbResult<std::unique_ptr<TDbConnection>> TDbConnection::openServer(const std::string& location,
                                                                   const TDbOptions& options, bool verifyTables) {
    using R = DbResult<std::unique_ptr<TDbConnection>>;
    auto where = parsePgLocation(location);
    if (!where.ok()) return R::fail(where.status());
    const TPgLocation& l = *where.value;
    std::unique_ptr<TDbConnection> c(new TDbConnection(std::make_unique<TPgDialect>(), uniqueConnectionName()));
    if (!c->db_.isValid())
        return R::fail({DbError::Unsupported, "The PostgreSQL driver of Qt SQL (QPSQL) is not installed"});
    c->db_.setHostName(l.host);
    c->db_.setPort(l.port);
    c->db_.setDatabaseName(l.database);
    if (!l.user.isEmpty()) c->db_.setUserName(l.user);
    // No password is set: libpq takes it from ~/.pgpass or PGPASSWORD.
    QStringList connect = l.options;
    // A zero or negative timeout becomes 1 second: 0 would become 1, 30 stays 30.
    connect << QStringLiteral("connect_timeout=%1").arg(std::max(1, options.connectTimeoutSec))
            << QStringLiteral("application_name=tessaryn");
    c->db_.setConnectOptions(connect.join(u';'));
    if (!c->db_.open())
        return R::fail({DbError::Unreachable, "Cannot connect to the database server " + l.display() + ": " +
                                                  c->db_.lastError().text().trimmed().toStdString()});
    if (verifyTables)
        if (DbStatus s = c->verifyTables("The server database " + l.display()); !s.ok()) return R::fail(std::move(s));
    // A statement waiting for another workstation's lock fails like SQLite's busy timeout.
    if (DbStatus s = c->execute(QStringLiteral("set lock_timeout = %1").arg(std::max(1, options.busyTimeoutMs)),
                                "Cannot set the lock timeout");
        !s.ok())
        return R::fail(std::move(s));
    return R::of(std::move(c));
}

DbStatus TDbConnection::configureSqlite() {
    // WAL lets readers work during a save; FULL makes each commit survive a power cut.
    struct Pragma {
        const char* sql;
        const char* expect;
    };
    for (const Pragma p : {Pragma{"PRAGMA foreign_keys=ON", nullptr}, Pragma{"PRAGMA journal_mode=WAL", "wal"},
                           Pragma{"PRAGMA synchronous=FULL", nullptr}}) {
        QSqlQuery q(db_);
        if (!q.exec(QString::fromLatin1(p.sql))) return statusOf(q.lastError(), p.sql);
        if (p.expect && (!q.next() || q.value(0).toString().toLower() != QLatin1String(p.expect)))
            return DbStatus::failure(DbError::Query, std::string(p.sql) + " was not accepted");
    }
    return DbStatus::success();
}

// Values bind in list order to the positional placeholders. On success the query is returned
// positioned before its first row.
DbResult<QSqlQuery> TDbConnection::run(const QString& sql, const QVariantList& values, const std::string& what) {
    QSqlQuery q(db_);
    if (!q.prepare(sql)) return DbResult<QSqlQuery>::fail(dialect_->statusOf(q.lastError(), what));
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) return DbResult<QSqlQuery>::fail(dialect_->statusOf(q.lastError(), what));
    return DbResult<QSqlQuery>::of(std::move(q));
}

// Binds no values: used for DDL and for statements without parameters.
DbStatus TDbConnection::execute(const QString& sql, const std::string& what) {
    QSqlQuery q(db_);
    if (!q.exec(sql)) return dialect_->statusOf(q.lastError(), what);
    return DbStatus::success();
}

TWriteTransaction::TWriteTransaction(TDbConnection& connection) : c_(connection) {
    // A nested transaction sends nothing to the database; it only raises the depth, and its work
    // belongs to the outer transaction.
    if (c_.transactionDepth_ > 0) {
        ++c_.transactionDepth_;
        open_ = true;
        return;
    }
    QSqlQuery q(c_.db_);
    if (!q.exec(c_.dialect().beginWriteStatement())) {
        // open_ stays false after a failed begin, so the destructor does nothing and commit
        // returns this status.
        status_ = c_.dialect().statusOf(q.lastError(), "Cannot start a transaction");
        return;
    }
    outer_ = true;
    open_ = true;
    c_.transactionDepth_ = 1;
}

TWriteTransaction::~TWriteTransaction() {
    // A transaction already committed, or one that never began, leaves the depth alone.
    if (!open_) return;
    --c_.transactionDepth_;
    if (outer_) {
        QSqlQuery q(c_.db_);
        // Destroying an open outermost transaction rolls back everything, including work committed
        // by inner ones. Any error from the rollback is ignored.
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

DbStatus TWriteTransaction::commit() {
    if (!status_.ok()) return status_;
    if (!open_) return DbStatus::failure(DbError::Query, "The transaction is already finished");
    // An inner commit makes nothing durable; its work is kept only if the outermost transaction
    // commits.
    if (!outer_) {
        --c_.transactionDepth_;
        open_ = false;
        return DbStatus::success();
    }
    QSqlQuery q(c_.db_);
    // A failed COMMIT leaves open_ true, so the destructor still lowers the depth and issues
    // ROLLBACK.
    if (!q.exec(QStringLiteral("COMMIT"))) return c_.dialect().statusOf(q.lastError(), "Cannot commit");
    --c_.transactionDepth_;
    open_ = false;
    return DbStatus::success();
}

DbStatus TDbConnection::createSchema() {
    TWriteTransaction t(*this);
    DbStatus status = t.status();
    for (const TTable& table : schemaTables()) {
        // Stops at the first failure; the transaction's destructor then rolls back the tables
        // already created.
        if (!status.ok()) break;
        status = execute(createTableStatement(table, dialect()), std::string("create table ") + table.name);
    }
    if (status.ok()) status = execute(QStringLiteral("create index measurements_keyfield on measurements(keyfield)"), "create index");
    // The counter starts at 1, so the first nextKey call returns key 1.
    if (status.ok()) status = run(QStringLiteral("insert into indexes(INDEXVALUE) values(?)"), {1}, "initialise indexes").status();
    if (status.ok()) status = t.commit();
    return status;
}

DbStatus TDbConnection::createServerDatabase(const std::string& location, const TDbOptions& options) {
    // The tables are not checked here, because the database is expected to be empty.
    auto opened = openServer(location, options, false);
    if (!opened.ok()) return opened.status();
    TDbConnection& c = **opened.value;
    auto present = c.tableNames();
    if (!present.ok()) return present.status();
    // Someone else's data (or an earlier measurement database) is never mixed into.
    if (!present.value->isEmpty())
        return DbStatus::failure(DbError::AlreadyExists,
                                 "The server database " + parsePgLocation(location).value->display() +
                                     " already has tables (" + present.value->join(QStringLiteral(", ")).toStdString() +
                                     "); a new measurement database needs an empty one");
    // The schema is created in one transaction: a failure leaves the database empty.
    return c.createSchema();
}

DbStatus createDatabase(const fs::path& path, const TDbOptions& options) {
    if (isServerLocation(path.string())) return TDbConnection::createServerDatabase(path.string(), options);
    std::error_code ec;
    // An existing file is refused rather than overwritten or reused.
    if (fs::exists(path, ec))
        return DbStatus::failure(DbError::AlreadyExists, "The file " + quoted(path) + " already exists");
    {
        // NewOnly: a file that appeared since the check is not overwritten either.
        QFile f(QString::fromStdString(path.string()));
        // The empty file made here is what openSqlite needs: it refuses a missing path, and
        // mode=rw would not create one.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return DbStatus::failure(f.exists() ? DbError::AlreadyExists : DbError::Io,
                                     "Cannot create the file " + quoted(path) + ": " + f.errorString().toStdString());
    }
    auto removeAll = [&] {
        // Removes the file together with SQLite's side files. Errors are swallowed through ec, so
        // a side file that does not exist is not a failure.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix, ec);
    };
    DbStatus status;
    {
        // The inner scope closes and unregisters the connection before removeAll deletes the files
        // it used.
        auto opened = TDbConnection::openSqlite(path, options, false);
        if (!opened.ok()) {
            removeAll();
            return opened.status();
        }
        status = (*opened.value)->createSchema();
    }
    if (!status.ok()) removeAll();
    return status;
}

}  // namespace tessaryn::db
