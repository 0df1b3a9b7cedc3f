// Compaction never loses the file, a killed save loses nothing committed, and a
// locked database fails in bounded time.
#include <QElapsedTimer>
#include <QProcess>

#include "DbTestSupport.h"
#include "analysis/core/db/DbMaintenance.h"

using namespace tessaryn::db;
using namespace db_test;
namespace fs = std::filesystem;

namespace {

// Uses the crash helper's formula, byte j = (seed × 31 + j) mod 256 through the uint8_t cast; seed
// 2 starts at 62, so a blob's bytes identify which measurement it belongs to.
std::vector<std::uint8_t> pattern(int seed, std::size_t size) {
    std::vector<std::uint8_t> b(size);
    for (std::size_t j = 0; j < size; ++j) b[j] = static_cast<std::uint8_t>(seed * 31 + j);
    return b;
}

}  // namespace

class DbMaintenance : public DbTest {
protected:
    // 20 measurements of 64 KiB, 15 of them deleted again: free pages to reclaim.
    std::vector<std::int32_t> fillAndThin() {
        auto db = fresh();
        const std::int32_t patient = addPatient(*db, "Сжатие");
        std::vector<std::int32_t> ids, kept;
        for (int n = 0; n < 20; ++n) {
            TNewMeasurement m;
            m.patientKey = patient;
            m.samplePeriodSec = 0.002;
            // The comment stores n so that later checks can rebuild the expected blob with stoi.
            m.comment = std::to_string(n);
            m.cardiogram = pattern(n, 64 * 1024);
            const auto id = insertMeasurement(*db, m);
            EXPECT_TRUE(id.ok());
            // value_or(-1) keeps ids aligned with n even if an insert fails.
            ids.push_back(id.value.value_or(-1));
        }
        // Deleted only after all were written, so the freed pages stay in the file.
        for (std::size_t n = 0; n < ids.size(); ++n) {
            // Keeps n = 0, 4, 8, 12 and 16, which is 5 of the 20.
            if (n % 4 == 0)
                kept.push_back(ids[n]);
            else
                EXPECT_TRUE(db->run("delete from measurements where id=?", {ids[n]}, "delete").ok());
        }
        return kept;
    }
};

TEST_F(DbMaintenance, CompactionKeepsEveryRowAndShrinksTheFile) {
    const std::vector<std::int32_t> kept = fillAndThin();
    const fs::path path = file("base.db");
    const auto before = fs::file_size(path);
    const DbStatus s = compact(path);
    ASSERT_TRUE(s.ok()) << s.message;
    // About 1.25 MiB of blobs were written and about 320 KiB remain, so the file drops below half
    // only if the freed pages are actually reclaimed.
    EXPECT_LT(fs::file_size(path), before / 2);
    // The temporary copy sits next to the source as base.db.tmp and must be gone after a
    // successful run.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    auto db = TDbConnection::open(path.string());
    ASSERT_TRUE(db.ok()) << db.message;
    EXPECT_TRUE(checkIntegrity(**db.value).ok());
    for (std::int32_t id : kept) {
        const auto m = readMeasurement(**db.value, id);
        ASSERT_TRUE(m.ok()) << id;
        EXPECT_EQ(m.value->cardiogram, pattern(std::stoi(m.value->comment), 64 * 1024));
    }
    // Patient key 1 is the first key a new database hands out, as DbSchema's test also shows.
    EXPECT_EQ(listMeasurements(**db.value, 1).value->size(), kept.size());
    // The patient and 20 inserts advanced the shared counter to 22; compaction must carry that
    // value over, not reset it.
    EXPECT_EQ(*nextKey(**db.value).value, 22) << "the counter is part of the copy";
}

TEST_F(DbMaintenance, AFailedCompactionLeavesTheSourceAndNoCopy) {
    fillAndThin();
    const fs::path path = file("base.db");
    const fs::path copy = path.string() + ".tmp";
    // This snapshot is the reference that each failed attempt must leave untouched.
    const auto original = fileBytes(path);

    // A copy damaged after it was written fails the check.
    TCompactOptions damage;
    // The hook runs after the copy is written and before it is checked; it overwrites 4096 bytes
    // at offset 12288 with 0xA5.
    damage.afterCopy = [](const fs::path& c) {
        std::fstream f(c, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(3 * 4096);
        const std::string junk(4096, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    };
    const DbStatus damaged = compact(path, damage);
    EXPECT_EQ(damaged.error, DbError::IntegrityFailed) << damaged.message;
    EXPECT_EQ(fileBytes(path), original);
    EXPECT_FALSE(fs::exists(copy));

    // A leftover copy that cannot be deleted stops the command before anything else.
    fs::create_directories(copy / "busy");
    // A non-empty directory at the copy's path cannot be deleted as a file, so compaction must
    // fail with Io before it opens or replaces the source.
    const DbStatus blocked = compact(path);
    EXPECT_EQ(blocked.error, DbError::Io);
    // The expected text is the filesystem library's own error message.
    EXPECT_NE(blocked.message.find("Error deleting file"), std::string::npos) << blocked.message;
    EXPECT_EQ(fileBytes(path), original);
    // The blocker is removed so the next step starts without a leftover copy.
    fs::remove_all(copy);

    // A file another connection keeps open is not replaced under it.
    {
        auto other = TDbConnection::open(path.string());
        ASSERT_TRUE(other.ok());
        const DbStatus inUse = compact(path);
        // Compaction is refused as Locked and writes no copy while another connection has the file
        // open.
        EXPECT_EQ(inUse.error, DbError::Locked) << inUse.message;
        EXPECT_FALSE(fs::exists(copy));
    }
    EXPECT_EQ(fileBytes(path), original);

    // A missing source gives NotFound.
    EXPECT_EQ(compact(file("missing.db")).error, DbError::NotFound);
    auto db = TDbConnection::open(path.string());
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE(checkIntegrity(**db.value).ok());
}

class DbSharedMaintenance : public DbBackendTest {};
// Runs each TEST_P in this suite on both backends.
DB_ON_BOTH_BACKENDS(DbSharedMaintenance);

TEST_P(DbSharedMaintenance, ALockedDatabaseFailsAfterTheBusyTimeout) {
    auto holder = fresh();
    ASSERT_TRUE(holder);
    // The open write transaction, plus the insert made inside it, holds the write lock that the
    // waiter will run into.
    TWriteTransaction open(*holder);
    ASSERT_TRUE(open.status().ok());
    addPatient(*holder, "Держатель");

    TDbOptions impatient;
    impatient.busyTimeoutMs = 300;
    // Connection options set a 300 ms wait before the waiter gives up.
    auto waiter = TDbConnection::open(location(), impatient);
    ASSERT_TRUE(waiter.ok()) << waiter.message;
    QElapsedTimer timer;
    timer.start();
    TPatientRec p;
    p.lastName = "Ожидающий";
    const auto refused = insertPatient(**waiter.value, p);
    const qint64 waited = timer.elapsed();
    EXPECT_EQ(refused.error, DbError::Locked) << refused.message;
    EXPECT_NE(refused.message.find("locked"), std::string::npos);
    // The lower bound leaves slack under 300 ms for timer granularity; the upper bound shows the
    // wait is bounded.
    EXPECT_GE(waited, 250);
    EXPECT_LT(waited, 3000);

    ASSERT_TRUE(open.commit().ok());
    // The same waiter connection succeeds after the commit, so the refused insert did not leave it
    // unusable.
    EXPECT_TRUE(insertPatient(**waiter.value, p).ok()) << "works once the lock is released";
}

TEST_P(DbSharedMaintenance, AKilledSaveKeepsEveryCommittedMeasurement) {
    std::int32_t patient = -1;
    {
        auto db = fresh();
        ASSERT_TRUE(db);
        patient = addPatient(*db, "Аварийный");
    }
    QProcess saver;
    // The helper takes the database location and the patient key, its only two arguments.
    saver.start(CRASH_HELPER, {QString::fromStdString(location()), QString::number(patient)});
    ASSERT_TRUE(saver.waitForStarted());
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (out.count('\n') < 25 && timer.elapsed() < 60'000) {
        saver.waitForReadyRead(1000);
        out += saver.readAllStandardOutput();
        // Checked on every pass so that a helper exiting early stops the test and shows its
        // stderr.
        ASSERT_EQ(saver.state(), QProcess::Running) << saver.readAllStandardError().toStdString();
    }
    saver.kill();  // SIGKILL, mid-transaction more often than not
    saver.waitForFinished();
    // Lines printed before the kill may still sit in the pipe, so they are read after it.
    out += saver.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 25);

    auto db = TDbConnection::open(location());
    ASSERT_TRUE(db.ok()) << db.message;
    EXPECT_TRUE(checkIntegrity(**db.value).ok());
    int committed = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Only "id n" lines count; the empty piece after the final newline has one field and is
        // skipped.
        if (f.size() != 2) continue;
        ++committed;
        const auto m = readMeasurement(**db.value, f[0].toInt());
        ASSERT_TRUE(m.ok()) << "committed measurement " << f[0].toStdString() << " lost";
        EXPECT_EQ(m.value->comment, "m" + f[1].toStdString());
        EXPECT_EQ(m.value->cardiogram, pattern(f[1].toInt(), 256 * 1024));
    }
    // At most one more commit can have landed between its COMMIT and its print.
    const auto all = listMeasurements(**db.value, patient);
    ASSERT_TRUE(all.ok());
    EXPECT_GE(static_cast<int>(all.value->size()), committed);
    // A row that is not counted must still have an intact blob, checked below.
    EXPECT_LE(static_cast<int>(all.value->size()), committed + 1);
    for (const TMeasSummary& s : *all.value) {
        const auto m = readMeasurement(**db.value, s.id);
        ASSERT_TRUE(m.ok());
        // substr(1) strips the leading "m" to recover the seed.
        EXPECT_EQ(m.value->cardiogram, pattern(std::stoi(m.value->comment.substr(1)), 256 * 1024));
    }
}
