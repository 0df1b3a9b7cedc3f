/*
 * Parses a 10-bit recorder file into millivolt samples at twice the stored rate. readMarvolen
 * checks the 32-byte header field by field, each failure with its own error code, and decodes the
 * BCD start time. It then unpacks groups of five bytes into four samples and puts the mean of each
 * neighbouring pair between them. readMarvolenFile loads a regular file whole and hands the bytes
 * over, and marvolenFailureText turns an error code into a Russian message naming the file.
 */
#include "analysis/core/files/MarvolenFile.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace tessaryn {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kGroupBytes = 5;
constexpr std::size_t kGroupSamples = 4;

MarvolenResult failure(MarvolenError error, std::string message)
{
    return {std::nullopt, error, std::move(message)};
}

std::optional<int> bcd(std::uint8_t b)
{
    const int tens = b >> 4;
    const int units = b & 0x0F;
    // Each nibble must be a decimal digit: 0x23 gives 23, and 0x2A is refused.
    if (tens > 9 || units > 9)
        return std::nullopt;
    return tens * 10 + units;
}

std::optional<TsrDateTime> startTime(std::span<const std::uint8_t> header)
{
    const auto hour = bcd(header[4]);
    const auto minute = bcd(header[5]);
    const auto day = bcd(header[6]);
    const auto month = bcd(header[7]);
    const auto year = bcd(header[8]);
    if (!hour || !minute || !day || !month || !year)
        return std::nullopt;
    // Seconds are not stored, and the two-digit year byte counts from 2000.
    TsrDateTime t{2000 + *year, *month, *day, *hour, *minute, 0};
    const std::chrono::year_month_day ymd{std::chrono::year(t.year),
                                          std::chrono::month(static_cast<unsigned>(t.month)),
                                          std::chrono::day(static_cast<unsigned>(t.day))};
    // year_month_day::ok also refuses days a month lacks, such as 31 in April, or 29 February
    // outside a leap year.
    if (!ymd.ok() || t.hour > 23 || t.minute > 59)
        return std::nullopt;
    return t;
}

std::string hex(std::uint8_t b)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 0x0F];
}

}  // namespace

MarvolenResult readMarvolen(std::span<const std::uint8_t> bytes)
{
    const std::size_t size = bytes.size();
    if (size < kHeaderSize)
        return failure(MarvolenError::TooShort,
                       "file of " + std::to_string(size) + " bytes is shorter than the 32-byte header");
    if (bytes[0] != 'M' || bytes[1] != 'V')
        return failure(MarvolenError::BadMagic, "not a partner recorder file (bad magic)");
    if (bytes[20] != 1)
        return failure(MarvolenError::BadVersion, "unknown version " + std::to_string(bytes[20]));
    // Read as a signed 16-bit value, so bytes FF FF give -1, which passes this check.
    const auto headerLength = static_cast<std::int16_t>(bytes[13] | (bytes[14] << 8));
    if (headerLength >= static_cast<std::int64_t>(size))
        return failure(MarvolenError::BadHeaderLength,
                       "header length " + std::to_string(headerLength) + " is not less than the file size "
                           + std::to_string(size));
    if ((bytes[15] & 0x0F) != 2)
        return failure(MarvolenError::BadFormat, "unknown format " + std::to_string(bytes[15] & 0x0F));
    if (bytes[19] != 10)
        return failure(MarvolenError::BadBitsPerSample,
                       std::to_string(bytes[19]) + " bits per sample instead of 10");

    MarvolenRecording rec;
    const auto start = startTime(bytes);
    if (!start)
        return failure(MarvolenError::BadStartTime,
                       "bad start time (BCD bytes " + hex(bytes[4]) + " " + hex(bytes[5]) + " " + hex(bytes[6])
                           + " " + hex(bytes[7]) + " " + hex(bytes[8]) + ")");
    rec.start = *start;
    // Only a high nibble of 1 doubles the gain; the low nibble is the format checked above.
    rec.gain = (bytes[15] >> 4) == 1 ? 2 : 1;
    rec.patientNumber = static_cast<std::uint16_t>(bytes[16] | (bytes[17] << 8));

    // The data are counted from the header length but read from byte 32: a header
    // length below 32 (or negative) would claim more bytes than follow the header.
    const auto claimed = static_cast<std::uint64_t>(static_cast<std::int64_t>(size) - headerLength);
    const std::size_t dataBytes = static_cast<std::size_t>(std::min<std::uint64_t>(claimed, size - kHeaderSize));
    const std::size_t groups = dataBytes / kGroupBytes;
    if (groups == 0)
        return failure(MarvolenError::NoSamples, "no whole group of samples after the header ("
                                                     + std::to_string(dataBytes) + " data bytes)");

    const double mvPerUnit = kMarvolenMvPerUnit * rec.gain;
    rec.fileSamples = groups * kGroupSamples;
    // Interpolation adds one value between each pair: N samples become 2N - 1 values, so the 4
    // samples of one group become 7.
    rec.samplesMv.reserve(2 * rec.fileSamples - 1);
    const std::uint8_t* group = bytes.data() + kHeaderSize;
    for (std::size_t g = 0; g < groups; ++g, group += kGroupBytes) {
        for (std::size_t k = 0; k < kGroupSamples; ++k) {
            // The fifth byte holds the top two bits of each sample, the first sample in its
            // highest pair: k = 0 shifts by 6, k = 3 by 0.
            const int high = (group[4] >> (6 - 2 * k)) & 3;
            // Ten bits centred on 512: high 2 with low byte 0 is 0 units, high 0 and low 0 is
            // -512, high 3 and low 255 is 511.
            const double mV = (high * 256 + group[k] - 512) * mvPerUnit;
            // 256 Hz to 512 Hz: the mean of each pair goes between them.
            if (!rec.samplesMv.empty())
                rec.samplesMv.push_back((rec.samplesMv.back() + mV) / 2.0);
            rec.samplesMv.push_back(mV);
        }
    }
    return {std::move(rec), MarvolenError::None, {}};
}

MarvolenResult readMarvolenFile(const std::filesystem::path& path)
{
    // A device or pipe might never end.
    std::error_code ec;
    // The error code is ignored: a path that cannot be checked is treated as not a regular file.
    if (!std::filesystem::is_regular_file(path, ec))
        return failure(MarvolenError::CannotOpen, "cannot open '" + path.string() + "' (not a regular file)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return failure(MarvolenError::CannotOpen, "cannot open '" + path.string() + "'");
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only a read error fails here; a short or empty file reaches readMarvolen, which reports it.
    if (in.bad())
        return failure(MarvolenError::CannotOpen, "cannot read '" + path.string() + "'");
    return readMarvolen(bytes);
}

std::string marvolenFailureText(const std::filesystem::path& path, MarvolenError error)
{
    if (error == MarvolenError::CannotOpen)
        return "Не удаётся открыть файл " + path.string();
    // Every code other than CannotOpen gets the unknown-format text, with the numeric error code
    // in brackets.
    return "Неизвестный формат данных." + path.string() + " [" + std::to_string(static_cast<int>(error)) + "]";
}

}  // namespace tessaryn
