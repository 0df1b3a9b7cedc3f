#pragma once
// The S-T records of the measured cycles as the S-T and symmetry charts receive them
// from the signal model: the engine's list, how many of it are in use, the T-wave mode.
#include <algorithm>
#include <cstdint>

#include "engine/records/Records.h"

namespace tessaryn::charts {

class TSTRecords {
public:
    void setRecords(const strovel::TDynTST& list, int count, std::uint8_t tWaveMode) {
        list_ = list;
        count_ = count;
        mode_ = tWaveMode;
    }

protected:
    // The records in use: never more than the list holds.
    int count() const { return std::clamp(count_, 0, int(list_.size())); }

    strovel::TDynTST list_;
    int count_ = 0;
    std::uint8_t mode_ = 0;
};

}  // namespace tessaryn::charts
