#pragma once
// The partner recorder's ".ecg" file ("Марволен"), read only: a 32-byte header and
// 10-bit samples packed four to five bytes, at 256 Hz. The program analyses them at
// 512 Hz, so the reader doubles the rate.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/core/files/TsrFile.h"

namespace tessaryn {

// Codes 1-6 are the partner file checks in the order they are made; the number is
// shown to the user in brackets. 7 and 8 are damage the header checks do not see.
enum class MarvolenError : int {
    None = 0,
    TooShort = 1,          // fewer than 32 bytes
    BadMagic = 2,          // not "MV"
    BadVersion = 3,        // version byte not 1
    BadHeaderLength = 4,   // header length not less than the file size
    BadFormat = 5,         // format nibble not 2
    BadBitsPerSample = 6,  // not 10 bits per sample
    BadStartTime = 7,      // BCD digit above 9 or a date or time that does not exist
    NoSamples = 8,         // not one whole group of four samples
    CannotOpen = 9,        // the file could not be opened or read
};

struct MarvolenRecording {
    TsrDateTime start;             // seconds always 0
    std::uint16_t patientNumber = 0;
    int gain = 1;                  // 1 or 2
    std::size_t fileSamples = 0;   // M, at 256 Hz
    double samplePeriodSec = 1.0 / 512.0;
    std::vector<double> samplesMv; // 2M - 1 samples at 512 Hz
};

struct MarvolenResult {
    std::optional<MarvolenRecording> value;
    MarvolenError error = MarvolenError::None;
    std::string message;  // English, names the problem; empty on success
    bool ok() const { return value.has_value(); }
};

inline constexpr double kMarvolenMvPerUnit = 0.0048828125;  // 5 / 1024

MarvolenResult readMarvolen(std::span<const std::uint8_t> bytes);
MarvolenResult readMarvolenFile(const std::filesystem::path& path);

// The text the program shows for a failed load: "Неизвестный формат данных." with the
// path and the code in brackets; an unreadable file gets the open failure text.
std::string marvolenFailureText(const std::filesystem::path& path, MarvolenError error);

}  // namespace tessaryn
