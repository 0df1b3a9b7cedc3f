#pragma once
// The balance of spectral powers as three bars: VLF, LF and HF shares in percent.
#include "analysis/presentation/chart/TChartContext.h"
#include "analysis/presentation/rhythm/TBarSeries.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

class TBarsChartDrawer {
public:
    explicit TBarsChartDrawer(TBarSeries& series, const TChartContext& context = {});

    // Copies the record and refills the series; VLF only when its share is present.
    void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

private:
    TBarSeries& series_;
    strovel::TRitmStruc rhythm_;
};

}  // namespace tessaryn::charts
