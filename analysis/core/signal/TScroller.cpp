/*
 * Holds the shared time axis's state and maps the scroll bar's 0..kRange positions to seconds.
 * Each setter calls layout, which puts the window back at the start and fires changed. scrollTo
 * and CenterOn move the window and fire changed too.
 */
#include "analysis/core/signal/TScroller.h"

#include <algorithm>
#include <cmath>

namespace tessaryn {

void TScroller::setTotalSec(double sec) {
    // A non-finite or non-positive total counts as no signal, which disables scrolling.
    totalSec_ = std::isfinite(sec) && sec > 0.0 ? sec : 0.0;
    layout();
}

void TScroller::setWindowSec(double sec) {
    if (!std::isfinite(sec)) return;
    windowSec_ = std::max(1.0, sec);
    layout();
}

void TScroller::setClockMode(bool on, TDateTime start) {
    clockMode_ = on;
    clockStart_ = start;
    layout();
}

void TScroller::layout() {
    position_ = 0;
    leftSec_ = 0.0;
    if (changed) changed();
}

void TScroller::scrollTo(int position) {
    if (!scrollEnabled()) return;
    position_ = std::clamp(position, 0, kRange);
    // Example: total 70 s, window 10 s, position 16384 give left = 16384 x 60 / 32767, about 30 s.
    leftSec_ = position_ * (totalSec_ - windowSec_) / kRange;
    if (changed) changed();
}

void TScroller::CenterOn(double a, double b) {
    if (!scrollEnabled()) return;
    // Example: total 70 s, window 10 s, centre 65 s give right = min(70, 10 + 60) = 70, left 60,
    // position 32767.
    const double right = std::min(totalSec_, windowSec_ + std::max(0.0, (a + b) / 2.0 - windowSec_ / 2.0));
    leftSec_ = right - windowSec_;
    position_ = static_cast<int>(std::nearbyint(leftSec_ * kRange / (totalSec_ - windowSec_)));
    if (changed) changed();
}

void TScroller::ZoomTime(int direction) {
    if (clockMode_ || direction == 0) return;
    setWindowSec(windowSec_ + (direction > 0 ? -1.0 : 1.0));
}

std::pair<double, double> TScroller::visibleRange() const {
    // Clock mode ignores scrolling and spans the whole signal in day units from the start time.
    if (clockMode_) return {clockStart_, clockStart_ + totalSec_ / 86400.0};
    return {leftSec_, leftSec_ + windowSec_};
}

}  // namespace tessaryn
