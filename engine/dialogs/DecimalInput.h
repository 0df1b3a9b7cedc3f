#pragma once
// Rules of the dialog's decimal fields, kept free of widgets: what may be typed,
// how a text reads, how the up/down buttons move a value and where it is clamped.
#include <optional>
#include <string>
#include <string_view>

namespace strovel::dialogs {

struct TDecimalRange {
    double step;
    double min;
    double max;
    int decimals;  // digits the settings file keeps for this value
};

// Digits and at most one decimal separator; "." and "," both count and are
// converted to `separator`. Returns the converted text, or nothing when refused.
std::optional<std::string> acceptDecimalText(std::string_view text, char separator);

// Reads a text that acceptDecimalText allowed; an empty text or a lone separator
// gives nothing.
std::optional<double> parseDecimal(std::string_view text);

// Fixed notation with at most `decimals` digits, trailing zeros dropped.
std::string formatDecimal(double value, int decimals, char separator);

double clampDecimal(double value, const TDecimalRange& range);

// Moves by whole steps; the result is rounded to the field's digits so that
// repeated steps do not collect binary noise, then clamped to the range.
double stepDecimal(double value, const TDecimalRange& range, int steps);

}  // namespace strovel::dialogs
