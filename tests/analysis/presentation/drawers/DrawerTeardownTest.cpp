// A drawer that goes before its chart (the main window closes a page, or rebuilds its
// drawers) takes its hooks back: the chart still draws, takes the mouse and scrolls
// without calling into the drawer that is gone.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>

#include <memory>

#include "analysis/presentation/drawers/TFTDrawer.h"
#include "analysis/presentation/drawers/TMeanChartDrawer.h"
#include "analysis/presentation/drawers/TSTDrawer.h"
#include "analysis/presentation/drawers/TSymmChartDrawer.h"
#include "tests/analysis/presentation/drawers/DrawerTestSupport.h"

namespace tessaryn::charts {
namespace {

void useChart(TChart& chart) {
    chart.renderImage();
    const QPointF at(100, 100);
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease,
                      QEvent::MouseButtonDblClick}) {
        QMouseEvent e(type, at, chart.mapToGlobal(at), Qt::RightButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &e);
    }
}

TEST(DrawerTeardown, EveryShapeDrawerLeavesItsChartUsableWhenItGoesFirst) {
    test::App();  // before any widget
    const TChartContext context;
    const auto ft = test::makeChart(300, 200), st = test::makeChart(300, 200), symm = test::makeChart(300, 200),
               mean = test::makeChart(300, 200);
    QScrollBar scroll(Qt::Horizontal);
    {
        TFTDrawer a(context);
        a.Create(*ft);
        TSTDrawer b(context);
        b.Create(*st);
        TSymmChartDrawer c(context);
        c.Create(*symm, true, true, true, 60, &scroll);
        TMeanChartDrawer d(context);
        d.Create(*mean);
    }
    for (TChart* chart : {ft.get(), st.get(), symm.get(), mean.get()}) {
        EXPECT_FALSE(chart->onAfterDraw) << chart;
        useChart(*chart);
    }
    scroll.setValue(1000);  // the symmetry drawer's scroll handler is gone with it
}

TEST(DrawerTeardown, ADrawerOutlivingItsChartPaintsNothingAndDoesNotCrash) {
    test::App();  // before any widget
    const TChartContext context;
    TSymmChartDrawer drawer(context);
    QScrollBar scroll(Qt::Horizontal);
    {
        auto chart = test::makeChart(300, 200);
        drawer.Create(*chart, true, true, true, 60, &scroll);
    }
    drawer.Repaint();
    drawer.ResetView();
    scroll.setValue(500);
}

}  // namespace
}  // namespace tessaryn::charts
