#pragma once
#include <cmath>
#include <stdexcept>
#include <string>

namespace strovel {

// Round to nearest, ties to even: the engine's one rounding rule.
inline int roundInt(double x) { return static_cast<int>(std::nearbyint(x)); }

// Samples in a span of seconds at sample period dt.
inline int samplesOf(double seconds, double dt) { return roundInt(seconds / dt); }

// A failed internal consistency check: the export that caught it shows `what()`
// in an error box and returns, keeping the state reached so far.
class EEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace strovel
