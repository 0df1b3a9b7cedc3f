#pragma once
// The language document: an ordered tree of tags, each with ordered name=value
// parameters (the XML attributes). Text between tags carries nothing.
#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kelvor {

struct TXmlParam {
    QString name;
    QString value;
};

class TxmlTEG {
public:
    explicit TxmlTEG(QString name = {}) : name_(std::move(name)) {}

    const QString& Name() const { return name_; }
    const std::vector<TXmlParam>& Params() const { return params_; }
    const std::vector<std::unique_ptr<TxmlTEG>>& Tags() const { return tags_; }

    // First parameter / sub-tag of that name, or nullptr.
    const TXmlParam* FindParam(const QString& name) const;
    const TxmlTEG* FindTag(const QString& name) const;
    TxmlTEG* FindTag(const QString& name);

    // Sets the first parameter of that name, or appends one.
    void SetParam(const QString& name, const QString& value);
    TxmlTEG& AddTag(const QString& name);

private:
    QString name_;
    std::vector<TXmlParam> params_;
    std::vector<std::unique_ptr<TxmlTEG>> tags_;
};

class TXmlObject {
public:
    enum class LoadResult { Ok, Missing, Malformed };
    // A language file nests window, components, properties and items a few levels deep.
    static constexpr int kMaxDepth = 100;

    const std::vector<std::unique_ptr<TxmlTEG>>& Tags() const { return tags_; }
    const TxmlTEG* FindTag(const QString& name) const;
    TxmlTEG* FindTag(const QString& name);
    TxmlTEG& AddTag(const QString& name);
    void Clear() { tags_.clear(); }

    // Replaces the content with the file's. A byte-order mark or the XML declaration
    // names the encoding; text that is not UTF-8 without either is read as Windows-1251.
    // A missing or malformed file leaves the document empty (never half read);
    // ErrorText() then says what was wrong.
    LoadResult LoadFromFile(const QString& fileName);
    LoadResult LoadFromData(const QByteArray& data);
    const QString& ErrorText() const { return error_; }

    // UTF-8 XML with an XML declaration, two blanks of indent per level.
    QByteArray SaveToData() const;
    bool SaveToFile(const QString& fileName) const;

private:
    std::vector<std::unique_ptr<TxmlTEG>> tags_;
    QString error_;
};

}  // namespace kelvor
