#pragma once
// Captions and button texts of the program's message boxes, taken from the text table so
// that they follow the language.
#include "recorder/locl/TConstList.h"

#include <QString>

namespace kelvor {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};

// The given caption when there is one, else the table's caption of the kind; a kind
// without one (mtCustom) gives defaultCaption (the program's title).
QString MessageCaption(const TConstList& table, TMsgDlgType kind, const QString& given,
                       const QString& defaultCaption);
// The button's text ("&" marks the accelerator).
QString MessageButtonText(const TConstList& table, TMsgDlgBtn button);

}  // namespace kelvor
