/*
 * Formats the engine's results as aligned text in Russian or English. present() and scaled() turn
 * missing or non-finite values into nullopt. valueText() then prints either a fixed-decimal number
 * or the absent text. line() pads each label through padded() so that all values start in one
 * column. printAnalysisResults writes the averaged cycle, three rhythm figures and the
 * conclusions, in that order.
 */
#include "tools/cli/ResultText.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace cli {

namespace {

constexpr std::size_t kLabelWidth = 31;  // the longest conclusion title and a gap

std::optional<double> present(const std::optional<double>& v) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Engine intervals arrive in seconds and are printed in ms: 0.0814 × 1000 = 81.4, shown with no
// decimals as 81.
std::optional<double> scaled(const std::optional<double>& v, double factor) {
    const auto p = present(v);
    return p ? std::optional<double>(*p * factor) : std::nullopt;
}

// A present kind other than positive or negative is shown as not found. A missing kind shows the
// absent text.
const char* tKindText(std::optional<int> kind, bool english) {
    if (!kind) return absentText(english);
    switch (*kind) {
    case strovel::tkPositive: return english ? "positive" : "положительный";
    case strovel::tkNegative: return english ? "negative" : "отрицательный";
    default: return english ? "not found" : "не найден";
    }
}

void line(std::ostream& out, const std::string& label, const std::string& value) {
    out << "  " << padded(label, kLabelWidth) << value << '\n';
}

}  // namespace

const char* absentText(bool english) { return english ? "n/a" : "нет данных"; }

std::string padded(const std::string& text, std::size_t width) {
    std::size_t chars = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted. So "PQ, мс" counts
    // as 6 characters in 8 bytes and gets 25 blanks at width 31.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return text + std::string(chars < width ? width - chars : 1, ' ');
}

std::optional<double> rhythmValue(const strovel::TRitmStruc& r, strovel::THrvParam p) {
    // If the Params list is too short to hold p, the result is absent rather than a read past the
    // end.
    if (static_cast<int>(r.Params.size()) <= p) return std::nullopt;
    const double v = r.Params[p].Value;
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

std::string valueText(std::optional<double> value, int decimals, bool english) {
    if (!value) return absentText(english);
    std::ostringstream s;
    s << std::fixed << std::setprecision(decimals) << *value;
    return s.str();
}

std::string shareText(double share, bool english) {
    return valueText(std::isfinite(share) && share >= 0 ? std::optional<double>(share) : std::nullopt, 2, english);
}

void printAnalysisResults(std::ostream& out, const CycleResults& cycle, const strovel::TRitmStruc& rhythm,
                          bool english) {
    using namespace strovel;
    const auto add = [&](TAddParam p) -> std::optional<double> {
        // Without a parameters record, every line of the cycle section prints the absent text.
        return cycle.parameters ? cycle.parameters->Values[p] : std::nullopt;
    };
    out << '\n' << (english ? "Averaged cycle:" : "Усреднённый цикл:") << '\n';
    line(out, english ? "PQ, ms" : "PQ, мс", valueText(scaled(add(apPQInterval), 1000.0), 0, english));
    line(out, english ? "QRS, ms" : "QRS, мс", valueText(scaled(add(apQRS), 1000.0), 0, english));
    line(out, english ? "QT, ms" : "QT, мс", valueText(scaled(add(apQTInterval), 1000.0), 0, english));
    line(out, english ? "QTc, ms" : "QTc, мс", valueText(scaled(add(apQTCorrected), 1000.0), 0, english));
    line(out, english ? "ST offset, mV" : "Смещение ST, мВ", valueText(present(add(apSTOffset)), 2, english));
    line(out, english ? "T wave" : "Зубец T", tKindText(cycle.tKind, english));

    out << (english ? "Rhythm:" : "Ритм:") << '\n';
    line(out, hrvParamName(hpSDNN, english), valueText(rhythmValue(rhythm, hpSDNN), 0, english));
    line(out, hrvParamName(hpRMSSD, english), valueText(rhythmValue(rhythm, hpRMSSD), 1, english));
    line(out, hrvParamName(hpLFHF, english), valueText(rhythmValue(rhythm, hpLFHF), 2, english));

    out << (english ? "Conclusions:" : "Заключения:") << '\n';
    // With no conclusions, the section holds a single absent line and the function returns.
    if (rhythm.Diagnoses.empty()) {
        out << "  " << absentText(english) << '\n';
        return;
    }
    for (const auto& d : rhythm.Diagnoses) {
        std::string text;
        // The lines of a conclusion are joined with single spaces and its level is appended, so
        // lines "a" and "b" at level 2 give "a b [2]".
        for (const auto& l : d.Lines) text += (text.empty() ? "" : " ") + l;
        line(out, d.Title, text + " [" + std::to_string(d.Level) + "]");
    }
}

}  // namespace cli
