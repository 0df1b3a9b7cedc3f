/*
 * Refills a shared TBarSeries with the rhythm's band shares and labels the series' chart.
 */
#include "analysis/presentation/rhythm/TBarsChartDrawer.h"

#include "analysis/presentation/rhythm/RhythmDrawing.h"

namespace tessaryn::charts {

using namespace rhythm;

TBarsChartDrawer::TBarsChartDrawer(TBarSeries& series, const TChartContext& context) : series_(series) {
    // The series may have lost its chart, and the titles are then skipped.
    if (TChart* chart = series.chart()) {
        chart->setHint(tr2(context.english, "Соотношение мощностей", "Power ratio"));
        chart->leftAxis().title = tr2(context.english, "Доля мощности, %", "Power share, %");
    }
}

void TBarsChartDrawer::SetRhythm(const strovel::TRitmStruc& rhythm) {
    rhythm_ = rhythm;
    // Cleared first so that repeated calls never pile up bars. The colour values match those
    // spectrumLineColour gives the same bands.
    series_.Clear();
    // A negative VLF share means the band is absent (two-band mode), not a value.
    if (rhythm_.Shares[0] >= 0) series_.Add(rhythm_.Shares[0], QStringLiteral("VLF"), 0xFF0000);
    series_.Add(rhythm_.Shares[1], QStringLiteral("LF"), 0x0000FF);
    series_.Add(rhythm_.Shares[2], QStringLiteral("HF"), 0x008000);
}

}  // namespace tessaryn::charts
