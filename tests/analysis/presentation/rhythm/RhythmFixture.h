#pragma once
// Hand-made rhythm records and pixel helpers for the rhythm chart tests.
#include <QImage>

#include <cstdint>
#include <initializer_list>

#include "analysis/presentation/chart/TChart.h"
#include "engine/records/Records.h"

namespace tessaryn::charts::test {

inline strovel::TRitmStruc makeRhythm(std::initializer_list<double> nnMs, std::initializer_list<double> rawMs) {
    strovel::TRitmStruc r;
    r.NN = strovel::TDynArrDbl(nnMs);
    r.NNRaw = strovel::TDynArrDbl(rawMs);
    return r;
}

inline strovel::TRitmStruc makeRhythm(std::initializer_list<double> nnMs) {
    return makeRhythm(nnMs, nnMs);
}

// Pixel colour of an image as 0xBBGGRR, the way the drawers name colours.
inline std::uint32_t bgrAt(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16;
}

inline std::uint32_t bgrOf(std::uint32_t bgrValue) {
    // Through QColor and back, so the comparison sees what a 32-bit image stores.
    const QColor c = bgr(bgrValue);
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

inline int countColour(const QImage& image, std::uint32_t bgrValue) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (bgrAt(image, x, y) == bgrValue) ++n;
    return n;
}

// A chart of a fixed size with the grid off, so pixels of the plot are the drawer's.
inline void prepareChart(TChart& chart, int w = 400, int h = 300) {
    chart.resize(w, h);
    chart.leftAxis().grid = false;
    chart.bottomAxis().grid = false;
}

}  // namespace tessaryn::charts::test
