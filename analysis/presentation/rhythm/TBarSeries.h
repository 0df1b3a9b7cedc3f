#pragma once
// A bar series on a chart: labelled bars, each in its own colour, one per category
// along the bottom axis, the left axis from 0 to a little above the largest value.
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

#include "analysis/presentation/chart/TChart.h"

namespace tessaryn::charts {

class TBarSeries {
public:
    struct Bar {
        double value;
        QString label;
        std::uint32_t colour;  // 0xBBGGRR
    };

    explicit TBarSeries(TChart& chart);
    ~TBarSeries();
    TBarSeries(const TBarSeries&) = delete;
    TBarSeries& operator=(const TBarSeries&) = delete;

    void Clear();
    void Add(double value, const QString& label, std::uint32_t colour);
    const std::vector<Bar>& bars() const { return bars_; }
    TChart* chart() const { return chart_; }

    // Top of the left axis for these values: 10 % above the largest; 1 when no bar
    // is above zero.
    static double axisMax(const std::vector<Bar>& bars);
    // Bar i in data units: centred on category i, 0.6 of a category wide, from 0 to
    // the value (a value below zero gives no height).
    static QRectF barRect(int i, double value);

private:
    void fitAxes();
    void draw(QPainter& p);

    QPointer<TChart> chart_;
    TChartPanner panner_;
    std::vector<Bar> bars_;
};

}  // namespace tessaryn::charts
