/*
 * Collects one ECG lead and writes it as a .tsr file. AddEcgChannelData appends the first lead of
 * each call to fHeld at the live rate fRate. Save takes StoredCount as the output length, builds
 * text header lines from the start time, the scale and the locale separators, and resamples the
 * held samples to 512 Hz signed 16-bit values. It then writes the header lines, each ending in
 * CRLF, followed by the samples, low byte first. System() reads the two separators from the user's
 * Qt locale.
 */
#include "recorder/files/TsrRecordFile.h"

#include "recorder/files/ByteStream.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace kelvor {
namespace {

std::string TwoDigits(int v)
{
    // v % 100 keeps the last two digits and %02d pads them, so 2024 gives "24" and 5 gives "05".
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

}  // namespace

TTsrLocale TTsrLocale::System()
{
    const QLocale sys = QLocale::system();
    TTsrLocale l;
    const QString point = sys.decimalPoint();
    // Only a single ASCII decimal point is taken; anything else keeps '.'.
    if (point.size() == 1 && point[0].unicode() < 0x80)
        l.DecimalSeparator = static_cast<char>(point[0].unicode());
    // The time separator is the first character between hour and minute in the short format.
    const QString fmt = sys.timeFormat(QLocale::ShortFormat);
    // For "HH:mm", h is 0, the 'H' at index 1 is skipped and ':' becomes the separator. With no
    // 'h' in the format, h is -1 and the loop does not run.
    const qsizetype h = fmt.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    for (qsizetype i = h + 1; h >= 0 && i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (c.toLower() != QLatin1Char('h')) {
            // If the first non-hour character is a letter or non-ASCII, the default ":" stays and
            // the scan stops.
            if (!c.isLetter() && c.unicode() < 0x80)
                l.TimeSeparator = std::string(1, static_cast<char>(c.unicode()));
            break;
        }
    }
    return l;
}

TTsrRecordFile::TTsrRecordFile(std::filesystem::path fileName, bool write)
    : fFileName(std::move(fileName)), fWrite(write)
{
}

void TTsrRecordFile::AddEcgChannelData(const std::vector<std::vector<std::int32_t>>& leads, std::int64_t,
                                       std::int64_t)
{
    // Only leads[0] is kept; an empty list adds nothing.
    if (!leads.empty())
        fHeld.insert(fHeld.end(), leads[0].begin(), leads[0].end());
}

std::int64_t TTsrRecordFile::EcgLength() const
{
    if (fRate <= 0)
        return 0;
    // Multiplying before dividing keeps the count exact: 2500 samples at 250 Hz give 2500*512/250
    // - 2 = 5118.
    return std::max<std::int64_t>(0, std::int64_t(fHeld.size()) * cOutputRate / fRate - 2);
}

std::int64_t TTsrRecordFile::StoredCount(std::size_t held, int rate)
{
    // 2500 samples at 250 Hz give 5110. Small inputs go zero or negative, and Save refuses those.
    return rate > 0 ? std::int64_t(held) * cOutputRate / rate - 10 : 0;
}

std::vector<std::int16_t> TTsrRecordFile::Resample(std::span<const std::int32_t> held, int rate, std::int64_t maxCount)
{
    std::vector<std::int16_t> out;
    if (rate <= 0 || maxCount <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(maxCount));
    const auto n = std::int64_t(held.size());
    // Second by second: rate + 1 input samples give 512 outputs, the last input
    // sample of a chunk being the first of the next.
    for (std::int64_t p = 0; p < n && std::int64_t(out.size()) < maxCount; p += rate) {
        // A full chunk at 250 Hz has L = 251 inputs, and K = 512*250/250 = 512 outputs. A
        // 100-sample tail gives K = 512*99/250 = 202.
        const std::int64_t L = std::min<std::int64_t>(rate + 1, n - p);
        const std::int64_t K = cOutputRate * (L - 1) / rate;
        const std::int64_t take = std::min<std::int64_t>(K, maxCount - std::int64_t(out.size()));
        for (std::int64_t i = 0; i < take; ++i) {
            const double t = double(i) / cOutputRate;
            // For output i, t is its time within the chunk and j is the input at or before it. For
            // i = 1 at 250 Hz, t = 1/512 and j = 0.
            const auto j = static_cast<std::int64_t>(std::trunc(rate * t));
            const double tj = double(j) / rate;
            // Each input is divided by 50 with integer division before interpolating.
            const std::int64_t a = held[std::size_t(p + j)] / cSampleDivisor;
            double v = double(a);
            if (t != tj && j + 1 < L) {
                const std::int64_t b = held[std::size_t(p + j + 1)] / cSampleDivisor;
                // The denominator is 1/rate, so for i = 1 the value is a + (b - a)*0.488,
                // truncated toward zero.
                v = std::trunc(double(b - a) / (double(j + 1) / rate - tj) * (t - tj) + double(a));
            }
            out.push_back(static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)));
        }
    }
    return out;
}

std::vector<std::string> TTsrRecordFile::HeaderLines(const tessaryn::TsrDateTime& s, double unitsPerMv,
                                                     std::int64_t count, const TTsrLocale& locale)
{
    char scale[64];
    // The scale is 50/unitsPerMv; the default 204800 prints as 0.000244140625 before '.' is
    // replaced by the locale separator.
    std::snprintf(scale, sizeof scale, "%.12f", cSampleDivisor / unitsPerMv);
    std::string scaleText = scale;
    std::replace(scaleText.begin(), scaleText.end(), '.', locale.DecimalSeparator);
    const std::string& ts = locale.TimeSeparator;
    // The start line is day.month.year hour:minute:second, two digits each. Only the time
    // separator follows the locale.
    const std::string start = TwoDigits(s.day) + "." + TwoDigits(s.month) + "." + TwoDigits(s.year) + " "
                              + TwoDigits(s.hour) + ts + TwoDigits(s.minute) + ts + TwoDigits(s.second);
    // 0.001953125 equals 1/cOutputRate; the last line is the sample count.
    return {"Tessaryn File v1", "NULL", "", "", "", "NULL", "NULL", "NULL", "", "0", "3", "0", "",
            start, "0.001953125", "smallint", scaleText, "0.000000000", "-----", std::to_string(count)};
}

bool TTsrRecordFile::Save()
{
    const std::int64_t count = StoredCount(fHeld.size(), fRate);
    // Returns false before the file is opened, so a read-only instance or too short a lead creates
    // no file.
    if (!fWrite || count <= 0)
        return false;
    std::string bytes;
    for (const std::string& line : HeaderLines(fStart, fUnitsPerMv, count, fLocale))
        bytes += line + "\r\n";
    for (std::int16_t v : Resample(fHeld, fRate, count)) {
        const auto u = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    std::ofstream out(fFileName, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(bytes.data(), std::streamsize(bytes.size()));
    // A stream that fails to open or to write throws rather than returning false.
    if (!out)
        throw EBsecError(fFileName.string() + ": cannot write the .tsr file");
    return true;
}

}  // namespace kelvor
