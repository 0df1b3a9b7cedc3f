/*
 * Applies a language XML document to the numbered text table and to Qt objects. LoadLanguageFile
 * parses a file into a fresh document and hands it to SetLangXml. SetLangXml replaces the current
 * document and copies each ResourceStrings entry into the attached table. Localization then looks
 * under Lang for the element named after a window. There, attributes set string properties, and
 * child elements are matched to child objects by normalized name or else to the object's own
 * properties, recursively. Root adds a Lang element with default attributes when none exists, and
 * SaveToFile calls it first.
 */
#include "recorder/locl/TLocl.h"

#include <QLocale>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

namespace kelvor {
namespace {

// Texts keep the names the language files have always used (Caption, Hint...); Qt
// objects call the same texts by their own property names.
QStringList propertyCandidates(const QString& name)
{
    // Candidates are tried in order, and setStringProperty stops at the first one the object has.
    if (name == QLatin1String("Caption"))
        return {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("windowTitle")};
    if (name == QLatin1String("Hint")) return {QStringLiteral("toolTip")};
    if (name == QLatin1String("Title")) return {QStringLiteral("title"), QStringLiteral("windowTitle")};
    if (name == QLatin1String("Text")) return {QStringLiteral("text"), QStringLiteral("plainText")};
    // Other names are tried as given, then with a lowercase first letter: "Checked" tries
    // "Checked", then "checked".
    QStringList names{name};
    if (!name.isEmpty() && name.front().isUpper()) {
        QString lower = name;
        lower.front() = lower.front().toLower();
        names << lower;
    }
    return names;
}

// The object's property of that name (static or dynamic), or an invalid index.
QMetaProperty findProperty(const QObject* o, const QString& name)
{
    const QMetaObject* mo = o->metaObject();
    const int i = mo->indexOfProperty(name.toLatin1().constData());
    return i >= 0 ? mo->property(i) : QMetaProperty();
}

void setStringProperty(QObject* o, const QString& name, const QString& value)
{
    for (const QString& candidate : propertyCandidates(name)) {
        const QMetaProperty p = findProperty(o, candidate);
        if (!p.isValid()) continue;
        // Only string properties take a text; others are skipped, not converted.
        if (p.isWritable() && p.metaType().id() == QMetaType::QString) p.write(o, value);
        // The first existing candidate ends the search even when it is read-only or not a string,
        // so later candidates are never tried.
        return;
    }
}

void applyTag(const TxmlTEG& tag, QObject* o);

// An element that names no owned component names an object property of the component.
void applyToProperty(const TxmlTEG& tag, QObject* o)
{
    const QMetaProperty p = findProperty(o, tag.Name());
    if (!p.isValid()) return;
    const int type = p.metaType().id();
    if (type == QMetaType::QStringList && p.isWritable()) {
        // A list of lines takes the first lines of Text and keeps its length.
        const TXmlParam* text = tag.FindParam(QStringLiteral("Text"));
        if (!text) return;
        QString all = text->value;
        // CRLF is folded to LF so split lines carry no '\r'. If Text has 2 lines and the list has
        // 3 entries, the third entry keeps its old value; extra lines beyond the list are dropped.
        all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QStringList lines = all.split(QLatin1Char('\n'));
        QStringList list = p.read(o).toStringList();
        for (qsizetype i = 0; i < list.size() && i < lines.size(); ++i) list[i] = lines[i];
        p.write(o, list);
    } else if (type == QMetaType::QString && p.isWritable()) {
        // A wide-string list is one text.
        if (const TXmlParam* text = tag.FindParam(QStringLiteral("Text"))) p.write(o, text->value);
    } else if (p.metaType() == QMetaType::fromType<QObjectList>()) {
        // A collection: "Item<n>" addresses item n; numbers outside the collection are skipped.
        const QObjectList items = p.read(o).value<QObjectList>();
        for (const auto& sub : tag.Tags()) {
            if (!sub->Name().startsWith(QLatin1String("Item"))) continue;
            bool ok = false;
            // "Item12" gives 12. "ItemX" fails the conversion and is skipped.
            const int n = sub->Name().mid(4).toInt(&ok, 10);
            if (ok && n >= 0 && n < items.size() && items[n]) applyTag(*sub, items[n]);
        }
    } else if (p.metaType().flags() & QMetaType::PointerToQObject) {
        if (QObject* target = p.read(o).value<QObject*>()) applyTag(tag, target);
    }
}

void applyTag(const TxmlTEG& tag, QObject* o)
{
    // Attributes are applied before sub-elements.
    for (const auto& param : tag.Params()) setStringProperty(o, param.name, param.value);
    for (const auto& sub : tag.Tags()) {
        // Every direct child with the matching name receives the element, not just the first.
        bool matched = false;
        // Qt nests widgets inside their containers where the old forms owned every
        // component directly, so a name is sought among the children first, then deeper.
        for (QObject* child : o->children())
            if (TLocl::NormalizedName(child->objectName()) == sub->Name()) {
                applyTag(*sub, child);
                matched = true;
            }
        // findChildren searches the whole subtree. It runs only when no direct child matched, and
        // again every match is applied.
        if (!matched)
            for (QObject* d : o->findChildren<QObject*>())
                if (TLocl::NormalizedName(d->objectName()) == sub->Name()) {
                    applyTag(*sub, d);
                    matched = true;
                }
        // With no object of that name anywhere below, the element is treated as a property of o.
        if (!matched) applyToProperty(*sub, o);
    }
}

}  // namespace

QString LanguageFileName(int langCode)
{
    // 22 and 0x22 (34) both select the Ukrainian file. Every other code, including the 19 that
    // SystemLangCode returns, selects the Russian file.
    switch (langCode) {
    case 9:
        return QStringLiteral("eng.xml");
    case 22:
    case 0x22:
        return QStringLiteral("ukr.xml");
    default:
        return QStringLiteral("rus.xml");
    }
}

QString LanguageFilePath(const QString& programDir, int langCode)
{
    return programDir + QStringLiteral("/language/") + LanguageFileName(langCode);
}

int SystemLangCode()
{
    switch (QLocale::system().language()) {
    case QLocale::English:
        return 9;
    case QLocale::Ukrainian:
        return 22;
    default:
        return 19;
    }
}

TLocl::TLocl() : document_(std::make_unique<TXmlObject>()) {}
TLocl::~TLocl() = default;

TxmlTEG& TLocl::Root()
{
    // Creates the element only when it is absent, which marks nothing modified.
    if (TxmlTEG* root = document_->FindTag(QStringLiteral("Lang"))) return *root;
    TxmlTEG& root = document_->AddTag(QStringLiteral("Lang"));
    root.SetParam(QStringLiteral("Code"), QStringLiteral("English"));
    root.SetParam(QStringLiteral("Description"), QStringLiteral("English"));
    return root;
}

void TLocl::SetLangXml(std::unique_ptr<TXmlObject> document)
{
    // A null document becomes an empty one, so Root and Localization still have a document to
    // search.
    document_ = document ? std::move(document) : std::make_unique<TXmlObject>();
    modified_ = false;
    applyMessages();
}

void TLocl::applyMessages()
{
    // Without an attached table nothing is copied, and a later SetLangXml can still fill it.
    if (!table_) return;
    const TxmlTEG* strings = Root().FindTag(QStringLiteral("ResourceStrings"));
    if (!strings) return;
    for (const auto& tag : strings->Tags()) {
        // "RS101": the characters after the first two are the number.
        bool ok = false;
        // "RS101" gives 101. Tails that are not numbers, and elements without Value, are skipped;
        // SetItems ignores numbers outside its range.
        const int n = tag->Name().mid(2).toInt(&ok, 10);
        const TXmlParam* value = tag->FindParam(QStringLiteral("Value"));
        if (ok && value) table_->SetItems(n, value->value);
    }
}

bool TLocl::LoadLanguageFile(const QString& fileName)
{
    auto document = std::make_unique<TXmlObject>();
    // Parsing into a separate object leaves the current document and table untouched when loading
    // fails.
    const auto result = document->LoadFromFile(fileName);
    if (result != TXmlObject::LoadResult::Ok) {
        const QString what = result == TXmlObject::LoadResult::Missing
                                 ? QStringLiteral("Language file %1 not found; the texts stay as they are.")
                                       .arg(fileName)
                                 : QStringLiteral("Language file %1 is damaged (%2); the texts stay as they are.")
                                       .arg(fileName, document->ErrorText());
        if (notice_)
            notice_(what);
        else
            qWarning().noquote() << what;
        return false;
    }
    SetLangXml(std::move(document));
    return true;
}

void TLocl::Localization(QObject* window) const
{
    if (!window) return;
    // FindTag is used instead of Root because Localization is const and must not add an element.
    const TxmlTEG* root = document_->FindTag(QStringLiteral("Lang"));
    if (!root) return;
    const TxmlTEG* tag = root->FindTag(NormalizedName(window->objectName()));
    if (tag) applyTag(*tag, window);
}

bool TLocl::SaveToFile(const QString& fileName)
{
    Root();
    // modified_ is cleared only after a successful save.
    if (!document_->SaveToFile(fileName)) return false;
    modified_ = false;
    return true;
}

QString TLocl::NormalizedName(const QString& name)
{
    qsizetype i = name.size();
    while (i > 0 && name[i - 1].isDigit() && name[i - 1].unicode() < 0x80) --i;
    // Strips a trailing underscore and ASCII digits: "Button_12" becomes "Button". "Button12" and
    // "Edit_" are returned unchanged.
    if (i < name.size() && i > 0 && name[i - 1] == QLatin1Char('_')) return name.left(i - 1);
    return name;
}

}  // namespace kelvor
