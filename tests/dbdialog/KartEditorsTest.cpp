// The patient and measurement editors: starting values, checks in order, writes.
#include "KartTestSupport.h"
#include "analysis/core/db/ExpAttributes.h"
#include "dbdialog/KartStatements.h"
#include "dbdialog/TMeasurementEditor.h"
#include "dbdialog/TPatientEditor.h"

using namespace tessaryn::kart;
using namespace kart_test;
using tessaryn::TDateTime;
using namespace db_test;
using Field = TPatientEditor::Field;

namespace {
// Tests TPatientEditor and TMeasurementEditor. Both hold a form's values as text and list choices,
// check them, convert them to records and write them through a TKartSession. The forNew and
// forExisting constructors build an editor from a record or counter plus TIndexLookup tables that
// map keys to titles, such as the two-entry groups() list here, one of whose titles contains a
// quote. validate reports the first faulty field. record and draft turn choices back into
// QVariants, with null for the "no data" choices. save writes inside the session, which keeps
// changes uncommitted until commit and discards them when it is destroyed. The database tests also
// check that edits reach the derived exp-attributes table when it exists.
TIndexLookup groups() { return TIndexLookup({{1, "Спортсмены"}, {2, "Студенты 'А'"}}); }
}  // namespace

TEST(KartPatientEditor, NewPatientStartsFromTheCounterAndTheFixedDefaults) {
    // The personal-number text comes from the counter value passed in, here 42.
    const auto e = TPatientEditor::forNew(42, groups(), {});
    EXPECT_EQ(e.title(), "Параметры пациента");
    EXPECT_EQ(e.tabNum, "42");
    EXPECT_EQ(e.sex, "-");
    EXPECT_EQ(e.day, "1");
    EXPECT_EQ(e.month, "Январь");
    EXPECT_EQ(e.year, "1970");
    EXPECT_EQ(e.group, "<Нет данных>");
    // Each list ends with a "no data" entry. The month list holds twelve months and one further
    // entry after December, 13 in all.
    EXPECT_EQ(e.sexChoices(), (QStringList{"Ж", "М", "-"}));
    EXPECT_EQ(e.monthChoices().size(), 13);
    EXPECT_EQ(e.monthChoices()[11], "Декабрь");
    EXPECT_EQ(e.dayChoices().back(), "-");
    EXPECT_EQ(e.yearChoices().front(), "1900");
    // The group choices are the lookup's titles followed by the "no data" title.
    EXPECT_EQ(e.groupChoices(), (QStringList{"Спортсмены", "Студенты 'А'", "<Нет данных>"}));
}

TEST(KartPatientEditor, ChecksReportTheFirstFaultAndItsField) {
    struct Case {
        const char* name;
        std::function<void(TPatientEditor&)> edit;
        std::optional<Field> field;
        QString message;
    };
    // 26 characters, one more than the 25-character limit named in the messages.
    const QString n26(26, QChar(u'Ж'));
    // These cases fix the check order and some edge cases. An empty personal number is allowed.
    // Letters in the personal number are reported before the emptied last name, so the personal
    // number is checked first. A last name of spaces counts as empty. Exactly 25 characters pass.
    // 31 February is reported on the Day field, and is not checked at all when the year is "-".
    const std::vector<Case> cases = {
        {"valid", [](TPatientEditor&) {}, std::nullopt, {}},
        {"empty personal number", [](TPatientEditor& e) { e.tabNum = ""; }, std::nullopt, {}},
        {"letters in personal number", [](TPatientEditor& e) { e.tabNum = "12а"; e.lastName = ""; }, Field::TabNum,
         "Неверное значение поля \"Табельный номер\""},
        {"blank last name", [](TPatientEditor& e) { e.lastName = "  "; }, Field::LastName,
         "Поле \"Фамилия\" не может быть пустым"},
        {"long last name", [&](TPatientEditor& e) { e.lastName = n26; }, Field::LastName,
         "Поле \"Фамилия\" не может содержать более 25 символов"},
        {"long first name", [&](TPatientEditor& e) { e.firstName = n26; }, Field::FirstName,
         "Поле \"Имя\" не может содержать более 25 символов"},
        {"long second name", [&](TPatientEditor& e) { e.secondName = n26; }, Field::SecondName,
         "Поле \"Отчество\" не может содержать более 25 символов"},
        {"25 characters fit", [](TPatientEditor& e) { e.lastName = QString(25, QChar(u'Щ')); }, std::nullopt, {}},
        {"31 February", [](TPatientEditor& e) { e.day = "31"; e.month = "Февраль"; }, Field::Day, "Неверная дата!"},
        {"no year means no date", [](TPatientEditor& e) { e.day = "31"; e.month = "Февраль"; e.year = "-"; },
         std::nullopt, {}},
    };
    // Each case starts from a valid editor with a last name, so only the case's own edit can cause
    // a fault.
    for (const Case& c : cases) {
        auto e = TPatientEditor::forNew(5, groups(), {});
        e.lastName = "Ёлкина";
        c.edit(e);
        const auto err = e.validate();
        // The presence of a fault must match before its field and message are compared.
        ASSERT_EQ(err.has_value(), c.field.has_value()) << c.name;
        if (err) {
            EXPECT_EQ(err->field, *c.field) << c.name;
            EXPECT_EQ(err->message, c.message) << c.name;
        }
    }
}

TEST(KartPatientEditor, ListsBecomeTheStoredValues) {
    auto e = TPatientEditor::forNew(5, groups(), {});
    e.lastName = "Ёлкина";
    e.sex = "М";
    e.day = "29";
    e.month = "Февраль";
    e.year = "1964";
    e.group = "Студенты 'А'";
    // М becomes 1. 29 February 1964 is a real date because 1964 is a leap year. The group title
    // maps to its key, 2, and the personal-number text becomes an int.
    auto p = e.record();
    EXPECT_EQ(p.sex, QVariant(1));
    EXPECT_EQ(p.birthDate, QVariant(QDate(1964, 2, 29)));
    EXPECT_EQ(p.classKey, QVariant(2));
    EXPECT_EQ(p.tabNum, QVariant(5));
    e.sex = "Ж";
    // A month of "-" alone nulls the whole date even though day and year are still set. The "no
    // data" group and an empty personal number become null as well.
    e.month = "-";
    e.group = "<Нет данных>";
    e.tabNum = "";
    p = e.record();
    EXPECT_EQ(p.sex, QVariant(0));
    EXPECT_TRUE(p.birthDate.isNull());
    EXPECT_TRUE(p.classKey.isNull());
    EXPECT_TRUE(p.tabNum.isNull());
}

TEST(KartPatientEditor, AnExistingPatientWithoutBirthDateKeepsTheDateListsEmpty) {
    TPatientRec p;
    p.key = 9;
    p.lastName = "Щукина";
    p.sex = 0;
    p.classKey = 7;  // not in the table
    // A class key missing from the lookup shows as the "no data" title, and a missing birth date
    // puts "-" in all three date lists.
    const auto e = TPatientEditor::forExisting(p, groups(), {});
    EXPECT_EQ(e.day, "-");
    EXPECT_EQ(e.month, "-");
    EXPECT_EQ(e.year, "-");
    EXPECT_EQ(e.sex, "Ж");
    EXPECT_EQ(e.group, "<Нет данных>");
    EXPECT_TRUE(e.record().birthDate.isNull());
}

class KartPatientWrites : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(KartPatientWrites);

TEST_P(KartPatientWrites, NewAndEditedPatientsKeepQuotesAndStayUncommittedUntilCommit) {
    auto db = fresh();
    ASSERT_TRUE(db);
    // peekKey reads the counter; the expected value after the save shows that the insert used up
    // one number.
    auto counter = peekKey(*db);
    ASSERT_TRUE(counter.ok());
    {
        // This scope ends the session without a commit, so the insert must vanish.
        TKartSession session(*db);
        auto e = TPatientEditor::forNew(*counter.value, groups(), {});
        // Quotes and SQL-like text check that the values are stored exactly as typed.
        e.lastName = "О'Коннор";
        e.firstName = "Анна \"Ёлка\"";
        e.secondName = "'); drop table x;--";
        e.comment = "«боль», 'давление'";
        e.group = "Студенты 'А'";
        DbStatus s;
        // save is expected to return false here while s reports success, so success is judged from
        // s, not from the return value.
        EXPECT_FALSE(e.save(session, &s));
        ASSERT_TRUE(s.ok()) << s.message;
        EXPECT_TRUE(session.uncommitted());
        EXPECT_EQ(*peekKey(*db).value, *counter.value + 1);
        // Dropped with the session: nothing was committed.
    }
    EXPECT_EQ(count(*db, "select count(*) from patients"), 0);

    TKartSession session(*db);
    // The counter read before the discarded attempt is reused, and the stored key is expected to
    // equal it.
    auto e = TPatientEditor::forNew(*counter.value, groups(), {});
    e.lastName = "О'Коннор";
    e.firstName = "Анна \"Ёлка\"";
    e.comment = "«боль», 'давление'";
    DbStatus s;
    e.save(session, &s);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_TRUE(session.commit().ok());
    EXPECT_FALSE(session.uncommitted());

    auto listed = listPatients(*db);
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value->size(), 1u);
    TPatientRec stored = listed.value->front();
    EXPECT_EQ(stored.key, *counter.value);
    EXPECT_EQ(stored.firstName, "Анна \"Ёлка\"");
    EXPECT_EQ(stored.comment, "«боль», 'давление'");
    // The untouched default date lists store 1 January 1970.
    EXPECT_EQ(stored.birthDate, QVariant(QDate(1970, 1, 1)));

    auto edit = TPatientEditor::forExisting(stored, groups(), {});
    // Setting only the day to "-" clears the stored birth date, and the update keeps a single row.
    edit.day = "-";
    edit.secondName = "д'Артаньян";
    // The edit goes through the same session after its commit and is read back over the same
    // connection.
    edit.save(session, &s);
    ASSERT_TRUE(s.ok()) << s.message;
    listed = listPatients(*db);
    EXPECT_TRUE(listed.value->front().birthDate.isNull());
    EXPECT_EQ(listed.value->front().secondName, "д'Артаньян");
    EXPECT_EQ(count(*db, "select count(*) from patients"), 1);
}

TEST_P(KartPatientWrites, EditingABirthDateRewritesTheDerivedRowsAndTheirAge) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    // The derived row starts with birth 2 June 1980, a recording on 1 June 2020 and age 39, one
    // day short of the 40th birthday.
    const auto key = patient(*db, "Щукина", 0, QDate(1980, 6, 2));
    const auto id = measurement(*db, key, at(2020, 6, 1));
    TExpAttributesRow row;
    row.id = id;
    row.patientKey = key;
    row.start = at(2020, 6, 1);
    row.birthDate = QDate(1980, 6, 2);
    row.age = 39;
    ASSERT_TRUE(insertExpAttributes(*db, row).ok());

    struct Case {
        const char *day, *month, *year;
        QVariant age;
    };
    // From 1 June 1980 to 1 June 2020 is exactly 40 years, so the third case moves the age from 39
    // to 40.
    const Case cases[] = {{"-", "-", "-", QVariant()},            // no birth date: no age
                          {"1", "Январь", "2021", QVariant(0.0)},  // born after the recording
                          {"1", "Июнь", "1980", QVariant(40.0)}};
    TKartSession session(*db);
    for (const Case& c : cases) {
        auto listed = listPatients(*db);
        auto e = TPatientEditor::forExisting(listed.value->front(), groups(), {});
        e.day = c.day;
        e.month = c.month;
        e.year = c.year;
        e.firstName = "Ольга 'Л'";
        DbStatus s;
        e.save(session, &s);
        ASSERT_TRUE(s.ok()) << s.message;
        auto exp = readExpAttributes(*db, id);
        ASSERT_TRUE(exp.ok()) << exp.message;
        EXPECT_EQ(exp.value->age.isNull(), c.age.isNull()) << c.year;
        if (!c.age.isNull()) EXPECT_DOUBLE_EQ(exp.value->age.toDouble(), c.age.toDouble()) << c.year;
        // The derived name is rebuilt as the last name, a space and the new first name, with its
        // quotes kept.
        EXPECT_EQ(exp.value->patientName, "Щукина Ольга 'Л'");
    }
}

// No ensureExpAttributes call is made here, so saving must succeed when the derived table is
// absent.
TEST_P(KartPatientWrites, APatientEditWorksWithoutTheDerivedTable) {
    auto db = fresh();
    ASSERT_TRUE(db);
    const auto key = patient(*db, "Щукина");
    TKartSession session(*db);
    auto e = TPatientEditor::forExisting(listPatients(*db).value->front(), groups(), {});
    e.comment = "без таблицы";
    DbStatus s;
    e.save(session, &s);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_TRUE(session.commit().ok());
    EXPECT_EQ(count(*db, QStringLiteral("select count(*) from patients where keyfield=%1 and comment='без таблицы'")
                             .arg(key)),
              1);
}

namespace {
// Three lookups are filled: two stresses, one state of health and one day type.
TIndexLookups lookups() {
    TIndexLookups l;
    l.stresses = TIndexLookup({{1, "Покой"}, {2, "Бег"}});
    l.statesOfHealth = TIndexLookup({{1, "Хорошее"}});
    l.dayTypes = TIndexLookup({{1, "Жара"}});
    return l;
}
}  // namespace

TEST(KartMeasurementEditor, TitlesAndStartingTitlesOfTheLists) {
    TMeasSummary m;
    m.id = 4;
    m.start = at(2024, 5, 1, 9, 30);
    m.stress = 9;       // missing
    m.stateOfHealth = 1;
    m.usedForStat = false;
    // A stress key missing from the lookup shows as the error title, while the unset day type
    // shows the "no data" title.
    const auto e = TMeasurementEditor::forExisting(m, "Щукина", lookups(), {});
    EXPECT_EQ(e.title(), "Параметры измерения (пациент Щукина)");
    // The start is shown as day.month.year with seconds, and milliseconds are dropped.
    EXPECT_EQ(e.startText, "01.05.2024 09:30:00");
    EXPECT_EQ(e.stress, "<Ошибка>");
    EXPECT_EQ(e.stateOfHealth, "Хорошее");
    EXPECT_EQ(e.dayType, "<Нет данных>");
    EXPECT_FALSE(e.usedForStat);
    // The stress list has no "no data" entry, while the day-type list ends with one.
    EXPECT_EQ(e.stressChoices(), (QStringList{"Покой", "Бег"}));
    EXPECT_EQ(e.dayChoices(), (QStringList{"Жара", "<Нет данных>"}));

    TMeasDraft d;
    d.start = m.start;
    d.stress = 2;
    auto n = TMeasurementEditor::forNew(d, "Щукина", lookups(), {});
    EXPECT_EQ(n.title(), "Параметры измерения (пациент Щукина)");
    // A new measurement starts marked as used for statistics.
    EXPECT_TRUE(n.usedForStat);
    n.stateOfHealth = "<Нет данных>";
    n.usedForStat = false;
    const auto out = n.draft();
    ASSERT_TRUE(out);
    EXPECT_EQ(out->stress, QVariant(2));
    EXPECT_TRUE(out->stateOfHealth.isNull());
    EXPECT_FALSE(out->usedForStat);
    // Month 13 cannot be parsed, and validate returns the message text itself rather than a field.
    n.startText = "01.13.2024 09:30:00";
    EXPECT_EQ(n.validate(), "Неверное значение поля \"Дата и время\"");
}

class KartMeasurementWrites : public DbBackendTest {};
DB_ON_BOTH_BACKENDS(KartMeasurementWrites);

TEST_P(KartMeasurementWrites, SavingAnEditUpdatesTheRowAndItsDerivedCopy) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(ensureExpAttributes(*db).ok());
    const auto key = patient(*db, "Щукина");
    // The extra 0.123 s is converted to days. The check within 0.5 ms below shows the edit keeps
    // these milliseconds even though the text only has whole seconds.
    const TDateTime start = at(2024, 5, 1, 9, 30) + 0.123 / 86400.0;  // milliseconds the text does not show
    const auto id = measurement(*db, key, start, 1, 1);
    TExpAttributesRow row;
    row.id = id;
    row.patientKey = key;
    row.start = start;
    ASSERT_TRUE(insertExpAttributes(*db, row).ok());

    auto list = listMeasurements(*db, key);
    auto e = TMeasurementEditor::forExisting(list.value->front(), "Щукина", lookups(), {});
    // Titles are stored as keys: "Бег" becomes 2 and "Жара" becomes 1, while the "no data" state
    // becomes null.
    e.stress = "Бег";
    e.stateOfHealth = "<Нет данных>";
    e.dayType = "Жара";
    e.comment = "после 'бега' \"быстро\"";
    e.usedForStat = false;
    TKartSession session(*db);
    DbStatus s;
    EXPECT_FALSE(e.save(session, &s));
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_TRUE(session.uncommitted());

    auto stored = readMeasurement(*db, id);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value->stress, QVariant(2));
    EXPECT_TRUE(stored.value->stateOfHealth.isNull());
    EXPECT_EQ(stored.value->dayAttrib, QVariant(1));
    EXPECT_EQ(stored.value->comment, "после 'бега' \"быстро\"");
    EXPECT_FALSE(stored.value->usedForStat);
    EXPECT_NEAR(stored.value->start, start, 0.5e-3 / 86400.0);
    // The edit leaves alone the cardiogram bytes that the helper wrote.
    EXPECT_EQ(stored.value->cardiogram, (std::vector<std::uint8_t>{1, 2, 3}));
    auto exp = readExpAttributes(*db, id);
    ASSERT_TRUE(exp.ok());
    // The derived copy receives the same comment, flag and stress key as the main row.
    EXPECT_EQ(exp.value->measComment, "после 'бега' \"быстро\"");
    EXPECT_FALSE(exp.value->usedForStat);
    EXPECT_EQ(exp.value->stress, QVariant(2));
}
