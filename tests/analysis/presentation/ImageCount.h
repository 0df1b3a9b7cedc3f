#pragma once
// How many pixels of a rendered chart have one colour: enough to tell that a chart
// drew its marks, borders or series without pinning their exact positions.
#include <QImage>

namespace tessaryn::charts::test {

inline int countColour(const QImage& img, QRgb colour) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace tessaryn::charts::test
