/*
 * Turns a failed SQL statement into a DbStatus, choosing Locked or Query from the driver's native
 * code.
 */
#include "analysis/core/db/DbResult.h"

#include <QSqlError>

namespace tessaryn::db {

DbStatus statusOf(const QSqlError& error, const std::string& what) {
    const QString code = error.nativeErrorCode();
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), extended codes included (low byte).
    bool numeric = false;
    const int native = code.toInt(&numeric);
    // Only the low byte is compared, so an extended code such as 517 (517 & 0xff = 5) also counts
    // as locked. A non-numeric code always gives Query.
    if (numeric && ((native & 0xff) == 5 || (native & 0xff) == 6))
        return DbStatus::failure(DbError::Locked, what + ": the database is locked by another connection (" +
                                                      error.text().toStdString() + ")");
    return DbStatus::failure(DbError::Query, what + ": " + error.text().toStdString());
}

}  // namespace tessaryn::db
