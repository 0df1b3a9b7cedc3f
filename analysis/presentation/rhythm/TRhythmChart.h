#pragma once
// What the scatterogram, the histogram and the spectrum share: a chart of their own
// copy of the rhythm record, named and titled once, painted after the chart's frame
// and panned with the right button.
#include <QPointer>
#include <QString>

#include "analysis/presentation/chart/TChart.h"
#include "engine/records/Records.h"

class QPainter;

namespace tessaryn::charts {

class TRhythmChart {
public:
    virtual ~TRhythmChart();
    TRhythmChart(const TRhythmChart&) = delete;
    TRhythmChart& operator=(const TRhythmChart&) = delete;

    // Copies the record and repaints.
    virtual void SetRhythm(const strovel::TRitmStruc& rhythm);
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

protected:
    TRhythmChart(TChart& chart, const QString& hint, const QString& leftTitle, const QString& bottomTitle);
    virtual void draw(QPainter& p) = 0;

    QPointer<TChart> chart_;  // the chart may go first; the drawer then paints nothing
    strovel::TRitmStruc rhythm_;

private:
    TChartPanner panner_;
};

}  // namespace tessaryn::charts
