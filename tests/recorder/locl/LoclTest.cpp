// Texts and languages of the recorder program: the text table, the language document,
// messages and component texts from a language file, saving, and the shipped files.
#include "recorder/locl/MessageTexts.h"
#include "recorder/locl/TLocl.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace kelvor;

namespace {

const QString kData = QStringLiteral(LOCL_DATA_DIR);
const QString kShipped = QStringLiteral(BIN_DIR "/language");

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QApplication& App()
{
    static int argc = 1;
    static char name[] = "locl-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::unique_ptr<TXmlObject> Load(const QString& path)
{
    auto doc = std::make_unique<TXmlObject>();
    EXPECT_EQ(doc->LoadFromFile(path), TXmlObject::LoadResult::Ok) << path.toStdString() << ": "
                                                                    << doc->ErrorText().toStdString();
    return doc;
}

// Messages of a document by number, read straight from its tags.
std::map<int, QString> Messages(const TXmlObject& doc)
{
    std::map<int, QString> out;
    const TxmlTEG* lang = doc.FindTag(QStringLiteral("Lang"));
    const TxmlTEG* rs = lang ? lang->FindTag(QStringLiteral("ResourceStrings")) : nullptr;
    if (!rs) return out;
    for (const auto& t : rs->Tags()) {
        bool ok = false;
        const int n = t->Name().mid(2).toInt(&ok);
        const TXmlParam* v = t->FindParam(QStringLiteral("Value"));
        if (ok && v && !out.count(n)) out[n] = v->value;
    }
    return out;
}

void ExpectSameTable(const TConstList& a, const TConstList& b)
{
    ASSERT_EQ(a.Count(), b.Count());
    for (int n = 0; n < a.Count(); ++n) EXPECT_EQ(a.GetItems(n), b.GetItems(n)) << "entry " << n;
}

}  // namespace

// ---------------------------------------------------------------- text table

TEST(ConstList, RussianDefaultsByNumber)
{
    const TConstList t;
    const std::pair<int, const char*> cases[] = {
        {12, "Фильтры:"},
        {101, "Подключение..."},
        {117, "Запуск на исследование запрещен.\rНизкий заряд батареи"},
        {2359, " Стоп "},
        {2366, "Фильтр НЧ < 100 Гц"},
        {2502, "Угол электрической оси сердца:  "},
        {2840, "Закрыть"},
        {3005, "&Да"},
        {3016, "&Нет для всех"},
        {3084, "на экран вперед"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(t.GetItems(n), U(text)) << n;
    // Numbers without a default are empty, also beyond the table.
    EXPECT_EQ(t.GetItems(100), QString());
    EXPECT_EQ(t.GetItems(3002), QString());
    EXPECT_EQ(t.GetItems(-1), QString());
    EXPECT_EQ(t.GetItems(t.Count()), QString());
    EXPECT_EQ(t.Count(), 3085);
}

TEST(ConstList, SettingAnEntryGrowsTheTableWithEmptyEntries)
{
    TConstList t;
    t.SetItems(5000, QStringLiteral("x"));
    EXPECT_EQ(t.Count(), 5001);
    EXPECT_EQ(t.GetItems(5000), QStringLiteral("x"));
    EXPECT_EQ(t.GetItems(4999), QString());
    EXPECT_EQ(t.GetItems(3084), U("на экран вперед"));
    // A number no text could have is refused instead of reserving memory for it.
    t.SetItems(TConstList::kMaxNumber + 1, QStringLiteral("y"));
    t.SetItems(-3, QStringLiteral("z"));
    EXPECT_EQ(t.Count(), 5001);
}

// ---------------------------------------------------------------- document

TEST(LangDocument, ReadsTagsParamsAndEntitiesOfTheFixture)
{
    const auto doc = Load(kData + "/fixture.xml");
    ASSERT_EQ(doc->Tags().size(), 1u);  // declaration and comment are no tags
    const TxmlTEG& lang = *doc->Tags()[0];
    EXPECT_EQ(lang.Name(), QStringLiteral("Lang"));
    ASSERT_EQ(lang.Params().size(), 2u);
    EXPECT_EQ(lang.Params()[0].name, QStringLiteral("Code"));
    EXPECT_EQ(lang.Params()[1].value, U("Українська"));
    ASSERT_EQ(lang.Tags().size(), 2u);
    EXPECT_EQ(lang.Tags()[1]->Name(), QStringLiteral("PortSelectForm"));

    const TxmlTEG* rs = lang.FindTag(QStringLiteral("ResourceStrings"));
    ASSERT_NE(rs, nullptr);
    ASSERT_EQ(rs->Tags().size(), 13u);
    const auto value = [&](const char* tag) {
        const TxmlTEG* t = rs->FindTag(QString::fromLatin1(tag));
        return t && t->FindParam(QStringLiteral("Value")) ? t->FindParam(QStringLiteral("Value"))->value
                                                          : QStringLiteral("<absent>");
    };
    const std::pair<const char*, const char*> cases[] = {
        {"RS101", "first RS101"},        // lookups take the first of two tags of one name
        {"RS2366", "Фільтр НЧ < 100 Гц"},
        {"RS3005", "&Так"},
        {"RS3100", "ґанок, їжак, єнот"},
        {"RS3101", "<x>"},               // "&amp;lt;" reads as "<", as the old files expect
        {"RS3102", "a b"},               // &nbsp; is a blank
        {"RS3103", "ії"},                // hexadecimal and decimal references
        {"RS3104", "line1\rline2"},
    };
    for (const auto& [tag, text] : cases) EXPECT_EQ(value(tag), U(text)) << tag;

    const TxmlTEG* connect = lang.Tags()[1]->FindTag(QStringLiteral("ConnectButton"));
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->FindParam(QStringLiteral("Hint"))->value, U("Під'єднати вибраний прилад"));
    EXPECT_EQ(connect->FindParam(QStringLiteral("Nothing")), nullptr);
}

// Files of the older program: Windows-1251 without a byte-order mark (even when the
// declaration claims UTF-8), or UTF-16 with its mark.
TEST(LangDocument, ReadsWindows1251AndUtf16Files)
{
    EXPECT_EQ(Messages(*Load(kData + "/windows1251.xml"))[101], U("Подключение"));

    QByteArray utf16("\xFF\xFE");
    for (const char16_t c : u"<Lang><ResourceStrings><RS21 Value=\"Так\"/></ResourceStrings></Lang>")
        if (c) utf16.append(char(c & 0xFF)).append(char(c >> 8));
    TXmlObject doc;
    ASSERT_EQ(doc.LoadFromData(utf16), TXmlObject::LoadResult::Ok) << doc.ErrorText().toStdString();
    EXPECT_EQ(Messages(doc)[21], U("Так"));
}

// Deep nesting would overflow the stack when the tree is freed, written or applied.
TEST(LangDocument, NestingIsLimited)
{
    const auto nested = [](int depth) {
        QByteArray d;
        for (int i = 0; i < depth; ++i) d += "<a>";
        for (int i = 0; i < depth; ++i) d += "</a>";
        return d;
    };
    TXmlObject doc;
    EXPECT_EQ(doc.LoadFromData(nested(TXmlObject::kMaxDepth)), TXmlObject::LoadResult::Ok);
    EXPECT_EQ(doc.LoadFromData(nested(TXmlObject::kMaxDepth + 1)), TXmlObject::LoadResult::Malformed);
    EXPECT_EQ(doc.LoadFromData(nested(200000)), TXmlObject::LoadResult::Malformed);
    EXPECT_TRUE(doc.Tags().empty());
}

TEST(LangDocument, SavedDocumentEqualsTheHandWrittenFileAndReadsBack)
{
    TLocl locl;
    TxmlTEG& root = locl.Root();  // a new document gets its "Lang" root
    TxmlTEG& rs = root.AddTag(QStringLiteral("ResourceStrings"));
    rs.AddTag(QStringLiteral("RS21")).SetParam(QStringLiteral("Value"), U("Так"));
    rs.AddTag(QStringLiteral("RS117")).SetParam(QStringLiteral("Value"), U("Запуск дослідження заборонено.\rНизький заряд батареї"));
    rs.AddTag(QStringLiteral("RS3005")).SetParam(QStringLiteral("Value"), U("&Так"));
    rs.AddTag(QStringLiteral("RS2366")).SetParam(QStringLiteral("Value"), U("Фільтр НЧ < 100 Гц > \"ґ\""));
    TxmlTEG& form = root.AddTag(QStringLiteral("PortSelectForm"));
    form.SetParam(QStringLiteral("Caption"), U("Вибір порту"));
    form.AddTag(QStringLiteral("RateList")).AddTag(QStringLiteral("Items")).SetParam(QStringLiteral("Text"), U("250 Гц\n500 Гц"));
    locl.SetModified(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.xml"));
    ASSERT_TRUE(locl.SaveToFile(path));
    EXPECT_FALSE(locl.Modified());

    QFile saved(path), expected(kData + "/saved_expected.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), expected.readAll().toStdString());

    TConstList table;
    TLocl reader;
    reader.SetConstList(&table);
    reader.SetLangXml(Load(path));
    EXPECT_EQ(table.GetItems(117), U("Запуск дослідження заборонено.\rНизький заряд батареї"));
    EXPECT_EQ(table.GetItems(2366), U("Фільтр НЧ < 100 Гц > \"ґ\""));
    EXPECT_EQ(table.GetItems(3005), U("&Так"));
}

TEST(LangDocument, UnwritableTargetFailsAndKeepsTheModifiedFlag)
{
    TLocl locl;
    locl.SetModified(true);
    EXPECT_FALSE(locl.SaveToFile(QStringLiteral("/nonexistent-folder/x.xml")));
    EXPECT_TRUE(locl.Modified());
}

// ---------------------------------------------------------------- messages

TEST(LanguageMessages, FileReplacesOnlyTheNumbersItNamesWithValidNumbers)
{
    TConstList table;
    const TConstList defaults;
    TLocl locl;
    locl.SetConstList(&table);
    std::vector<QString> notices;
    locl.SetNoticeHandler([&](const QString& n) { notices.push_back(n); });
    ASSERT_TRUE(locl.LoadLanguageFile(kData + "/fixture.xml"));
    EXPECT_TRUE(notices.empty());

    EXPECT_EQ(table.GetItems(12), U("Фільтри:"));
    EXPECT_EQ(table.GetItems(101), U("Підключення..."));  // every tag in order: the last wins
    EXPECT_EQ(table.GetItems(3005), U("&Так"));
    EXPECT_EQ(table.GetItems(3100), U("ґанок, їжак, єнот"));
    // Names without a number ("RSabc", "RS") and a number beyond any table are skipped.
    EXPECT_EQ(table.Count(), 3105);
    // Everything the file does not name keeps its text.
    const std::set<int> named{12, 101, 2366, 3005, 3100, 3101, 3102, 3103, 3104};
    for (int n = 0; n < defaults.Count(); ++n) {
        if (!named.count(n)) {
            EXPECT_EQ(table.GetItems(n), defaults.GetItems(n)) << n;
        }
    }
}

struct BadFile {
    const char* name;
    const char* path;  // below the fixture folder
    const char* noticeMentions;
};

class LanguageFileRefused : public testing::TestWithParam<BadFile> {};

// A missing or unreadable file must never end the program nor change a text: not even the
// messages before the damage ("never half read"); the operator is told once.
TEST_P(LanguageFileRefused, KeepsEveryTextAndSaysSoOnce)
{
    App();
    TConstList table;
    TLocl locl;
    locl.SetConstList(&table);
    // A language chosen before stays when the next file cannot be read.
    ASSERT_TRUE(locl.LoadLanguageFile(kData + "/fixture.xml"));
    TConstList before = table;

    QWidget form;
    form.setObjectName(QStringLiteral("PortSelectForm"));
    std::vector<QString> notices;
    locl.SetNoticeHandler([&](const QString& n) { notices.push_back(n); });
    EXPECT_FALSE(locl.LoadLanguageFile(kData + "/" + GetParam().path));
    ExpectSameTable(table, before);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].contains(QString::fromLatin1(GetParam().path))) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QString::fromLatin1(GetParam().noticeMentions))) << notices[0].toStdString();
    // The document that was applied before is still the one windows get.
    locl.Localization(&form);
    EXPECT_EQ(form.windowTitle(), U("Вибір порту"));

    // From the start, the Russian defaults stay.
    TConstList fresh;
    TLocl first;
    first.SetConstList(&fresh);
    first.SetNoticeHandler([](const QString&) {});
    EXPECT_FALSE(first.LoadLanguageFile(kData + "/" + GetParam().path));
    ExpectSameTable(fresh, TConstList());
}

INSTANTIATE_TEST_SUITE_P(Files, LanguageFileRefused,
                         testing::Values(BadFile{"missing", "no-such-language.xml", "not found"},
                                         BadFile{"folder", "", "not found"},
                                         BadFile{"unclosed", "malformed_unclosed.xml", "damaged"},
                                         BadFile{"empty", "empty.xml", "damaged"},
                                         // Nested entities that would expand to 10^10 letters.
                                         BadFile{"entities", "entity_expansion.xml", "damaged"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- component texts

class TRateList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ items WRITE setItems)
public:
    using QObject::QObject;
    QStringList items() const { return items_; }
    void setItems(const QStringList& i) { items_ = i; }

private:
    QStringList items_;
};

class THeaderOwner : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QObject* Columns READ columns)
public:
    explicit THeaderOwner(QWidget* parent) : QWidget(parent), header_(new QLabel(this)) {}
    QObject* columns() const { return header_; }

private:
    QLabel* header_;
};

// A component with a collection of header items and a multi-line text property.
class TDeviceList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObjectList Headers READ headers)
    Q_PROPERTY(QString Notes READ notes WRITE setNotes)
public:
    explicit TDeviceList(QObject* parent) : QObject(parent)
    {
        for (int i = 0; i < 2; ++i) headers_.append(new QPushButton(QStringLiteral("h%1").arg(i)));
    }
    ~TDeviceList() override { qDeleteAll(headers_); }
    QObjectList headers() const { return headers_; }
    QString notes() const { return notes_; }
    void setNotes(const QString& n) { notes_ = n; }
    QString header(int i) const { return static_cast<QPushButton*>(headers_[i])->text(); }

private:
    QObjectList headers_;
    QString notes_;
};

TEST(Localization, AppliesTextsByNormalisedComponentName)
{
    App();
    TLocl locl;
    locl.SetLangXml(Load(kData + "/fixture.xml"));

    // The form as a second instance would be named; its button sits inside the group
    // box while the file lists it directly under the window.
    QWidget form;
    form.setObjectName(QStringLiteral("PortSelectForm_1"));
    auto* group = new QGroupBox(QStringLiteral("old"), &form);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* columnsOwner = new THeaderOwner(&form);
    columnsOwner->setObjectName(QStringLiteral("GroupBox1_2"));
    auto* button = new QPushButton(QStringLiteral("Connect"), group);
    button->setObjectName(QStringLiteral("ConnectButton"));
    auto* rates = new TRateList(&form);
    rates->setObjectName(QStringLiteral("RateList"));
    rates->setItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    auto* devices = new TDeviceList(&form);
    devices->setObjectName(QStringLiteral("DeviceList"));

    locl.Localization(&form);
    EXPECT_EQ(form.windowTitle(), U("Вибір порту"));
    EXPECT_EQ(group->title(), U("СОМ порт"));
    EXPECT_EQ(button->text(), U("Підключити"));
    EXPECT_EQ(button->toolTip(), U("Під'єднати вибраний прилад"));
    EXPECT_TRUE(button->isEnabled());  // "Enabled" is no text property: skipped
    // Three items and five lines: the three items take the first three lines.
    EXPECT_EQ(rates->items(), (QStringList{U("250 Гц"), U("500 Гц"), U("1000 Гц")}));
    // "GroupBox1_2" is a GroupBox1 too; its object property Columns takes the texts.
    EXPECT_EQ(qobject_cast<QLabel*>(columnsOwner->columns())->text(), U("Ім'я"));
    // Collection items by number; Item2 of two items and "Itemx" are skipped.
    EXPECT_EQ(devices->header(0), U("Ім'я"));
    EXPECT_EQ(devices->header(1), U("Адреса"));
    // A single string property takes the whole text, line break included.
    EXPECT_EQ(devices->notes(), U("перший рядок\nдругий рядок"));
}

TEST(Localization, WindowWithoutItsElementKeepsItsTexts)
{
    App();
    TLocl locl;
    locl.SetLangXml(Load(kData + "/fixture.xml"));
    // Digits not preceded by "_" are part of the name.
    QWidget form;
    form.setObjectName(QStringLiteral("PortSelectForm1"));
    form.setWindowTitle(QStringLiteral("PortSelect"));
    locl.Localization(&form);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("PortSelect"));
}

TEST(Localization, NormalisedNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"PortSelectForm_1", "PortSelectForm"}, {"Form1_23", "Form1"}, {"Form12", "Form12"},
        {"Button_", "Button_"},                 {"A_1_2", "A_1"},       {"Name_x1", "Name_x1"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TLocl::NormalizedName(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// ---------------------------------------------------------------- message boxes

TEST(MessageBoxTexts, CaptionsByKindAndButtonsFollowTheLanguage)
{
    TConstList table;
    const QString title = U("Corvata - ЭКГ регистратор");
    const std::pair<TMsgDlgType, const char*> captions[] = {
        {TMsgDlgType::mtWarning, "Предупреждение"},   {TMsgDlgType::mtError, "Ошибка"},
        {TMsgDlgType::mtInformation, "Информация"},    {TMsgDlgType::mtConfirmation, "Подтверждение"},
        {TMsgDlgType::mtCustom, "Corvata - ЭКГ регистратор"},
    };
    for (const auto& [kind, text] : captions) EXPECT_EQ(MessageCaption(table, kind, {}, title), U(text));
    EXPECT_EQ(MessageCaption(table, TMsgDlgType::mtError, U("Обновление"), title), U("Обновление"));

    const std::pair<TMsgDlgBtn, const char*> buttons[] = {
        {TMsgDlgBtn::mbYes, "&Да"},          {TMsgDlgBtn::mbNo, "&Нет"},
        {TMsgDlgBtn::mbOK, "&Ок"},           {TMsgDlgBtn::mbCancel, "&Отмена"},
        {TMsgDlgBtn::mbAbort, "&Прекратить"}, {TMsgDlgBtn::mbRetry, "&Повторить"},
        {TMsgDlgBtn::mbIgnore, "&Пропустить"}, {TMsgDlgBtn::mbAll, "&Все"},
        {TMsgDlgBtn::mbNoToAll, "&Нет для всех"}, {TMsgDlgBtn::mbYesToAll, "&Да для всех"},
        {TMsgDlgBtn::mbHelp, "&Справка"},     {TMsgDlgBtn::mbClose, "Закрыть"},
    };
    for (const auto& [button, text] : buttons) EXPECT_EQ(MessageButtonText(table, button), U(text));

    TLocl locl;
    locl.SetConstList(&table);
    ASSERT_TRUE(locl.LoadLanguageFile(kData + "/fixture.xml"));
    EXPECT_EQ(MessageButtonText(table, TMsgDlgBtn::mbYes), U("&Так"));
}

// ---------------------------------------------------------------- language choice

TEST(LanguageChoice, CodeSelectsTheFileBesideTheProgram)
{
    const std::pair<int, const char*> cases[] = {
        {9, "eng.xml"},  {19, "rus.xml"},   {22, "ukr.xml"},
        // The system's own identifiers of Russian and Ukrainian, as a registry may hold them.
        {0x19, "rus.xml"}, {0x22, "ukr.xml"},
        {0, "rus.xml"},  {1033, "rus.xml"}, {-1, "rus.xml"}, {7, "rus.xml"},
    };
    for (const auto& [code, file] : cases) EXPECT_EQ(LanguageFileName(code), QString::fromLatin1(file)) << code;
    EXPECT_EQ(LanguageFilePath(QStringLiteral("/opt/kelvor"), 22), QStringLiteral("/opt/kelvor/language/ukr.xml"));
    const int system = SystemLangCode();
    EXPECT_TRUE(system == 9 || system == 19 || system == 22) << system;
}

// ---------------------------------------------------------------- shipped files

class ShippedLanguage : public testing::TestWithParam<const char*> {};

// A number the program uses but a file leaves out would show the Russian text in the
// middle of another language.
TEST_P(ShippedLanguage, NamesEveryNumberOfTheTableWithAText)
{
    const auto doc = Load(kShipped + "/" + GetParam());
    const auto messages = Messages(*doc);
    for (const int n : TConstList::DefaultNumbers()) {
        ASSERT_TRUE(messages.count(n)) << GetParam() << " lacks RS" << n;
        EXPECT_FALSE(messages.at(n).trimmed().isEmpty()) << GetParam() << " RS" << n;
    }
    EXPECT_EQ(messages.size(), TConstList::DefaultNumbers().size()) << "numbers the program never uses";
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, testing::Values("rus.xml", "eng.xml", "ukr.xml"));

TEST(ShippedLanguages, RussianFileRestoresTheDefaults)
{
    TConstList table;
    TLocl locl;
    locl.SetConstList(&table);
    ASSERT_TRUE(locl.LoadLanguageFile(kShipped + "/eng.xml"));
    ASSERT_TRUE(locl.LoadLanguageFile(kShipped + "/rus.xml"));
    ExpectSameTable(table, TConstList());
}

TEST(ShippedLanguages, TranslationsAreNoCopiesOfTheRussian)
{
    const auto rus = Messages(*Load(kShipped + "/rus.xml"));
    const auto eng = Messages(*Load(kShipped + "/eng.xml"));
    const auto ukr = Messages(*Load(kShipped + "/ukr.xml"));
    // English has no Cyrillic letter anywhere.
    for (const auto& [n, text] : eng)
        for (const QChar c : text) EXPECT_FALSE(c.script() == QChar::Script_Cyrillic) << "eng RS" << n;
    // Letters only Russian writes (ы, э, ъ, ё) betray an untranslated Ukrainian entry.
    const QString russianOnly = U("ыЫэЭъЪёЁ");
    for (const auto& [n, text] : ukr)
        for (const QChar c : text) EXPECT_FALSE(russianOnly.contains(c)) << "ukr RS" << n;
    // Words that differ between the two languages differ in the files.
    const std::pair<int, const char*> ukrainian[] = {
        {21, "Так"}, {22, "Ні"}, {102, "Помилка підключення"}, {3001, "Помилка"}, {3006, "&Ні"},
        {117, "Запуск дослідження заборонено.\rНизький заряд батареї"},
    };
    for (const auto& [n, text] : ukrainian) {
        EXPECT_EQ(ukr.at(n), U(text)) << n;
        EXPECT_NE(ukr.at(n), rus.at(n)) << n;
    }
    // The fixed parts of formats and the accelerator marks survive translation.
    for (const auto* lang : {&eng, &ukr}) {
        for (const int n : {2140, 2141}) EXPECT_TRUE(lang->at(n).startsWith(QStringLiteral("%s "))) << n;
        for (const int n : {3005, 3006, 3007, 3008, 3009, 3012, 3013, 3014, 3015, 3016, 3017})
            EXPECT_EQ(lang->at(n).count(QLatin1Char('&')), 1) << n;
        EXPECT_TRUE(lang->at(117).contains(QLatin1Char('\r')));
    }
}

// The default font draws every letter of the three languages, Ukrainian і, ї, є, ґ too.
TEST(ShippedLanguages, DefaultFontHasEveryGlyph)
{
    App();
    const QFontMetrics fm(QApplication::font());
    QString letters = U("іїєґІЇЄҐ");
    for (const char* file : {"rus.xml", "eng.xml", "ukr.xml"})
        for (const auto& [n, text] : Messages(*Load(kShipped + "/" + file))) letters += text;
    for (const QChar c : letters) {
        if (c.isPrint() && !c.isSpace()) {
            EXPECT_TRUE(fm.inFont(c)) << "U+" << std::hex << int(c.unicode());
        }
    }
}

#include "LoclTest.moc"
