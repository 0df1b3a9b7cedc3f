#include "analysis/core/db/TDbDialect.h"
#include "analysis/core/db/TPgDialect.h"

#include <QDateTime>
#include <QSqlError>
#include <cmath>

namespace tessaryn::db {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86'400'000;
}  // namespace

QString dateTimeText(TDateTime t) {
    const qint64 ms = std::llround(t * static_cast<double>(kMsPerDay));
    // Floor division for times before the epoch: t = -0.25 gives ms = -21,600,000, days 0 and a
    // negative rest, corrected to day -1 and 64,800,000 ms, that is 1899-12-29T18:00:00.000.
    qint64 days = ms / kMsPerDay;
    qint64 rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const QDateTime dt(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)), Qt::UTC);
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<TDateTime> dateTimeFromText(const QString& text) {
    // Rows written by other tools may lack milliseconds or use a blank separator.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) return std::nullopt;
    const qint64 days = kEpoch.daysTo(dt.date());
    // A fraction of a day: 1899-12-31T12:00:00.000 is 1 day plus 43,200,000 ms, giving 1.5.
    const qint64 ms = days * kMsPerDay + dt.time().msecsSinceStartOfDay();
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

QVariant TSqliteDialect::dateTimeValue(TDateTime t) const { return dateTimeText(t); }

TDateTime TSqliteDialect::dateTimeFrom(const QVariant& v) const {
    // Both a null column and unparsable text read as 0.0, the epoch itself.
    if (v.isNull()) return 0.0;
    return dateTimeFromText(v.toString()).value_or(0.0);
}

DbStatus TDbDialect::statusOf(const QSqlError& error, const std::string& what) const {
    return db::statusOf(error, what);
}

bool isServerLocation(const std::string& location) {
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<TDbDialect> dialectFor(const std::string& location) {
    if (isServerLocation(location)) return std::make_unique<TPgDialect>();
    return std::make_unique<TSqliteDialect>();
}

}  // namespace tessaryn::db
