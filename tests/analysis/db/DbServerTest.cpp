// What only the server back-end has: addresses, an unreachable server, a database
// that is not ours, compaction in place.
#include <QElapsedTimer>

#include "DbTestSupport.h"
#include "analysis/core/db/DbMaintenance.h"
#include "analysis/core/db/TPgDialect.h"

using namespace tessaryn::db;
using namespace db_test;

namespace {

QStringList tablesOf(const std::string& location) {
    // A plain connection: the layer's own refuses these databases.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tables_of"));
    const QUrl url(QString::fromStdString(location));
    d.setHostName(url.host());
    d.setPort(url.port());
    d.setUserName(url.userName());
    d.setDatabaseName(url.path().mid(1));
    QStringList names;
    if (d.open()) {
        QSqlQuery q(d);
        q.exec(TPgDialect().listTablesStatement());
        while (q.next()) names << q.value(0).toString();
        d.close();
    }
    d = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tables_of"));
    return names;
}

}  // namespace

TEST(DbServerAddress, PasswordsAndIncompleteAddressesAreRefused) {
    struct Case {
        const char* location;
        const char* mentions;
    };
    const Case refused[] = {
        {"postgresql://ecg:s3cret@db.local/kart", "~/.pgpass"},
        {"postgresql://ecg@db.local/kart?password=s3cret", "PGPASSWORD"},
        {"postgresql://ecg@db.local", "must name a host and a database"},
        {"postgresql:///kart", "must name a host and a database"},
        {"postgresql://ecg@db.local/kart?sslmode=a;b", "cannot be used"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.location);
        const auto parsed = parsePgLocation(c.location);
        EXPECT_EQ(parsed.error, DbError::BadLocation);
        EXPECT_NE(parsed.message.find(c.mentions), std::string::npos) << parsed.message;
        EXPECT_EQ(parsed.message.find("s3cret"), std::string::npos) << "the password is never echoed";
        EXPECT_EQ(TDbConnection::open(c.location).error, DbError::BadLocation);
    }
    const auto ok = parsePgLocation("postgres://ecg@db.local:6543/kart?sslmode=require");
    ASSERT_TRUE(ok.ok()) << ok.message;
    EXPECT_EQ(ok.value->host, "db.local");
    EXPECT_EQ(ok.value->port, 6543);
    EXPECT_EQ(ok.value->user, "ecg");
    EXPECT_EQ(ok.value->database, "kart");
    EXPECT_EQ(ok.value->options, QStringList{"sslmode=require"});
    EXPECT_EQ(parsePgLocation("postgresql://db.local/kart").value->port, 5432);
}

TEST(DbServerAddress, AnUnreachableServerIsReportedWithinTheConnectTimeout) {
    db_test::app();
    TDbOptions options;
    options.connectTimeoutSec = 2;
    // A closed port answers at once; a black-holed address waits for the timeout.
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ecg@127.0.0.1:1/kart", "127.0.0.1:1/kart"},
        {"postgresql://ecg@10.255.255.1:5432/kart", "10.255.255.1:5432/kart"},
    };
    for (const auto& [location, shown] : cases) {
        SCOPED_TRACE(location);
        QElapsedTimer timer;
        timer.start();
        const auto opened = TDbConnection::open(location, options);
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_EQ(opened.error, DbError::Unreachable);
        EXPECT_NE(opened.message.find("Cannot connect to the database server"), std::string::npos) << opened.message;
        EXPECT_NE(opened.message.find(shown), std::string::npos) << opened.message;
    }
}

class DbServer : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        DB_SKIP_WITHOUT_SERVER();
    }
    PgScratch scratch_;
};

TEST_F(DbServer, ADatabaseWithoutOurTablesIsRefusedAndKeptAsItWas) {
    const std::string empty = scratch_.create();
    const std::string foreign = scratch_.create();
    ASSERT_FALSE(empty.empty() || foreign.empty());
    {
        // Someone else's table.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("foreign"));
        const QUrl url(QString::fromStdString(foreign));
        d.setHostName(url.host());
        d.setPort(url.port());
        d.setUserName(url.userName());
        d.setDatabaseName(url.path().mid(1));
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("create table notes(x integer)")));
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));

    const auto none = TDbConnection::open(empty);
    EXPECT_EQ(none.error, DbError::MissingTables);
    EXPECT_NE(none.message.find("missing tables: patients, measurements"), std::string::npos) << none.message;
    EXPECT_TRUE(tablesOf(empty).isEmpty()) << "opening writes nothing";

    const auto other = TDbConnection::open(foreign);
    EXPECT_EQ(other.error, DbError::MissingTables);
    const DbStatus create = createDatabase(foreign);
    EXPECT_EQ(create.error, DbError::AlreadyExists);
    EXPECT_NE(create.message.find("already has tables (notes)"), std::string::npos) << create.message;
    EXPECT_EQ(tablesOf(foreign), QStringList{"notes"});

    // Created once, a second creation is refused too.
    ASSERT_TRUE(createDatabase(empty).ok());
    EXPECT_EQ(createDatabase(empty).error, DbError::AlreadyExists);
    EXPECT_TRUE(TDbConnection::open(empty).ok());
}

TEST_F(DbServer, CompactionVacuumsInPlaceAndKeepsTheRows) {
    const std::string location = scratch_.create();
    ASSERT_FALSE(location.empty());
    ASSERT_TRUE(createDatabase(location).ok());
    std::int32_t kept = -1;
    {
        auto db = TDbConnection::open(location);
        ASSERT_TRUE(db.ok()) << db.message;
        const std::int32_t patient = addPatient(**db.value, "Сжатие");
        TNewMeasurement m;
        m.patientKey = patient;
        m.cardiogram.assign(100'000, 0x5A);
        const auto gone = insertMeasurement(**db.value, m);
        m.comment = "оставлен";
        const auto id = insertMeasurement(**db.value, m);
        ASSERT_TRUE(gone.ok() && id.ok());
        kept = *id.value;
        ASSERT_TRUE((*db.value)->run("delete from measurements where id=?", {*gone.value}, "delete").ok());
    }
    const DbStatus s = compact(location);
    ASSERT_TRUE(s.ok()) << s.message;
    auto db = TDbConnection::open(location);
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE(checkIntegrity(**db.value).ok());
    const auto m = readMeasurement(**db.value, kept);
    ASSERT_TRUE(m.ok()) << m.message;
    EXPECT_EQ(m.value->comment, "оставлен");
    EXPECT_EQ(m.value->cardiogram, std::vector<std::uint8_t>(100'000, 0x5A));
    EXPECT_EQ(*nextKey(**db.value).value, 4);
}
