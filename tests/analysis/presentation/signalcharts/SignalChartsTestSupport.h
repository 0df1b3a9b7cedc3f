#pragma once
// Three signal charts on one host widget with a scroller, a scroll bar and an undo
// stack, over a model that drives the real engine; and a few signals made by hand.
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

#include <memory>
#include <vector>

#include "analysis/core/signal/SignalFiles.h"
#include "analysis/presentation/signalcharts/TSignalCharts.h"
#include "tests/analysis/presentation/ChartTestSupport.h"
#include "tests/analysis/signal/SignalTestSupport.h"
#include "tests/engine/SyntheticEcg.h"

namespace signal_charts_test {

using namespace tessaryn;
using namespace tessaryn::charts;

struct Charts {
    QApplication& app = test::App();
    TSignal signal{signal_test::engine()};
    QWidget host;
    TChart raw{&host}, filtered{&host}, processed{&host};
    QScrollBar bar{Qt::Horizontal, &host};
    TScroller scroller;
    TScaleUndoer undoer;
    std::unique_ptr<TSignalCharts> charts;

    explicit Charts(bool english = false) {
        for (TChart* c : {&raw, &filtered, &processed}) c->resize(640, 240);
        scroller.setWindowSec(10.0);
        charts = std::make_unique<TSignalCharts>(signal, raw, filtered, processed, scroller, &bar, undoer,
                                                 TChartContext{0, english, false});
    }
    TChart& chart(TSignalChartTag tag) { return charts->chart(tag); }
    // Pixel of sample i of a chart.
    QPoint at(TSignalChartTag tag, int i, double mv) {
        TChart& c = chart(tag);
        return {c.xPixel(charts->timeScale().toAxis(i * signal.SamplePeriod())), c.yPixel(mv)};
    }
    std::pair<double, double> time(TSignalChartTag tag) {
        return {chart(tag).bottomAxis().min, chart(tag).bottomAxis().max};
    }
};

// A 60 s synthetic ECG at 512 Hz (R-R 0.9 s) with the given beats turned upside
// down, so the engine discards their cycles.
inline std::vector<double> ecg(const std::vector<int>& inverted = {}, double seconds = 60.0) {
    auto e = testecg::makeEcg(512, seconds, {0.9});
    for (int b : inverted) {
        const int r = static_cast<int>(std::lround(e.rTimes[static_cast<std::size_t>(b)] * 512));
        for (int i = r - 60; i <= r + 60; ++i) e.mv[static_cast<std::size_t>(i)] *= -1.0;
    }
    return e.mv;
}

inline void mouse(TChart& c, QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(x, y), c.mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QApplication::sendEvent(&c, &e);
}

}  // namespace signal_charts_test
