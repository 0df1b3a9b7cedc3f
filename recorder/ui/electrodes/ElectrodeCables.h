#pragma once
// Electrode sets of the recorder cables: labels and colour codes, in panel order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recorder/data/EcgTables.h"

namespace kelvor {

struct TElectrode {
    std::string Caption;  // UTF-8 label drawn above the circle
    std::uint32_t Color;  // 0xRRGGBB (red in the high byte, unlike the 0xBBGGRR grade colours)
};

struct TCable {
    std::string Caption;       // short name, e.g. "10A"
    std::string CountCaption;  // channel count text, e.g. "12S"
    int LeadType = 0;          // 1: monopolar and 6S sets, 0: 1B, 2B and 3B sets
    TCableID CableID = ccNone;
    std::vector<TElectrode> Electrodes;

    void AddE(std::string caption, std::uint32_t color) {
        Electrodes.push_back({std::move(caption), color});
    }
};

class TCableList {
public:
    std::vector<TCable> Items;
    // The first cable with that id; several captions repeat, ids do not, but the list
    // order still decides.
    const TCable* SearchById(TCableID id) const;
};

// Every cable the panel knows, in list order.
TCableList BuildCableList();

// Position in the electrode row of the electrode whose lost contact bit `bit` (0..15) of
// the contact word reports; 10 (no electrode) for bits the lead type does not use.
inline constexpr int cUnusedPosition = 10;
inline constexpr int cPositionCount = 11;
int ContactPosition(int leadType, int bit);

}  // namespace kelvor
