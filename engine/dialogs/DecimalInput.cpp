/*
 * Implements the widget-free decimal rules. acceptDecimalText filters typed text to digits and one
 * separator. parseDecimal reads that text back after turning the separator into '.'. formatDecimal
 * writes fixed notation and trims trailing zeros. stepDecimal moves a value by whole steps, rounds
 * it to the field's digits and clamps it to the range.
 */
#include "engine/dialogs/DecimalInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace strovel::dialogs {

namespace {
bool isSeparator(char c) { return c == '.' || c == ','; }
}  // namespace

std::optional<std::string> acceptDecimalText(std::string_view text, char separator) {
    std::string out;
    out.reserve(text.size());
    bool separatorSeen = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out.push_back(c);
        } else if (isSeparator(c) && !separatorSeen) {
            separatorSeen = true;
            out.push_back(separator);
        } else {
            return std::nullopt;
        }
    }
    // An empty input is accepted and gives an empty string, not nothing.
    return out;
}

// charconv rather than the C library: Qt sets the process locale from the
// environment, which would change the separator that sscanf/printf expect.
std::optional<double> parseDecimal(std::string_view text) {
    auto plain = acceptDecimalText(text, '.');
    // Refuses a text with no digit at all, which covers both the empty text and a lone separator.
    if (!plain || std::none_of(plain->begin(), plain->end(), [](char c) { return c != '.'; })) return std::nullopt;
    // ".5" becomes "0.5" before it is read.
    if (plain->front() == '.') plain->insert(plain->begin(), '0');
    double value = 0.0;
    const auto [end, ec] = std::from_chars(plain->data(), plain->data() + plain->size(), value);
    // Any error from from_chars, such as a value out of double's range, or any text left unread
    // gives nothing.
    if (ec != std::errc{} || end != plain->data() + plain->size()) return std::nullopt;
    return value;
}

std::string formatDecimal(double value, int decimals, char separator) {
    // Fixed notation of a large double needs over 300 digits. When the buffer is still too small,
    // to_chars reports an error and the empty string is returned.
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::max(0, decimals));
    if (ec != std::errc{}) return {};
    std::string s(buf, end);
    if (const auto dot = s.find('.'); dot != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        else
            s[dot] = separator;
    }
    // A small negative value such as -0.001 with 2 digits gives "-0.00", which trims to "-0".
    if (s == "-0") s = "0";
    return s;
}

double clampDecimal(double value, const TDecimalRange& range) { return std::clamp(value, range.min, range.max); }

double stepDecimal(double value, const TDecimalRange& range, int steps) {
    const double scale = std::pow(10.0, range.decimals);
    // Steps from the value as it stands, not from a multiple of the step. Example: 0.37 + 1 step
    // of 0.1 gives 0.47. The rounding removes binary noise: 0.3 - 3 × 0.1 gives about 5.5e-17,
    // which × 100 rounds to 0.
    const double moved = std::round((value + steps * range.step) * scale) / scale;
    return clampDecimal(moved, range);
}

}  // namespace strovel::dialogs
