#pragma once
// A bare chart for the debug window: axes with a few labelled ticks, 1-px
// polylines over index positions and small square markers, drawn in data units.
#include <QColor>
#include <QWidget>
#include <utility>
#include <vector>

#include "engine/dialogs/CycleDebugModel.h"

namespace strovel::dialogs {

class TDebugPlot : public QWidget {
    Q_OBJECT
public:
    struct Series {
        QColor colour;
        std::vector<double> values;  // y at x = 0, 1, 2 ...
    };

    explicit TDebugPlot(QWidget* parent = nullptr);

    void setAxes(TAxisRange x, TAxisRange y);
    void setSeries(std::vector<Series> series);
    void setSquares(std::vector<std::pair<double, double>> points);
    // Keeps the chart as wide as it is high.
    void setSquare(bool on) { square_ = on; }

    TPlotRect plotRect() const;
    TAxisRange xAxis() const { return x_; }
    TAxisRange yAxis() const { return y_; }
    const std::vector<Series>& series() const { return series_; }
    const std::vector<std::pair<double, double>>& squares() const { return squares_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TAxisRange x_;
    TAxisRange y_;
    std::vector<Series> series_;
    std::vector<std::pair<double, double>> squares_;
    bool square_ = false;
};

}  // namespace strovel::dialogs
