/*
 * Turns message-box kinds and buttons into entries of the numbered text table, so captions and
 * button labels follow whatever language the table holds.
 */
#include "recorder/locl/MessageTexts.h"

namespace kelvor {

QString MessageCaption(const TConstList& table, TMsgDlgType kind, const QString& given,
                       const QString& defaultCaption)
{
    // A given caption wins for every kind, mtCustom included.
    if (!given.isEmpty()) return given;
    switch (kind) {
    case TMsgDlgType::mtWarning:
        // An entry the language never set comes back empty, and that empty text is returned rather
        // than defaultCaption.
        return table.GetItems(3000);
    case TMsgDlgType::mtError:
        return table.GetItems(3001);
    case TMsgDlgType::mtInformation:
        return table.GetItems(3003);
    case TMsgDlgType::mtConfirmation:
        return table.GetItems(3004);
    case TMsgDlgType::mtCustom:
        // mtCustom has no table entry and falls through to defaultCaption.
        break;
    }
    return defaultCaption;
}

QString MessageButtonText(const TConstList& table, TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes: return table.GetItems(3005);
    case TMsgDlgBtn::mbNo: return table.GetItems(3006);
    case TMsgDlgBtn::mbOK: return table.GetItems(3007);
    case TMsgDlgBtn::mbCancel: return table.GetItems(3008);
    case TMsgDlgBtn::mbAbort: return table.GetItems(3012);
    case TMsgDlgBtn::mbRetry: return table.GetItems(3013);
    case TMsgDlgBtn::mbIgnore: return table.GetItems(3014);
    case TMsgDlgBtn::mbAll: return table.GetItems(3015);
    case TMsgDlgBtn::mbNoToAll: return table.GetItems(3016);
    case TMsgDlgBtn::mbYesToAll: return table.GetItems(3017);
    case TMsgDlgBtn::mbHelp: return table.GetItems(3009);
    // The Close button takes its text from 2840, outside the block the other buttons use.
    case TMsgDlgBtn::mbClose: return table.GetItems(2840);
    }
    // Reached only for a value outside the enumerators; it gives an empty label.
    return {};
}

}  // namespace kelvor
