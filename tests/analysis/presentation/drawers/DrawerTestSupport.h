#pragma once
// Small helpers of the drawer tests: a chart of a known size and colour reads.
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/presentation/chart/TChart.h"
#include "tests/analysis/presentation/ChartTestSupport.h"

namespace tessaryn::charts::test {

// A chart without grid lines, so that every plot pixel belongs to a drawer or the background.
inline std::unique_ptr<TChart> makeChart(int width, int height) {
    App();
    auto chart = std::make_unique<TChart>();
    chart->resize(width, height);
    chart->leftAxis().grid = false;
    chart->bottomAxis().grid = false;
    return chart;
}

// 0xRRGGBB of a pixel.
inline std::uint32_t rgbAt(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFFu;
}

// The drawers' 0xBBGGRR colour as 0xRRGGBB.
inline std::uint32_t rgbOf(std::uint32_t bgrValue) {
    return bgr(bgrValue).rgb() & 0xFFFFFFu;
}

inline int countPixels(const QImage& img, const QRect& r, const std::function<bool(QColor)>& match) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(img.pixelColor(x, y))) ++n;
    return n;
}

inline bool darkPixel(QColor c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

}  // namespace tessaryn::charts::test
