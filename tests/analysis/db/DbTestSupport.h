#pragma once
// A scratch folder per test and a database with one patient in it.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

}  // namespace db_test
