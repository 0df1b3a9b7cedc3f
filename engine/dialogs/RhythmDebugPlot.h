#pragma once
// A bare chart of the rhythm debug window: a title, axes with labelled ticks and
// one kind of content: x-y polylines with a square on their last point, spectrum
// bins as vertical lines coloured by band, or named bars.
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "engine/dialogs/RhythmDebugModel.h"

class QPainter;

namespace strovel::dialogs {

class TRhythmPlot : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QColor colour;
        TPointList points;  // the last one gets a small square
    };
    struct Bins {
        std::vector<double> values;  // bin i at x = i * step
        double step = 1.0;
        std::int32_t bands[4] = {0, 0, 0, 0};
    };

    explicit TRhythmPlot(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setAxes(TAxisRange x, TAxisRange y);
    TAxisRange xAxis() const { return x_; }
    TAxisRange yAxis() const { return y_; }

    void setLines(std::vector<Line> lines);
    void setBins(Bins bins);
    void setBars(std::vector<TBalanceBar> bars);
    const std::vector<Line>& lines() const { return lines_; }
    const Bins& bins() const { return bins_; }
    const std::vector<TBalanceBar>& bars() const { return bars_; }

    TPlotRect plotRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawBins(QPainter& p, TPlotRect r) const;
    void drawBars(QPainter& p, TPlotRect r) const;

    QString title_;
    TAxisRange x_;
    TAxisRange y_;
    std::vector<Line> lines_;
    Bins bins_;
    std::vector<TBalanceBar> bars_;
};

}  // namespace strovel::dialogs
