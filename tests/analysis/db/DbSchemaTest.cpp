// A new database holds the whole schema; an existing file is used only when it is
// one of ours, and a refused file is left byte for byte as it was.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include "DbTestSupport.h"
#include "analysis/core/db/DbSchema.h"
#include "analysis/core/db/ExpAttributes.h"
#include "analysis/core/db/TPgDialect.h"

using namespace tessaryn::db;
using namespace db_test;
namespace fs = std::filesystem;

namespace {

// Column names in table order, lower case (the server folds unquoted names).
QStringList columnsOf(TDbConnection& db, const QString& table) {
    QStringList names;
    const bool server = db.dialect().isServer();
    auto q = server ? db.run(QStringLiteral("select column_name from information_schema.columns where "
                                            "table_schema=current_schema() and table_name=? order by ordinal_position"),
                             {table.toLower()}, "columns")
                    : db.run(QStringLiteral("PRAGMA table_info(") + table + u')', {}, "table_info");
    EXPECT_TRUE(q.ok()) << q.message;
    while (q.ok() && q.value->next()) names << q.value->value(server ? 0 : 1).toString().toLower();
    return names;
}

QStringList lower(QStringList l) {
    // Lower-cases the expected lists so they match columnsOf.
    for (QString& s : l) s = s.toLower();
    return l;
}

// A plain SQLite file made without our schema.
void makeForeignSqlite(const fs::path& path) {
    const QString name = QStringLiteral("foreign");
    {
        // A separately named Qt connection keeps this out of the test's own connections.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(QString::fromStdString(path.string()));
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("create table notes(x integer)")));
        ASSERT_TRUE(q.exec(QStringLiteral("insert into notes values(7)")));
        d.close();
    }
    // d and q are destroyed at the end of the inner scope first, because Qt expects no
    // QSqlDatabase copies to remain when the connection is removed.
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

class DbSchema : public DbTest {};
class DbSchemaShared : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(DbSchemaShared);

TEST_P(DbSchemaShared, ANewDatabaseHasEveryTableInColumnOrderAndReopens) {
    auto db = fresh();
    ASSERT_TRUE(db);
    // The expected order is the exact column order of each table.
    EXPECT_EQ(columnsOf(*db, "patients"),
              lower({"keyfield", "tabnum", "lastname", "firstname", "secondname", "class", "cardiocycle",
                           "comment", "sex", "birthdate", "reserved3"}));
    EXPECT_EQ(columnsOf(*db, "measurements"),
              lower({"id", "keyfield", "DateAndTime", "stress", "mark", "cardiogram", "cardiodiscrete",
                           "cardioorigin", "data", "stateOfhealth", "dayattrib", "comment", "reserved1",
                           "reserved2", "reserved3"}));
    EXPECT_EQ(columnsOf(*db, "attributes").size(), 20);
    EXPECT_EQ(columnsOf(*db, "statesofhealth").value(0), "stateofhealth");
    EXPECT_EQ(columnsOf(*db, "daytypes").value(1), "titlerus");
    // The table is absent here; ensureExpAttributes is what adds it.
    EXPECT_TRUE(columnsOf(*db, "EXP_ATTRIBUTES").isEmpty()) << "the application creates it when missing";

    auto counter = db->run("select INDEXVALUE from indexes", {}, "indexes");
    ASSERT_TRUE(counter.ok());
    ASSERT_TRUE(counter.value->next());
    EXPECT_EQ(counter.value->value(0).toInt(), 1);
    // The counter table holds exactly one row, starting at 1.
    EXPECT_FALSE(counter.value->next()) << "one counter row";
    // finish releases the open query before the connection is destroyed.
    counter.value->finish();
    db.reset();

    auto again = TDbConnection::open(location());
    ASSERT_TRUE(again.ok()) << again.message;
    // The journal mode check applies only to SQLite.
    if (onServer()) return;
    auto mode = (*again.value)->run("PRAGMA journal_mode", {}, "mode");
    ASSERT_TRUE(mode.ok() && mode.value->next());
    // WAL mode must persist in the file, not just for the creating connection.
    EXPECT_EQ(mode.value->value(0).toString(), "wal");
}

TEST_F(DbSchema, PathsWithCyrillicBlanksAndUriCharactersOpen) {
    // The blank, '#', '?' and '%' would be cut or decoded if the path were treated as a URI.
    auto db = fresh("база данных #1 ?%.db");
    ASSERT_TRUE(db);
    // A new database's first key is 1.
    EXPECT_EQ(addPatient(*db, "Путь"), 1);
    db.reset();
    EXPECT_TRUE(TDbConnection::open(file("база данных #1 ?%.db").string()).ok());
    // No file may exist under the name truncated at '#'.
    EXPECT_FALSE(fs::exists(file("база данных ")));
}

TEST_F(DbSchema, CreatingNeverOverwritesAFile) {
    const fs::path target = file("precious.db");
    { std::ofstream(target) << "keep me"; }
    const DbStatus s = createDatabase(target);
    EXPECT_EQ(s.error, DbError::AlreadyExists);
    EXPECT_NE(s.message.find("already exists"), std::string::npos);
    const std::vector<char> expected{'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    // The file must keep its exact bytes after the refused create.
    EXPECT_EQ(fileBytes(target), expected);
}

TEST_F(DbSchema, ForeignFilesAreRefusedAndLeftUntouched) {
    { std::ofstream(file("notes.txt")) << "Фамилия;Имя\nИванов;Пётр\n"; }
    {
        std::ofstream jet(file("old.mdb"), std::ios::binary);
        // The file holds a 20-byte signature line followed by 200 zero bytes.
        jet.write("\x00\x01\x00\x00Standard Jet DB\x00", 20);
        jet << std::string(200, '\0');
    }
    // This SQLite file has only a notes table, so it lacks the expected schema.
    makeForeignSqlite(file("other.sqlite"));
    { std::ofstream(file("empty.db")); }

    struct Case {
        std::string name;
        DbError expected;
        const char* mentions;
    };
    // An empty file opens as an SQLite database with no tables, so it reports MissingTables rather
    // than NotADatabase.
    const Case cases[] = {
        {"notes.txt", DbError::NotADatabase, "not a database"},
        {"old.mdb", DbError::AccessFormat, "converted"},
        {"other.sqlite", DbError::MissingTables, "patients"},
        {"empty.db", DbError::MissingTables, "measurements"},
        {"absent.db", DbError::NotFound, "not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For absent.db this snapshot is compared again after the open attempt.
        const auto before = fileBytes(file(c.name));
        auto opened = TDbConnection::open(file(c.name).string());
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(opened.error, c.expected);
        EXPECT_NE(opened.message.find(c.mentions), std::string::npos) << opened.message;
        EXPECT_EQ(fileBytes(file(c.name)), before);
        // No -wal or -shm side files may appear, which a WAL-mode SQLite open would create.
        EXPECT_FALSE(fs::exists(file(c.name + "-wal")));
        EXPECT_FALSE(fs::exists(file(c.name + "-shm")));
    }
    EXPECT_FALSE(fs::exists(file("absent.db"))) << "opening never creates a file";
}

TEST(DbDialects, ExpAttributesIsCreatedWithTheLegacyStatement) {
    // The SQLite dialect must produce this statement character for character.
    EXPECT_EQ(expAttributesCreateStatement(TSqliteDialect()).toStdString(),
              "create table EXP_ATTRIBUTES(Npp INTEGER,ID INTEGER,KEYFIELD INTEGER,DATEandTIME DATETIME,TABNUM "
              "INTEGER,PATNAME VARCHAR(255),BIRTHDATE DATE,SEX INTEGER,CLASS INTEGER,STATEofHEALTH "
              "INTEGER,DAYATTRIB INTEGER,STRESS INTEGER,PATCOMMENT LONGTEXT,MEASCOMMENT LONGTEXT,USEDFORSTAT "
              "BIT,attr1 FLOAT,attr2 FLOAT,attr3 FLOAT,attr4 FLOAT,attr5 FLOAT,attr6 FLOAT,attr7 FLOAT,attr8 "
              "FLOAT,attr9 FLOAT,attr10 FLOAT,attr11 FLOAT,attr12 FLOAT,attr13 FLOAT,attr14 FLOAT,attr15 "
              "FLOAT,attr16 FLOAT,attr17 FLOAT,attr18 FLOAT,attr19 FLOAT,attr20 FLOAT,attr21 FLOAT,attr22 "
              "FLOAT,attr23 FLOAT,attr24 FLOAT,attr25 FLOAT,attr26 FLOAT,attr27 FLOAT,attr28 FLOAT,attr29 "
              "FLOAT,attr30 FLOAT,attr31 FLOAT,attr32 FLOAT,attr33 FLOAT,attr34 FLOAT,attr35 FLOAT,attr36 "
              "FLOAT,attr37 FLOAT,attr38 FLOAT,attr39 FLOAT,attr40 FLOAT,avercycle31 LONGBINARY,reserved32 "
              "LONGBINARY,reserved33 LONGBINARY,reserved34 LONGBINARY,reserved35 LONGBINARY,reserved36 "
              "LONGBINARY,age FLOAT,totalcyclesnum INTEGER,badcyclesnum INTEGER,chart1 LONGBINARY,chart2 "
              "LONGBINARY,chart3 LONGBINARY,chart4 LONGBINARY,chart5 LONGBINARY,chart6 LONGBINARY,chart7 "
              "LONGBINARY,chart8 LONGBINARY,chart9 LONGBINARY,chart10 LONGBINARY,othercharts LONGBINARY)");
}

TEST(DbDialects, TheServerMapsEachLegacyTypeToItsOwn) {
    const TPgDialect pg;
    const std::pair<const char*, const char*> cases[] = {
        {"INTEGER", "integer"},   {"FLOAT", "double precision"}, {"VARCHAR(25)", "varchar(25)"},
        {"LONGTEXT", "text"},     {"LONGBINARY", "bytea"},       {"DATE", "date"},
        {"DATETIME", "timestamp(3)"}, {"BIT", "boolean"},
    };
    // Each legacy column type maps to its own server type.
    for (const auto& [legacy, own] : cases) EXPECT_EQ(pg.columnType(legacy).toStdString(), own) << legacy;
}

TEST_P(DbSchemaShared, ExpAttributesIsCreatedOnlyWhenMissing) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    TExpAttributesRow row;
    row.id = 5;
    ASSERT_TRUE(insertExpAttributes(*db, row).ok());
    // The second call must find the table already there and keep row 5.
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    EXPECT_TRUE(readExpAttributes(*db, 5).ok()) << "an existing table is kept with its rows";
}

TEST_P(DbSchemaShared, EachConnectionHasItsOwnNameRemovedWithIt) {
    auto a = fresh();
    ASSERT_TRUE(a);
    auto b = TDbConnection::open(location());
    ASSERT_TRUE(b.ok());
    const QString nameA = a->connectionName(), nameB = (*b.value)->connectionName();
    // Two connections to the same location get distinct Qt connection names.
    EXPECT_NE(nameA, nameB);
    a.reset();
    // Destroying a removes only its own name from Qt's registry, while b's stays registered.
    EXPECT_FALSE(QSqlDatabase::contains(nameA));
    EXPECT_TRUE(QSqlDatabase::contains(nameB));
}
