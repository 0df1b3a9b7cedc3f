#pragma once
// The rules of the main window that need no widget: which cables a recorder model takes,
// when a record's beat markers can be trusted, the gain selector codes, the filter sets of
// the buttons and of the .tsr filter box, the Holter decisions and the record timer text.
#include "recorder/data/EcgTables.h"
#include "recorder/protocol/Records.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kelvor {

struct TCableItem {
    QString Text;  // "2F (1B)"
    TCableID Cable;
};
// The cable list for a model code, in list order.
std::vector<TCableItem> CableItemsForModel(int modelCode, bool tsrMode);
// Index of the item whose cable is `cable` (low 7 bits), -1 when the list has none.
int CableItemIndex(const std::vector<TCableItem>& items, TCableID cable);

// Beat markers of a record are shown only when its recorder and firmware report them right.
// `fwVersionCode` is the record's 64-bit firmware version (major and minor in the high words).
bool BeatMarkersQualify(const QString& recorderModel, std::int64_t fwVersionCode);

// Gain selectors ×0.5, ×1, ×2, ×4, ×6 in that order.
inline constexpr int cGainCodes[] = {0, 1, 3, 5, 6};
// Selector index for a recorder's gain code (-1 when none matches).
int GainSelectorIndex(int gainCode);
// Code read back from the selectors (selected index, -1 when none): 1 when none is set.
int GainCodeOfSelector(int index);

// The four high-pass buttons are exclusive: turning one on clears the other three.
std::uint16_t ToggleFilter(std::uint16_t filters, TFilterModule f, bool on);
// The .tsr mode's single filter box.
std::uint16_t TsrFilterSet(std::uint16_t current, bool checked);

// Holter study state of the recorder: a study runs while its recording state has a
// duration and start code 4.
bool HolterStudyRunning(const TRecordingState& state);
inline constexpr int cMinHolterBatteryPercent = 50;

// "mm:ss" of the whole seconds elapsed (minutes keep counting past 59).
QString RecordTimeText(std::int64_t elapsedMs);
// The "Макс, сек" field: a positive whole number of seconds, else 0 (no limit).
int MaxRecordSeconds(const QString& fieldText);

// "/updated" (any letter case) as the first argument.
bool IsUpdatedFlag(const QString& argument);

}  // namespace kelvor
