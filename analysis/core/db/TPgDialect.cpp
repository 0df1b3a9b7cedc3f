/*
 * Supplies the PostgreSQL side of the dialect: column-type mapping, start-time conversion, error
 * classification and the parsing of server addresses. Start times go out through the same text as
 * SQLite and come back through dateTimeFromText whatever form the driver returns, so both
 * back-ends round to the millisecond alike. parsePgLocation turns a URI into host, port, user,
 * database and driver options, and refuses a password before any part of the address can be
 * echoed.
 */
#include "analysis/core/db/TPgDialect.h"

#include <QDateTime>
#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

namespace tessaryn::db {

QString TPgDialect::columnType(const QString& legacyType) const {
    // Comparison is on the upper-cased name, so "float" and "FLOAT" map alike; a type not listed
    // passes through unchanged.
    const QString t = legacyType.toUpper();
    if (t == QLatin1String("INTEGER")) return QStringLiteral("integer");
    if (t == QLatin1String("FLOAT")) return QStringLiteral("double precision");
    if (t == QLatin1String("LONGTEXT")) return QStringLiteral("text");
    if (t == QLatin1String("LONGBINARY")) return QStringLiteral("bytea");
    if (t == QLatin1String("DATE")) return QStringLiteral("date");
    // Milliseconds, as the SQLite text keeps them.
    if (t == QLatin1String("DATETIME")) return QStringLiteral("timestamp(3)");
    if (t == QLatin1String("BIT")) return QStringLiteral("boolean");
    // The length is kept: VARCHAR(40) becomes varchar(40).
    if (t.startsWith(QLatin1String("VARCHAR("))) return legacyType.toLower();
    return legacyType;
}

QVariant TPgDialect::dateTimeValue(TDateTime t) const { return dateTimeText(t); }

TDateTime TPgDialect::dateTimeFrom(const QVariant& v) const {
    if (v.isNull()) return 0.0;
    // The driver hands a timestamp without zone back as UTC; its fields are the
    // stored ones.
    if (v.typeId() == QMetaType::QDateTime) {
        // Formatting the UTC fields and parsing them back gives the same days value the SQLite
        // text would; a value that fails to parse reads as 0.0.
        const QDateTime dt = v.toDateTime().toUTC();
        return dateTimeFromText(dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))).value_or(0.0);
    }
    return dateTimeFromText(v.toString()).value_or(0.0);
}

DbStatus TPgDialect::statusOf(const QSqlError& error, const std::string& what) const {
    const QString state = error.nativeErrorCode();
    const std::string text = error.text().toStdString();
    // lock_not_available: lock_timeout ran out waiting for another workstation.
    if (state == QLatin1String("55P03"))
        return DbStatus::failure(DbError::Locked,
                                 what + ": the database is locked by another connection (" + text + ")");
    // Class 08 (connection exceptions), or no state at all when the socket is gone.
    if (state.startsWith(QLatin1String("08")) || error.type() == QSqlError::ConnectionError)
        return DbStatus::failure(DbError::Unreachable, what + ": the connection to the database server failed (" +
                                                           text + ")");
    // Any other state is reported as a query error carrying the driver's text.
    return DbStatus::failure(DbError::Query, what + ": " + text);
}

std::string TPgLocation::display() const {
    return (host + u':' + QString::number(port) + u'/' + database).toStdString();
}

DbResult<TPgLocation> parsePgLocation(const std::string& location) {
    using R = DbResult<TPgLocation>;
    const QUrl url(QString::fromStdString(location), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return R::fail({DbError::BadLocation, "The database address \"" + location + "\" is not a valid postgresql:// URI"});
    // Checked before anything is echoed: the address goes into messages and logs.
    if (!url.password().isEmpty())
        return R::fail({DbError::BadLocation, "A password in the database address is not accepted: keep it in "
                                              "~/.pgpass or the PGPASSWORD environment variable"});
    TPgLocation l;
    l.host = url.host();
    // 5432 when the address names no port.
    l.port = url.port(5432);
    l.user = url.userName();
    // The path keeps its leading slash: "/meas" gives meas, and "/a/b" gives a/b, which the next
    // check refuses.
    l.database = url.path().mid(1);
    if (l.host.isEmpty() || l.database.isEmpty() || l.database.contains(u'/'))
        return R::fail({DbError::BadLocation, "The database address \"" + location +
                                                  "\" must name a host and a database: postgresql://user@host:port/dbname"});
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // Matched without regard to case, so PASSWORD= in the query is refused too.
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
            return R::fail({DbError::BadLocation, "A password in the database address is not accepted: keep it in "
                                                  "~/.pgpass or the PGPASSWORD environment variable"});
        // Blanks and semicolons would split the driver's option string.
        if (key.contains(u' ') || key.contains(u';') || value.contains(u' ') || value.contains(u';'))
            return R::fail({DbError::BadLocation, "Option \"" + key.toStdString() + "\" in the database address cannot be used"});
        // Kept as key=value for the driver: ?sslmode=require gives the option sslmode=require.
        l.options << key + u'=' + value;
    }
    return R::of(std::move(l));
}

}  // namespace tessaryn::db
