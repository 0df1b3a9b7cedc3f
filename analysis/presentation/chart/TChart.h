#pragma once
// TChart: the chart component the analysis application's drawers paint on. It lays
// out a plot rectangle with a left and a bottom axis (labels, titles, grid), lets a
// drawer paint before the axes and after everything in data coordinates, and hands
// the mouse to the drawer. Drawing goes through paintChart(), so a chart renders to
// an image without a screen (tests, `tessaryn-cli render`).
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QMouseEvent;

namespace tessaryn::charts {

// Colours of the drawers are 24-bit values 0xBBGGRR (blue in the high byte).
inline QColor bgr(std::uint32_t value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Value -> pixel along one axis: pixel = value x scale + offset, rounded.
struct TPixelMap {
    double scale = 1.0;
    double offset = 0.0;
    // From the pixel positions of the axis minimum and maximum; equal positions give
    // scale 1 and offset = the axis minimum, as the drawers have always done.
    static TPixelMap of(int pixelAtMin, int pixelAtMax, double min, double max);
    int operator()(double value) const;
    double value(int pixel) const { return scale != 0.0 ? (pixel - offset) / scale : 0.0; }
};

struct TChartAxis {
    double min = 0.0;
    double max = 1.0;
    QString title;
    int titleSize = 14;          // pixels kept for the title (1 = none)
    int labelsSize = 30;         // pixels kept for the value labels (left axis: width)
    bool labels = true;          // value labels drawn
    QColor labelColour = Qt::black;
    double increment = 0.0;      // label and grid step; 0 = automatic
    int labelSeparation = 60;    // automatic step: at least this many pixels between labels
    bool grid = true;
    // Value labels; empty text leaves a label out. Default: shortest decimal form.
    std::function<QString(double)> format;
    // Date-time values (days since 1899-12-30): the step is rounded to whole seconds.
    bool dateTime = false;
    bool twoLineLabels = false;
    void setRange(double lo, double hi) { min = lo; max = hi; }
    double span() const { return max - min; }
};

class TChart : public QWidget {
public:
    explicit TChart(QWidget* parent = nullptr);

    TChartAxis& leftAxis() { return left_; }
    TChartAxis& bottomAxis() { return bottom_; }
    const TChartAxis& leftAxis() const { return left_; }
    const TChartAxis& bottomAxis() const { return bottom_; }

    // The chart's hint (tool tip) names it to the user.
    void setHint(const QString& hint) { setToolTip(hint); hint_ = hint; }
    const QString& hint() const { return hint_; }
    // Background of the panel around the plot and of the plot itself.
    QColor panelColour = QColor(0xF0, 0xF0, 0xF0);
    QColor plotColour = Qt::white;
    QColor gridColour = QColor(0xC8, 0xC8, 0xC8);

    // The plot rectangle in widget pixels for the chart's present size.
    QRect plotRect() const;
    // Where drawers may paint: the plot rectangle with its left and top edges moved in by one.
    QRect drawingRect() const { return plotRect().adjusted(1, 1, 0, 0); }
    TPixelMap xMap() const;
    TPixelMap yMap() const;
    int xPixel(double v) const { return xMap()(v); }
    int yPixel(double v) const { return yMap()(v); }

    // Shows the data under a rectangle of widget pixels (panning and band zoom).
    void zoomToRect(const QRect& rect);
    // Moves the view by a mouse movement so the content follows the cursor.
    void panBy(int dx, int dy);
    void setRanges(double xMin, double xMax, double yMin, double yMax);

    // Drawing hooks, in the order they run; the painter is in widget pixels.
    std::function<void(QPainter&)> onBeforeDrawAxes;  // after the plot background
    std::function<void(QPainter&)> onAfterDraw;       // after axes and grid
    // Mouse hooks; return nothing, the drawer owns what it does.
    std::function<void(QMouseEvent*)> onMousePress, onMouseMove, onMouseRelease, onDoubleClick;
    // A drawer that goes before its chart takes its hooks back, so the chart draws and
    // takes the mouse without calling into it.
    void clearHooks();

    // Draws the whole chart into a painter of the widget's size.
    void paintChart(QPainter& painter);
    // Renders the chart at its present size into an image (no screen needed).
    QImage renderImage();

    // Tick values of an axis for a length of `pixels`.
    static std::vector<double> ticks(const TChartAxis& axis, int pixels);
    static QString defaultLabel(double v, double step);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void drawAxes(QPainter& p, const QRect& plot);
    TChartAxis left_;
    TChartAxis bottom_;
    QString hint_;
};

// Right-button panning shared by every drawer: press remembers the cursor, moving
// with the right button held pans the chart so the view follows the cursor,
// releasing the button (or moving without it) ends panning.
class TChartPanner {
public:
    // Each returns true when the event belonged to panning.
    bool press(TChart& chart, QMouseEvent* e);
    bool move(TChart& chart, QMouseEvent* e);
    bool release(QMouseEvent* e);
    bool active() const { return chart_ != nullptr; }
    // Called after a pan moved the view (drawers that remember ranges listen here).
    std::function<void()> panned;

private:
    TChart* chart_ = nullptr;
    QPoint last_;
};

}  // namespace tessaryn::charts
