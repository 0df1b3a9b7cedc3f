#pragma once
// A scratch folder per test and a database with one patient in it; tests shared by
// both back-ends run once on an SQLite file and once on a fresh database of the
// PostgreSQL test server (TESSARYN_TEST_PG, started by tools/pg-test-server.sh).
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/core/db/MeasurementDb.h"
#include "analysis/core/db/TDbConnection.h"

namespace db_test {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "db_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *a;
}

inline std::vector<char> fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ASSERT_TRUE(dir_.isValid());
    }
    std::filesystem::path file(const std::string& name) const { return std::filesystem::path(dir_.path().toStdString()) / name; }

    // A new database file, opened.
    std::unique_ptr<tessaryn::db::TDbConnection> fresh(const std::string& name = "base.db",
                                                        tessaryn::db::TDbOptions options = {}) {
        const auto created = tessaryn::db::createDatabase(file(name), options);
        EXPECT_TRUE(created.ok()) << created.message;
        auto opened = tessaryn::db::TDbConnection::open(file(name).string(), options);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return opened.ok() ? std::move(*opened.value) : nullptr;
    }

    static std::int32_t addPatient(tessaryn::db::TDbConnection& db, const std::string& lastName) {
        tessaryn::db::TPatientRec p;
        p.lastName = lastName;
        auto key = tessaryn::db::insertPatient(db, p);
        EXPECT_TRUE(key.ok()) << key.message;
        return key.value.value_or(-1);
    }

    QTemporaryDir dir_;
};

inline const char* testServer() {
    const char* uri = std::getenv("TESSARYN_TEST_PG");
    return uri && *uri ? uri : nullptr;
}

// Empty databases on the test server, dropped with this object (connections still
// open included), so tests never see each other's rows.
class PgScratch {
public:
    PgScratch() : admin_(QStringLiteral("pg_scratch_admin_%1").arg(counter()++)) {}
    ~PgScratch() {
        {
            QSqlDatabase d = QSqlDatabase::database(admin_, false);
            for (const QString& name : created_) {
                if (!d.isOpen()) break;
                QSqlQuery(d).exec(QStringLiteral("drop database if exists ") + name + QStringLiteral(" with (force)"));
            }
            d.close();
        }
        QSqlDatabase::removeDatabase(admin_);
    }
    // The address of a new empty database, or "" with a test failure.
    std::string create() {
        QUrl url(QString::fromUtf8(testServer()));
        QSqlDatabase d = QSqlDatabase::contains(admin_) ? QSqlDatabase::database(admin_) : open(url);
        if (!d.isOpen()) return {};
        const QString name = QStringLiteral("t_%1_%2").arg(::getpid()).arg(counter()++);
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("create database ") + name)) {
            ADD_FAILURE() << q.lastError().text().toStdString();
            return {};
        }
        created_ << name;
        url.setPath(u'/' + name);
        return url.toString().toStdString();
    }

private:
    static std::atomic<int>& counter() {
        static std::atomic<int> n{0};
        return n;
    }
    QSqlDatabase open(const QUrl& url) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), admin_);
        d.setHostName(url.host());
        d.setPort(url.port(5432));
        d.setUserName(url.userName());
        d.setDatabaseName(url.path().mid(1));
        if (!d.open()) ADD_FAILURE() << "test server: " << d.lastError().text().toStdString();
        return d;
    }
    QString admin_;
    QStringList created_;
};

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

#define DB_SKIP_WITHOUT_SERVER()                                                          \
    if (!::db_test::testServer()) GTEST_SKIP() << "no PostgreSQL test server (tools/pg-test-server.sh)"

// The same test on each back-end. location() is the database fresh() made.
class DbBackendTest : public DbTest, public ::testing::WithParamInterface<Backend> {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (GetParam() == Backend::Postgres) {
            DB_SKIP_WITHOUT_SERVER();
        }
    }
    bool onServer() const { return GetParam() == Backend::Postgres; }

    std::unique_ptr<tessaryn::db::TDbConnection> fresh(tessaryn::db::TDbOptions options = {}) {
        if (!onServer()) {
            location_ = file("base.db").string();
            return DbTest::fresh("base.db", options);
        }
        location_ = scratch_.create();
        if (location_.empty()) return nullptr;
        const auto created = tessaryn::db::createDatabase(location_, options);
        EXPECT_TRUE(created.ok()) << created.message;
        auto opened = tessaryn::db::TDbConnection::open(location_, options);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return opened.ok() ? std::move(*opened.value) : nullptr;
    }
    const std::string& location() const { return location_; }

    PgScratch scratch_;
    std::string location_;
};

#define DB_ON_BOTH_BACKENDS(Suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(::db_test::Backend::Sqlite, ::db_test::Backend::Postgres), \
                             ::db_test::backendName)

}  // namespace db_test
