#pragma once
// The rhythmogram: NN intervals beat by beat over heart-rate bands, as an envelope
// (two polylines) or a palisade (one pair of bars per beat), with a scroll bar
// moving a window of beats along a long record.
#include <QPointer>
#include <QScrollBar>

#include "analysis/presentation/chart/TChart.h"
#include "analysis/presentation/chart/TChartContext.h"
#include "engine/records/Records.h"

namespace tessaryn::charts {

class TRitmChartDrawer {
public:
    static constexpr int kDefaultWindow = 70;  // beats in view

    TRitmChartDrawer(TChart& chart, bool palisade, int windowBeats, QScrollBar* scrollBar,
                     const TChartContext& context = {});
    ~TRitmChartDrawer();
    TRitmChartDrawer(const TRitmChartDrawer&) = delete;
    TRitmChartDrawer& operator=(const TRitmChartDrawer&) = delete;

    // Copies the record, shows its first window with the bar disabled, repaints.
    void SetRhythm(const strovel::TRitmStruc& rhythm);
    // Enables the bar only when the record is longer than the window.
    void EnableScrolling();
    void SetPalisade(bool palisade);

    bool palisade() const { return palisade_; }
    int windowBeats() const { return window_; }
    const strovel::TRitmStruc& rhythm() const { return rhythm_; }

private:
    // Beats + 1: the bottom axis runs from 0 so the first beat sits at x = 1.
    double length() const { return double(rhythm_.NN.size()) + 1.0; }
    void onScroll(int position);
    void drawBands(QPainter& p);
    void drawRhythm(QPainter& p);
    void drawEnvelope(QPainter& p);
    void drawPalisade(QPainter& p);

    QPointer<TChart> chart_;
    QPointer<QScrollBar> scroll_;
    QMetaObject::Connection scrolled_;
    TChartPanner panner_;
    strovel::TRitmStruc rhythm_;
    bool palisade_;
    int createdWindow_;
    int window_;
};

}  // namespace tessaryn::charts
