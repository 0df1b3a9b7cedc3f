// The grids' rows: order, column texts, index titles, dates.
#include "KartTestSupport.h"
#include "dbdialog/KartLists.h"

using namespace tessaryn::kart;
using namespace kart_test;
using tessaryn::TDateTime;
using namespace db_test;

// Every TEST_P in this fixture starts from fresh() and checks it before use; the macro below
// instantiates the fixture's parameters.
class KartLists : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(KartLists);

TEST_P(KartLists, PatientRowsAreOrderedByLastNameAndShowTheirCells) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fillIndexTables(*db);
    // b2 goes in before b1 with the same last name, so its key is smaller; it alone has sex, birth
    // date, class 2 and tab number, filling the cells b1 leaves empty.
    const auto b2 = patient(*db, "Борисов", 1, QDate(1975, 3, 9), 2, 17);
    // Class 9 is not among the classes fillIndexTables writes, so this row's group cell shows the
    // missing-index text rather than an empty string.
    const auto a = patient(*db, "Абрамова", 0, {}, 9);
    const auto b1 = patient(*db, "Борисов");
    // Same last name: the older key first.
    ASSERT_LT(b2, b1);

    auto lookups = TIndexLookups::load(*db);
    ASSERT_TRUE(lookups.ok()) << lookups.message;
    TKartTexts texts;
    TPatientList list;
    ASSERT_TRUE(list.load(*db, lookups.value->classes, texts).ok());
    ASSERT_EQ(list.rows().size(), 3u);
    EXPECT_EQ(list.rows()[0].patient.key, a);
    EXPECT_EQ(list.rows()[1].patient.key, b2);
    EXPECT_EQ(list.rows()[2].patient.key, b1);

    using Cells = std::array<QString, 8>;
    // Cells run tab number, last name, first name, second name, sex, birth date, group and
    // comment; sex 0 shows as Ж, 1 as М, and a null value as empty.
    EXPECT_EQ(list.rows()[0].cells, (Cells{"", "Абрамова", "Иван", "", "Ж", "", "Отсутствующий индекс!", ""}));
    EXPECT_EQ(list.rows()[1].cells, (Cells{"17", "Борисов", "Иван", "", "М", "09.03.1975", "Студенты 'А'", ""}));
    EXPECT_EQ(list.rows()[2].cells, (Cells{"", "Борисов", "Иван", "", "", "", "", ""}));
    EXPECT_EQ(list.rowOfKey(b1), 2);
    EXPECT_EQ(TPatientList::headers(texts), (QStringList{"Таб. №", "Фамилия", "Имя", "Отчество", "Пол",
                                                         "Дата рождения", "Группа", "Комментарий"}));
}

TEST_P(KartLists, MeasurementRowsAreInTimeOrderWithTitlesAndTheExclusionMark) {
    auto db = fresh();
    ASSERT_TRUE(db);
    fillIndexTables(*db);
    const auto key = patient(*db, "Щукина");
    // Inserted before the earlier measurement, so the expected order below comes from start times;
    // only this one is used for statistics.
    const auto late = measurement(*db, key, at(2024, 5, 2, 10, 0, 5), 2, {}, 1, true, "после 'бега'");
    const auto early = measurement(*db, key, at(2024, 5, 1, 9, 30), 7, 1, {}, false);
    // A measurement of another patient, which must not appear in this patient's list.
    measurement(*db, patient(*db, "Другой"), at(2024, 1, 1));

    auto lookups = TIndexLookups::load(*db);
    ASSERT_TRUE(lookups.ok());
    TMeasurementList list;
    ASSERT_TRUE(list.load(*db, key, *lookups.value).ok());
    ASSERT_EQ(list.rows().size(), 2u);
    using Cells = std::array<QString, 6>;
    EXPECT_EQ(list.rows()[0].measurement.id, early);
    // The last cell carries * for the measurement not used for statistics; a null state or day
    // gives an empty cell, and stress 7 the missing-index text.
    EXPECT_EQ(list.rows()[0].cells, (Cells{"01.05.2024 09:30:00", "Отсутствующий индекс!", "Хорошее", "", "", "*"}));
    EXPECT_EQ(list.rows()[1].measurement.id, late);
    EXPECT_EQ(list.rows()[1].cells, (Cells{"02.05.2024 10:00:05", "Бег", "", "Жара", "после 'бега'", ""}));
    EXPECT_EQ(TMeasurementList::headers(TKartTexts{}),
              (QStringList{"Дата и время", "Вид нагрузки", "Самочувствие", "Внешняя среда", "Комментарий", " !"}));
}

TEST(KartLookup, TitlesAndKeysFollowTheTableOrder) {
    // Keys 5 and 8 share a title; null variants and null strings give an empty title, while a key
    // absent from the table gives the missing-index text.
    const TIndexLookup l({{3, "Покой"}, {5, "Бег"}, {8, "Бег"}});
    EXPECT_EQ(l.titleOf(5), "Бег");
    EXPECT_EQ(l.titleOf(QVariant()), "");
    EXPECT_EQ(l.titleOf(QString()), "");
    EXPECT_EQ(l.titleOf(4), "Отсутствующий индекс!");
    EXPECT_EQ(l.keyOf("Бег"), QVariant(5));  // the first row with the title
    EXPECT_TRUE(l.keyOf("Сон").isNull());
}

TEST(KartDates, CellTextsReadBack) {
    // 1964 is a leap year, so 29 February parses, while 31 February and the empty text both give a
    // null QVariant; startFromText needs the time part and returns no value for a bare date.
    EXPECT_EQ(birthDateFromText("29.02.1964"), QVariant(QDate(1964, 2, 29)));
    EXPECT_TRUE(birthDateFromText("").isNull());
    EXPECT_TRUE(birthDateFromText("31.02.1964").isNull());
    const TDateTime t = at(2023, 12, 31, 23, 59, 58);
    EXPECT_EQ(startText(t), "31.12.2023 23:59:58");
    EXPECT_DOUBLE_EQ(*startFromText("31.12.2023 23:59:58"), t);
    EXPECT_FALSE(startFromText("31.12.2023"));
}
