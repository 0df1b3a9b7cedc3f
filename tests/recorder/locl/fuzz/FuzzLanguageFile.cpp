// Fuzz target of the language file: the reader, the messages put into the text table,
// component texts applied to a small object tree (window "W" owning "C" and "C_1"), and
// writing the document back.
#include "recorder/locl/TLocl.h"

#include <QObject>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = std::make_unique<kelvor::TXmlObject>();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (document->LoadFromData(bytes) != kelvor::TXmlObject::LoadResult::Ok) return 0;
    kelvor::TConstList table;
    kelvor::TLocl locl;
    locl.SetConstList(&table);
    locl.SetLangXml(std::move(document));

    QObject window;
    window.setObjectName(QStringLiteral("W"));
    QObject child(&window), twin(&window), inner(&child);
    child.setObjectName(QStringLiteral("C"));
    twin.setObjectName(QStringLiteral("C_1"));
    inner.setObjectName(QStringLiteral("D"));
    locl.Localization(&window);

    (void)locl.LangXml().SaveToData();
    return 0;
}
