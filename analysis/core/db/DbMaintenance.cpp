#include "analysis/core/db/DbMaintenance.h"

#include <QSqlQuery>

namespace tessaryn::db {

namespace fs = std::filesystem;

DbStatus checkIntegrity(TDbConnection& db) {
    if (db.dialect().isServer()) {
        // The server checks its own pages; what is left to confirm is that the
        // tables answer and the key counter is there.
        auto q = db.run(QStringLiteral("select count(*) from indexes"), {}, "Integrity check failed");
        if (!q.ok()) return DbStatus::failure(DbError::IntegrityFailed, q.message);
        if (!q.value->next() || q.value->value(0).toInt() != 1)
            return DbStatus::failure(DbError::IntegrityFailed, "Integrity check: the key counter row is missing");
        return DbStatus::success();
    }
    auto q = db.run(QStringLiteral("PRAGMA integrity_check"), {}, "Integrity check failed");
    if (!q.ok()) {
        DbStatus s = q.status();
        if (s.error == DbError::Query) s.error = DbError::IntegrityFailed;
        return s;
    }
    if (!q.value->next()) return DbStatus::failure(DbError::IntegrityFailed, "Integrity check returned nothing");
    const QString first = q.value->value(0).toString();
    if (first != QLatin1String("ok"))
        return DbStatus::failure(DbError::IntegrityFailed, "Integrity check: " + first.toStdString());
    return DbStatus::success();
}

DbStatus compact(const fs::path& path, const TCompactOptions& options) {
    if (isServerLocation(path.string())) {
        // The server reclaims space in place; there is no file to replace.
        auto db = TDbConnection::open(path.string(), options.db);
        if (!db.ok()) return db.status();
        return (*db.value)->execute(QStringLiteral("VACUUM"), "Error compacting the server database");
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return DbStatus::failure(DbError::NotFound, "Database file \"" + path.string() + "\" not found");
    const fs::path copy = path.string() + ".tmp";
    auto removeCopy = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(copy.string() + suffix, ec);
    };
    if (fs::exists(copy, ec)) {
        fs::remove(copy, ec);
        if (ec || fs::exists(copy))
            return DbStatus::failure(DbError::Io, "Error deleting file \"" + copy.string() + "\"");
    }

    {
        auto source = TDbConnection::open(path.string(), options.db);
        if (!source.ok()) return source.status();
        auto v = (*source.value)->run(QStringLiteral("VACUUM INTO ?"), {QString::fromStdString(copy.string())},
                                      "Error compressing database file \"" + path.string() + "\"");
        if (!v.ok()) {
            removeCopy();
            return v.status();
        }
    }
    if (options.afterCopy) options.afterCopy(copy);

    DbStatus checked;
    {
        auto opened = TDbConnection::open(copy.string(), options.db);
        checked = opened.ok() ? checkIntegrity(**opened.value) : opened.status();
    }
    if (!checked.ok()) {
        removeCopy();
        return checked;
    }
    // When our connection was the last one, SQLite removed the log and its index on
    // closing; either one still there means another program has the file open and
    // would go on writing to the replaced file.
    for (const char* suffix : {"-wal", "-shm"})
        if (fs::exists(path.string() + suffix, ec)) {
            removeCopy();
            return DbStatus::failure(DbError::Locked,
                                     "The database \"" + path.string() + "\" is in use by another program");
        }
    // The copy's own log and index (from the check) are empty once it is closed.
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(copy.string() + suffix, ec);
    fs::rename(copy, path, ec);
    if (ec) {
        removeCopy();
        return DbStatus::failure(DbError::Io,
                                 "Error renaming file \"" + copy.string() + "\" to \"" + path.string() + "\"");
    }
    return DbStatus::success();
}

}  // namespace tessaryn::db
