/*
 * Cable lists are built from fixed label texts. Items looks each label up in one static
 * text-to-cable table, so every label that CableItemsForModel passes must be a key there, or at()
 * throws std::out_of_range. The other functions share no state: they are pure checks and
 * conversions on plain values.
 */
#include "recorder/app/WorkflowRules.h"

#include <algorithm>
#include <map>

namespace kelvor {

namespace {

const std::map<QString, TCableID>& CableByText()
{
    // Built once on the first call, with thread-safe initialisation of a function-local static,
    // and then shared by every call of Items.
    static const std::map<QString, TCableID> m = {
        {QStringLiteral("2F (1B)"), cc2F},           {QStringLiteral("H (1B)"), cc2H},
        {QStringLiteral("V (1B)"), cc2V},            {QStringLiteral("2A (1S)"), cc2AB},
        {QStringLiteral("2I (1S)"), cc2IB},          {QStringLiteral("3A (1S)"), cc3ABipolar},
        {QStringLiteral("3I (1S)"), cc3IBipolar},    {QStringLiteral("5A (2B)"), cc5ABipolar},
        {QStringLiteral("5I (2B)"), cc5IBipolar},    {QStringLiteral("5A (3B)"), cc5A3Bipolar},
        {QStringLiteral("5I (3B)"), cc5I3Bipolar},   {QStringLiteral("3A (6S)"), cc3AS},
        {QStringLiteral("3I (6S)"), cc3IS},          {QStringLiteral("4A (6S)"), cc4AMonopolar},
        {QStringLiteral("4I (6S)"), cc4IMonopolar},  {QStringLiteral("5A (7S)"), cc5AMonopolar},
        {QStringLiteral("5I (7S)"), cc5IMonopolar},  {QStringLiteral("7A (9S)"), cc7AMonopolar},
        {QStringLiteral("7I (9S)"), cc7IMonopolar},  {QStringLiteral("10A (12S)"), cc10AMonopolar},
        {QStringLiteral("10I (12S)"), cc10IMonopolar},
    };
    return m;
}

std::vector<TCableItem> Items(std::initializer_list<const char*> texts)
{
    std::vector<TCableItem> out;
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        // The item keeps the label exactly as given, and the cable comes from the table.
        out.push_back({text, CableByText().at(text)});
    }
    return out;
}

}  // namespace

std::vector<TCableItem> CableItemsForModel(int m, bool tsr)
{
    // Each model branch returns a shorter list in .tsr mode. For example, model 60021 outside .tsr
    // mode gets five items, ending with 4A and 4I (6S).
    if (m == 6000 || (m >= 60020 && m <= 60022) || m == 60040)
        return tsr ? Items({"2F (1B)", "3A (1S)", "3I (1S)"})
                   : Items({"2F (1B)", "3A (1S)", "3I (1S)", "4A (6S)", "4I (6S)"});
    if (m == 60034 || m == 60035)
        return tsr ? Items({"2A (1S)", "2I (1S)"}) : Items({"2A (1S)", "2I (1S)", "3A (6S)", "3I (6S)"});
    if (m == 60033) return Items({"2A (1S)", "2I (1S)"});
    if (m == 60060) return Items({"2F (1B)", "H (1B)", "V (1B)"});
    if (m == 60070)
        return Items({"3A (1S)", "3I (1S)", "5A (2B)", "5I (2B)", "5A (3B)", "5I (3B)", "4A (6S)", "4I (6S)",
                      "5A (7S)", "5I (7S)"});
    // Any model code matched by none of the branches above, such as 0, gets one of these two
    // default lists.
    if (tsr) return Items({"2F (1B)", "H (1B)", "V (1B)", "2A (1S)", "2I (1S)", "3A (1S)", "3I (1S)"});
    return Items({"2F (1B)", "3A (1S)", "3I (1S)", "4A (6S)", "4I (6S)", "5A (7S)", "5I (7S)", "7A (9S)",
                  "7I (9S)", "10A (12S)", "10I (12S)"});
}

int CableItemIndex(const std::vector<TCableItem>& items, TCableID cable)
{
    // Only the low 7 bits of the cable are compared, so a cable carrying flag bits above bit 6
    // still finds its item; the first matching item wins.
    const TCableID c = TCableID(int(cable) & 0x7F);
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Cable == c) return int(i);
    return -1;
}

bool BeatMarkersQualify(const QString& model, std::int64_t fwVersionCode)
{
    // RecorderFwVersionCode places the major number at bit 48 and the minor at bit 32, so firmware
    // 1.0 gives 65536 here.
    const std::int64_t code = fwVersionCode >> 32;  // major × 65536 + minor
    static const QString late[] = {QStringLiteral("CV06000.22"), QStringLiteral("CV06000.34"),
                                   QStringLiteral("CV06000.35"), QStringLiteral("CV06000.40"),
                                   QStringLiteral("CV06000.60")};
    // Models are matched by exact string. Any model string not listed in the branches below
    // qualifies whatever its firmware.
    if (std::find(std::begin(late), std::end(late), model) != std::end(late)) return code >= 65661;
    if (model == QLatin1String("CV06000.70")) return code >= 65684;
    if (model == QLatin1String("CV06000")) return code >= 59;
    if (model == QLatin1String("CV12010")) return code >= 19;
    // These two models need a code strictly above their threshold, not equal to it.
    if (model == QLatin1String("CV06000.21") || model == QLatin1String("CV06000.33")) return code > 65636;
    return true;
}

int GainSelectorIndex(int gainCode)
{
    // Linear search. Gain codes absent from the table, such as 2 or 4, give -1.
    for (int i = 0; i < int(std::size(cGainCodes)); ++i)
        if (cGainCodes[i] == gainCode) return i;
    return -1;
}

int GainCodeOfSelector(int index)
{
    // No selection reads as ×1. ×6 reads back as 6: the code it was set with.
    if (index < 0 || index >= int(std::size(cGainCodes))) return 1;
    return cGainCodes[index];
}

std::uint16_t ToggleFilter(std::uint16_t filters, TFilterModule f, bool on)
{
    const std::uint16_t hp = FilterBit(ftHF0005) | FilterBit(ftHF001) | FilterBit(ftHF005) | FilterBit(ftHF01);
    if (on) {
        // Turning on one high-pass filter clears all four high-pass bits first, leaving one at
        // most. Other filters are simply added.
        if (FilterBit(f) & hp) filters &= std::uint16_t(~hp);
        return filters | FilterBit(f);
    }
    // Turning a filter off clears only its own bit, so no high-pass filter may be left set.
    return filters & std::uint16_t(~FilterBit(f));
}

std::uint16_t TsrFilterSet(std::uint16_t current, bool checked)
{
    // Only these five bits survive from the current set; every other bit, including any other
    // high-pass filter, is dropped.
    const std::uint16_t kept = current & (FilterBit(ftADS) | FilterBit(ftAC60) | FilterBit(ftF25) | FilterBit(ftF35) |
                                          FilterBit(ftFQRS));
    if (checked) return kept | FilterBit(ftAC50) | FilterBit(ftHF01) | FilterBit(ftLF) | FilterBit(ftFinger);
    // HF01 is set whether the box is checked or not.
    return kept | FilterBit(ftHF01);
}

bool HolterStudyRunning(const TRecordingState& s)
{
    return s.rDuration != 0 && s.rStartCode == 4;
}

QString RecordTimeText(std::int64_t elapsedMs)
{
    // Division truncates, and negative times clamp to 0. For example, 125999 ms gives 125 s, which
    // prints as "02:05".
    const std::int64_t sec = std::max<std::int64_t>(0, elapsedMs / 1000);
    return QString::asprintf("%.2d:%.2d", int(sec / 60), int(sec % 60));
}

int MaxRecordSeconds(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    // Empty, non-numeric or out-of-range text fails toInt. That, or any value of zero or below,
    // gives 0. Surrounding spaces are ignored.
    return ok && v > 0 ? v : 0;
}

bool IsUpdatedFlag(const QString& argument)
{
    // Only the whole argument matches; "/updated" as a prefix of a longer argument does not.
    return argument.compare(QLatin1String("/updated"), Qt::CaseInsensitive) == 0;
}

}  // namespace kelvor
