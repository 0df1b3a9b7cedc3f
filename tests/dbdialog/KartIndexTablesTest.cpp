// The index tables editor: the checks on leaving a table and the all-or-nothing save.
#include "KartTestSupport.h"
#include "dbdialog/KartTexts.h"
#include "dbdialog/TIndexTablesEditor.h"

using namespace tessaryn::kart;
using namespace kart_test;
using tessaryn::TDateTime;
using namespace db_test;
using Row = TIndexTablesEditor::TRow;

// Tests TIndexTablesEditor, which holds four tables of (index text, title) rows numbered 0 to 3 in
// the order of tableCaptions. check(table) validates one table, and only on success drops its
// fully empty rows. save checks every table first and then replaces all of them inside the
// session, leaving every table unchanged if a check fails or any write fails. The messages are the
// fixed:: constants.
TEST(KartIndexTablesEditor, ChecksRejectBadIndexesAndDropEmptyRows) {
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::optional<QString> message;
        std::vector<Row> after;
    };
    // These cases cover the edge cases. A row with both cells empty is dropped, while an index
    // with an empty title is kept. A title without an index is rejected. 99999999999 is too large
    // and is reported as non-numeric. "01" duplicates "1", so indexes are compared as numbers. A
    // table of only empty rows ends up empty without error.
    const std::vector<Case> cases = {
        {"valid, empty rows dropped", {{"2", "Бег"}, {"", ""}, {"1", ""}}, std::nullopt, {{"2", "Бег"}, {"1", ""}}},
        {"title without index", {{"1", "Покой"}, {"", "Бег"}}, fixed::kIndexEmpty, {}},
        {"not a number", {{"1x", "Покой"}}, fixed::kIndexNotNumeric, {}},
        {"too large", {{"99999999999", "Покой"}}, fixed::kIndexNotNumeric, {}},
        {"duplicate", {{"1", "Покой"}, {"01", "Бег"}}, fixed::kIndexDuplicate, {}},
        {"all empty", {{"", ""}}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        TIndexTablesEditor e;
        e.rows(1) = c.rows;
        EXPECT_EQ(e.check(1), c.message) << c.name;
        // The rows are only compacted when the check passes.
        if (!c.message) EXPECT_EQ(e.rows(1), c.after) << c.name;
    }
    EXPECT_EQ(fixed::kIndexNotNumeric, "Поле \"Индекс\" может содержать только числовые значения.");
    EXPECT_EQ(fixed::kIndexDuplicate, "Поле \"Индекс\" не должно содержать одинаковых значений.");
}

TEST(KartIndexTablesEditor, DeletingTheOnlyRowEmptiesIt) {
    TIndexTablesEditor e;
    e.rows(0) = {{"1", "Спортсмены"}, {"2", "Студенты"}};
    // Deleting the only remaining row leaves one blank row instead of none.
    e.deleteLastRow(0);
    EXPECT_EQ(e.rows(0), (std::vector<Row>{{"1", "Спортсмены"}}));
    e.deleteLastRow(0);
    EXPECT_EQ(e.rows(0), (std::vector<Row>{{"", ""}}));
    e.addRow(0);
    EXPECT_EQ(e.rows(0).size(), 2u);
    EXPECT_TRUE(TIndexTablesEditor::acceptsIndexChar(u'7'));
    // The minus sign is rejected, so a negative index cannot be typed.
    EXPECT_FALSE(TIndexTablesEditor::acceptsIndexChar(u'-'));
    EXPECT_EQ(TIndexTablesEditor::tableCaptions(),
              (QStringList{"Группы", "Нагрузки", "Самочувствие", "Внешняя среда"}));
}

class KartIndexTables : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(KartIndexTables);

TEST_P(KartIndexTables, SavingReplacesAllTablesWithQuotedTitles) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fillIndexTables(*db);
    auto e = TIndexTablesEditor::load(*db);
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(e.value->rows(0), (std::vector<Row>{{"1", "Спортсмены"}, {"2", "Студенты 'А'"}}));
    // Quotes in the title must be stored exactly as typed.
    e.value->rows(0) = {{"5", "Д'Артаньян \"и\" ко'"}};
    e.value->rows(3).front() = {};  // the only row emptied: the table ends up empty
    TKartSession session(*db);
    DbStatus s;
    // As with the other editors, a false return together with an ok status counts as success here.
    EXPECT_FALSE(e.value->save(session, nullptr, &s));
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_TRUE(session.uncommitted());
    auto classes = readIndexTable(*db, IndexTable::Classes);
    ASSERT_TRUE(classes.ok());
    ASSERT_EQ(classes.value->size(), 1u);
    EXPECT_EQ(classes.value->front().key, 5);
    EXPECT_EQ(classes.value->front().title, "Д'Артаньян \"и\" ко'");
    // Table 1 was not edited but is written again with its same two rows.
    EXPECT_EQ(count(*db, "select count(*) from stresses"), 2);
    EXPECT_EQ(count(*db, "select count(*) from daytypes"), 0);
}

TEST_P(KartIndexTables, ARejectedOrFailedSaveLeavesEveryTableAsItWas) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fillIndexTables(*db);
    auto e = TIndexTablesEditor::load(*db);
    ASSERT_TRUE(e.ok());
    TKartSession session(*db);

    e.value->rows(0) = {{"7", "Новые"}};
    e.value->rows(2) = {{"", "без индекса"}};
    int failed = -1;
    // A failed check returns its message, reports table 2 through the out parameter and writes
    // nothing.
    EXPECT_EQ(e.value->save(session, &failed), fixed::kIndexEmpty);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(count(*db, "select count(*) from classes"), 2);

    // The last table cannot be written: the first three must not have been emptied.
    e.value->rows(2) = {{"3", "Плохое"}};
    // Dropping daytypes makes the write of the fourth table fail after the first three have
    // already been written.
    ASSERT_TRUE(db->execute("drop table daytypes", "drop").ok());
    DbStatus s;
    EXPECT_FALSE(e.value->save(session, nullptr, &s));
    EXPECT_FALSE(s.ok());
    // The failure leaves nothing uncommitted, so the first three tables keep their old rows.
    EXPECT_FALSE(session.uncommitted());
    auto classes = readIndexTable(*db, IndexTable::Classes);
    ASSERT_TRUE(classes.ok()) << classes.message;
    EXPECT_EQ(classes.value->size(), 2u);
    EXPECT_EQ(classes.value->front().title, "Спортсмены");
    EXPECT_EQ(count(*db, "select count(*) from statesofhealth"), 1);
}
