#pragma once
// TScroller: the time axis shared by the three signal charts, without the charts:
// the total and visible length, the clock mode and the scroll bar's position. The
// charts lay their time axes out from visibleRange() whenever changed() fires.
#include <functional>
#include <utility>

#include "analysis/core/signal/SignalTypes.h"

namespace tessaryn {

class TScroller {
public:
    static constexpr int kRange = 32767;          // scroll bar positions 0..kRange
    static constexpr int kSmallStep = kRange / 20;
    static constexpr int kLargeStep = kRange / 10;

    double TotalSec() const { return totalSec_; }
    double WindowSec() const { return windowSec_; }
    bool ClockMode() const { return clockMode_; }
    TDateTime ClockStart() const { return clockStart_; }
    int position() const { return position_; }

    // Each of these lays the axis out again: the window starts at 0.
    void setTotalSec(double sec);
    void setWindowSec(double sec);  // at least 1 s
    void setClockMode(bool on, TDateTime start = 0.0);

    // The scroll bar is usable only on the seconds axis with more signal than window.
    bool scrollEnabled() const { return !clockMode_ && totalSec_ > windowSec_; }
    // Position p shows [L, L + WindowSec] with L = p x (TotalSec - WindowSec) / kRange.
    void scrollTo(int position);
    // Ends the window at min(TotalSec, WindowSec + max(0, (a + b) / 2 - WindowSec / 2)).
    void CenterOn(double a, double b);
    // Seconds axis: +1 narrows the window by 1 s, -1 widens it by 1 s.
    void ZoomTime(int direction);

    // Seconds from the start, or date-time values in clock mode.
    std::pair<double, double> visibleRange() const;

    std::function<void()> changed;

private:
    void layout();
    double totalSec_ = 0.0;
    double windowSec_ = 10.0;
    bool clockMode_ = false;
    TDateTime clockStart_ = 0.0;
    int position_ = 0;
    double leftSec_ = 0.0;
};

}  // namespace tessaryn
