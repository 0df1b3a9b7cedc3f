/*
 * Reads and writes the language document as XML. LoadFromData picks the text's encoding, turns
 * &nbsp; into a blank, then walks the stream reader's events while keeping a stack of open tags:
 * each start element becomes a new top-level tag or a sub-tag of the innermost open one, and its
 * attributes become parameters after a second entity pass. The tree is handed to the object only
 * when the whole stream was read without error. SaveToData writes the first top-level tag back
 * recursively, and SaveToFile puts that text on disk through a save file.
 */
#include "recorder/locl/TXmlObject.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kelvor {
namespace {

// Returns the first element whose tag has that name, or nullptr; the tag tree and the document
// both use it, in their const and non-const lookups.
template <class Tags>
auto findIn(Tags& tags, const QString& name) -> decltype(tags.front().get())
{
    for (auto& t : tags)
        if (t->Name() == name) return t.get();
    return nullptr;
}

// Language files written for the older program may carry the HTML entity &nbsp; (a
// blank there) and entities written twice ("&amp;lt;" meaning "<"): values are read
// with the remaining entity kinds replaced once more, in the old order.
QString replaceEntitiesAgain(QString v)
{
    if (!v.contains(QLatin1Char('&'))) return v;
    v.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    v.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    v.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    v.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // Hex forms go first. "&#xZZ;" fails the hex pass, and the decimal pass then refuses it too,
    // because "xZZ" is not a decimal number.
    for (const bool hex : {true, false}) {
        const QString lead = hex ? QStringLiteral("&#x") : QStringLiteral("&#");
        qsizetype from = 0;
        // The hex lead is matched in any case, so "&#X" counts as well.
        while ((from = v.indexOf(lead, from, hex ? Qt::CaseInsensitive : Qt::CaseSensitive)) >= 0) {
            const qsizetype digits = from + lead.size();
            const qsizetype end = v.indexOf(QLatin1Char(';'), digits);
            bool ok = false;
            // At most eight digits may stand between the lead and ';'. A missing ';' (end is -1)
            // or an empty digit run gives code 0, and the entity stays as text.
            const uint code = end > digits && end - digits <= 8
                                  ? v.mid(digits, end - digits).toUInt(&ok, hex ? 16 : 10)
                                  : 0;
            // Zero, values past the Unicode range and surrogate halves are not characters, so
            // those entities are left unchanged.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                const QString ch = QString::fromUcs4(&c, 1);
                v.replace(from, end + 1 - from, ch);
                // A code above 0xFFFF becomes two UTF-16 units, and the scan resumes after the
                // inserted text. Example: "&#65;&#66;" has digits "65" at 2..4 and becomes
                // "A&#66;"; from is now 1, the next lead is found at 1, and the result is "AB".
                from += ch.size();
            } else {
                // Only the lead is skipped, so an entity that starts inside the rejected span is
                // still found.
                from = digits;
            }
        }
    }
    return v;
}

bool hasByteOrderMark(const QByteArray& d)
{
    // For these leading marks the reader takes the encoding from the mark itself.
    return d.startsWith("\xEF\xBB\xBF") || d.startsWith("\xFF\xFE") || d.startsWith("\xFE\xFF");
}

bool isUtf8(const QByteArray& d)
{
    // The Stateless flag keeps no state between calls, so one decode of the whole buffer decides
    // the question. Plain ASCII text passes as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(d).operator QString();
    return !utf8.hasError();
}

void writeTag(QXmlStreamWriter& w, const TxmlTEG& tag)
{
    // Parameters are written in their stored order, then sub-tags. The writer escapes a value once
    // while loading resolves entities twice, so a value holding the text "&lt;" reads back as "<".
    w.writeStartElement(tag.Name());
    for (const auto& p : tag.Params()) w.writeAttribute(p.name, p.value);
    for (const auto& t : tag.Tags()) writeTag(w, *t);
    w.writeEndElement();
}

}  // namespace

const TXmlParam* TxmlTEG::FindParam(const QString& name) const
{
    for (const auto& p : params_)
        if (p.name == name) return &p;
    return nullptr;
}

const TxmlTEG* TxmlTEG::FindTag(const QString& name) const { return findIn(tags_, name); }
TxmlTEG* TxmlTEG::FindTag(const QString& name) { return findIn(tags_, name); }

void TxmlTEG::SetParam(const QString& name, const QString& value)
{
    for (auto& p : params_)
        if (p.name == name) {
            p.value = value;
            return;
        }
    params_.push_back({name, value});
}

TxmlTEG& TxmlTEG::AddTag(const QString& name)
{
    tags_.push_back(std::make_unique<TxmlTEG>(name));
    return *tags_.back();
}

const TxmlTEG* TXmlObject::FindTag(const QString& name) const { return findIn(tags_, name); }
TxmlTEG* TXmlObject::FindTag(const QString& name) { return findIn(tags_, name); }

TxmlTEG& TXmlObject::AddTag(const QString& name)
{
    tags_.push_back(std::make_unique<TxmlTEG>(name));
    return *tags_.back();
}

TXmlObject::LoadResult TXmlObject::LoadFromFile(const QString& fileName)
{
    tags_.clear();
    QFile file(fileName);
    // A directory or an unreadable file is reported as Missing, the same as an absent one; the old
    // content has already been dropped.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("cannot open %1").arg(fileName);
        return LoadResult::Missing;
    }
    return LoadFromData(file.readAll());
}

TXmlObject::LoadResult TXmlObject::LoadFromData(const QByteArray& data)
{
    tags_.clear();
    error_.clear();
    // &nbsp; is not an XML entity; it stood for a blank in these files.
    QByteArray text = data;
    // This works on the raw bytes before decoding, so it also applies to text later read as
    // Windows-1251.
    text.replace("&nbsp;", " ");

    std::vector<std::unique_ptr<TxmlTEG>> top;
    std::vector<TxmlTEG*> open;
    QXmlStreamReader r;
    // Windows-1251 is used only when the bytes carry no mark and fail UTF-8 validation.
    if (hasByteOrderMark(text) || isUtf8(text))
        r.addData(text);  // the mark or the declaration names the encoding
    else
        // Files of the older program were written in the Windows code page.
        r.addData(QStringDecoder("windows-1251").decode(text).operator QString());
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Tags are kept, written and applied recursively: a deeper file is refused
            // rather than allowed to exhaust the stack.
            if (open.size() >= static_cast<std::size_t>(kMaxDepth)) {
                // raiseError makes atEnd true, so the loop stops and the Malformed branch below
                // reports the depth; at most kMaxDepth tags are ever open at once.
                r.raiseError(QStringLiteral("tags nested deeper than %1 levels").arg(kMaxDepth));
                break;
            }
            TxmlTEG* tag;
            if (open.empty()) {
                top.push_back(std::make_unique<TxmlTEG>(r.name().toString()));
                tag = top.back().get();
            } else {
                tag = &open.back()->AddTag(r.name().toString());
            }
            // The reader has already resolved one level of entities; replaceEntitiesAgain resolves
            // the second.
            for (const auto& a : r.attributes())
                tag->SetParam(a.qualifiedName().toString(), replaceEntitiesAgain(a.value().toString()));
            open.push_back(tag);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The reader reports only end elements that match an open start, so the stack is not
            // empty here.
            open.pop_back();
            break;
        default:
            break;
        }
    }
    if (r.hasError()) {
        error_ = QStringLiteral("line %1, column %2: %3")
                     .arg(r.lineNumber())
                     .arg(r.columnNumber())
                     .arg(r.errorString());
        // The partly built tree in top is discarded, and tags_ stays empty from the clear above.
        return LoadResult::Malformed;
    }
    tags_ = std::move(top);
    return LoadResult::Ok;
}

QByteArray TXmlObject::SaveToData() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    // This writes the XML declaration, so an empty document saves as that declaration alone.
    w.writeStartDocument();
    // XML allows one root; a document with several top-level tags keeps only the first.
    if (!tags_.empty()) writeTag(w, *tags_.front());
    w.writeEndDocument();
    return out;
}

bool TXmlObject::SaveToFile(const QString& fileName) const
{
    // The old file stays until the new one is complete.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray data = SaveToData();
    // A short write discards the temporary file. Only commit puts the new text in place, and its
    // result becomes the method's result.
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace kelvor
