/*
 * Formats numbers to four significant digits and turns the rhythm record's parameters and
 * diagnoses into row grids for the two HRV tables. Each grid begins with one empty row before its
 * data rows.
 */
#include "analysis/presentation/rhythm/THRVGridModel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tessaryn::charts {

QString formatGeneral4(double value) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0.0) return QStringLiteral("0");
    const double magnitude = std::fabs(value);
    // Fifteen digits first: a double such as 0.012345 is stored as 0.0123449999…, and
    // rounding that directly would lose the 5 the user sees.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", magnitude);
    // The digits are collected without the point, and the exponent is read from after 'e'.
    std::string digits;
    for (const char* c = buf; *c && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') digits += *c;
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // Takes four digits and rounds half up on the fifth. 0.012345 prints as 1.23450000000000e-02,
    // so 1234 becomes 1235.
    int mantissa = std::stoi(digits.substr(0, 4));
    if (digits[4] >= '5') ++mantissa;
    // Carry: 99999 gives 9999 with a fifth digit of 9, which becomes 10000, then 1000 with
    // exponent 5, and so "1E5".
    if (mantissa == 10000) {
        mantissa = 1000;
        ++exponent;
    }
    std::string sig = std::to_string(mantissa);
    while (sig.size() > 1 && sig.back() == '0') sig.pop_back();

    std::string out = value < 0 ? "-" : "";
    // Plain notation is used for exponents below 4 and magnitudes from 0.00001. Otherwise the
    // result is scientific with a bare exponent, so 12345 gives "1.235E4".
    if (exponent < 4 && magnitude >= 0.00001) {
        if (exponent >= 0) {
            // The first exponent+1 digits form the whole part, padded with zeros: sig "12" at
            // exponent 3 gives "1200", and 72.35 gives "72" and ".35".
            std::string whole = sig.substr(0, std::min<std::size_t>(sig.size(), exponent + 1));
            whole.append(exponent + 1 - whole.size(), '0');
            out += whole;
            if (sig.size() > std::size_t(exponent + 1)) out += "." + sig.substr(exponent + 1);
        } else {
            // For 0.01235 the exponent is -2, which adds one zero after "0.".
            out += "0." + std::string(-exponent - 1, '0') + sig;
        }
    } else {
        out += sig.substr(0, 1);
        if (sig.size() > 1) out += "." + sig.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return QString::fromStdString(out);
}

THRVGrid hrvParamGrid(const strovel::TRitmStruc& rhythm) {
    THRVGrid grid;
    grid.columns = 2;
    grid.background = kSysButtonFace;
    // Name and value cells share the parameter's colour, and values are padded with kCellPad.
    grid.rows.push_back({THRVCell{}, THRVCell{}});
    const QString pad = QString::fromLatin1(kCellPad);
    for (const strovel::TParamStruc& param : rhythm.Params) {
        const auto colour = static_cast<std::uint32_t>(param.Colour);
        grid.rows.push_back({THRVCell{QString::fromStdString(param.Name), true, colour},
                             THRVCell{formatGeneral4(param.Value) + pad, false, colour}});
    }
    return grid;
}

THRVGrid hrvConclusionGrid(const strovel::TRitmStruc& rhythm) {
    THRVGrid grid;
    grid.columns = 1;
    grid.rows.push_back({THRVCell{}});
    const QString pad = QString::fromLatin1(kCellPad);
    // Each diagnosis gives a title row in its own colour, then one row per line, indented by a
    // space.
    for (const strovel::TDiagnStruc& diag : rhythm.Diagnoses) {
        grid.rows.push_back({THRVCell{QString::fromStdString(diag.Title) + pad, true,
                                      static_cast<std::uint32_t>(diag.Colour)}});
        for (const std::string& line : diag.Lines)
            grid.rows.push_back({THRVCell{QLatin1Char(' ') + QString::fromStdString(line), false, kSysWindowText}});
    }
    return grid;
}

}  // namespace tessaryn::charts
