#pragma once
// What every drawer of the analysis application shares with the main window: the
// window it talks to, the language and the engine's negative-T setting (reported
// through the engine's callback; the main window keeps it here).
#include <QString>

#include "platform/WindowHandle.h"

namespace tessaryn::charts {

inline constexpr unsigned kMsgShowCycle = 0x1407;     // wParam cycle number (1-based), lParam 1 on / 0 off
inline constexpr unsigned kMsgIsInputBusy = 0x1408;   // answer 1 while input runs, 0 when idle
inline constexpr unsigned kMsgMeanChartLabels = 0x1422;  // wParam 1 labels on, 0 off

// A text in the user's language.
inline QString tr2(bool english, const char* russian, const char* englishText) {
    return QString::fromUtf8(english ? englishText : russian);
}

struct TChartContext {
    platform::WindowHandle mainWindow = 0;
    bool english = false;
    bool negativeT = false;  // "Анализировать отрицательный зубец T"
};

}  // namespace tessaryn::charts
