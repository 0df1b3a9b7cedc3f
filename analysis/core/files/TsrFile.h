#pragma once
// The .tsr signal file: a 20-line CR LF text header (Windows-1251) followed by the
// raw samples. Inside the program all text is UTF-8 and all samples are mV.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessaryn {

enum class TsrSampleType { Byte, SmallInt, Double };

struct TsrDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const TsrDateTime&) const = default;
};

struct TsrHeader {
    std::optional<int> personalNumber;
    std::string lastName;
    std::string firstName;
    std::string secondName;
    std::optional<int> patientGroup;
    std::optional<int> sex;  // 1 male, 0 female
    std::optional<std::string> birthDate;  // kept as written
    std::string patientComment;
    int stressIndex = 0;
    std::optional<int> stateOfHealth;
    std::optional<int> dayAttribute;
    std::string measurementComment;
    TsrDateTime start;
    double samplePeriodSec = 0.001;
    TsrSampleType sampleType = TsrSampleType::Double;
    double scaleMvPerUnit = 1.0;  // not applied to double samples
    double offsetMv = 0.0;        // not applied to double samples
    bool operator==(const TsrHeader&) const = default;
};

struct TsrSignal {
    TsrHeader header;
    std::vector<double> samplesMv;
};

enum class TsrError {
    None,
    CannotOpen,
    CannotWrite,
    BadMagic,
    TruncatedHeader,
    BadStartTime,
    BadSamplePeriod,
    UnknownSampleType,
    BadScale,
    BadOffset,
    BadSampleCount,
    TruncatedData,
};

template <class T>
struct TsrResult {
    std::optional<T> value;
    TsrError error = TsrError::None;
    std::string message;  // English, names the problem; empty on success
    bool ok() const { return value.has_value(); }
};

// Rates a signal file may state (1 / sample period). Outside them the header is
// damaged: an ECG is not sampled below 50 Hz nor above 20 kHz, and a wild rate
// would make the resampler and the engine ask for absurd buffers.
inline constexpr double kTsrMinRateHz = 50.0;
inline constexpr double kTsrMaxRateHz = 20000.0;

TsrResult<TsrSignal> readTsr(std::span<const std::uint8_t> bytes);
TsrResult<TsrSignal> readTsrFile(const std::filesystem::path& path);

// Byte and smallint samples are stored as round-half-even((mV - offset) / scale),
// clamped to the type's range. Fails on a period that is not positive and finite,
// or a zero / non-finite scale for an integer sample type.
TsrResult<std::vector<std::uint8_t>> writeTsr(const TsrHeader& header,
                                              std::span<const double> samplesMv);
TsrResult<bool> writeTsrFile(const std::filesystem::path& path, const TsrHeader& header,
                             std::span<const double> samplesMv);

// Recordings made at 1 kHz are analysed at 500 Hz: keeps every second sample.
// Does nothing unless the period is 1 ms (to the microsecond).
void halveOneMsRate(TsrSignal& signal);

}  // namespace tessaryn
