#pragma once
// Outcome of a database call: an error kind the windows map to their own texts, and
// an English message naming the problem (with the driver's text where there is one).
#include <optional>
#include <string>
#include <utility>

class QSqlError;

namespace tessaryn::db {

enum class DbError {
    None,
    NotFound,        // no such file
    AlreadyExists,   // createDatabase never overwrites (nor fills a server database that has tables)
    NotADatabase,    // not an SQLite file (or damaged)
    AccessFormat,    // a Jet/Access file: must be converted first
    MissingTables,   // an SQLite file or server database without our tables
    Unsupported,     // a location no dialect handles yet
    Locked,          // another connection kept the database busy past the timeout
    Io,              // a file could not be created, removed or renamed
    IntegrityFailed, // the integrity check found damage
    InvalidValue,    // a value the schema cannot hold
    NoRow,           // the row asked for does not exist
    Query,           // any other failed statement
    Unreachable,     // the database server did not answer or dropped the connection
    BadLocation,     // a server address that cannot be used (malformed, or with a password)
};

struct DbStatus {
    DbError error = DbError::None;
    std::string message;
    bool ok() const { return error == DbError::None; }
    static DbStatus success() { return {}; }
    static DbStatus failure(DbError e, std::string m) { return {e, std::move(m)}; }
};

template <class T>
struct DbResult {
    std::optional<T> value;
    DbError error = DbError::None;
    std::string message;
    bool ok() const { return value.has_value(); }
    static DbResult of(T v) { return {std::move(v), DbError::None, {}}; }
    static DbResult fail(DbStatus s) { return {std::nullopt, s.error, std::move(s.message)}; }
    DbStatus status() const { return {error, message}; }
};

// A failed statement: Locked for SQLite's busy/locked codes, Query otherwise.
DbStatus statusOf(const QSqlError& error, const std::string& what);

}  // namespace tessaryn::db
