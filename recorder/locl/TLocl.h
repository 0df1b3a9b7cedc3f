#pragma once
// The language object: puts a language document's numbered messages into the text table
// and applies its component texts to a window and everything the window owns.
#include "recorder/locl/TConstList.h"
#include "recorder/locl/TXmlObject.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace kelvor {

// Language file for a stored or system language code: 9 English, 19 Russian, 22
// Ukrainian. 0x19 and 0x22 (the system's own identifiers of Russian and Ukrainian, as a
// registry may hold them) select the same files; any other code gives Russian.
QString LanguageFileName(int langCode);
// programDir + "/language/" + LanguageFileName(langCode).
QString LanguageFilePath(const QString& programDir, int langCode);
// The code of the user's interface language (9, 19 or 22; 19 for any other language).
int SystemLangCode();

class TLocl {
public:
    using NoticeHandler = std::function<void(const QString&)>;

    TLocl();
    ~TLocl();

    void SetConstList(TConstList* table) { table_ = table; }
    TConstList* ConstList() const { return table_; }

    // Takes the document; its messages replace the table's entries of the same number,
    // entries the document does not name keep their text.
    void SetLangXml(std::unique_ptr<TXmlObject> document);
    const TXmlObject& LangXml() const { return *document_; }
    TXmlObject& LangXml() { return *document_; }
    // The document's "Lang" tag (added when missing).
    TxmlTEG& Root();

    // Loads a language file and applies its messages. A missing or malformed file changes
    // no text and is reported once through the notice handler; the result says whether
    // the file was applied.
    bool LoadLanguageFile(const QString& fileName);
    // Default: a warning on the Qt message log.
    void SetNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }

    // Applies the document's texts to a window (found by its component name) and to the
    // objects it owns. A window without an element keeps its texts.
    void Localization(QObject* window) const;

    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    bool SaveToFile(const QString& fileName);

    // A component name without a trailing "_" and digits: PortSelectForm_1 → PortSelectForm.
    static QString NormalizedName(const QString& name);

private:
    void applyMessages();

    TConstList* table_ = nullptr;
    std::unique_ptr<TXmlObject> document_;
    bool modified_ = false;
    NoticeHandler notice_;
};

}  // namespace kelvor
