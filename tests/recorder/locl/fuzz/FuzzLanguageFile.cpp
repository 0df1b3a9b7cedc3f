// Fuzz target of the language file: the reader, the messages put into the text table,
// and writing the document back.
#include "recorder/locl/TLocl.h"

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
    (void)locl.LangXml().SaveToData();
    return 0;
}
