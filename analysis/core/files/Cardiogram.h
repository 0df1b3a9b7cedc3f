#pragma once
// The stored cardiogram blob of the measurement database (field CARDIOGRAM): three
// doubles (type code, scale, offset) and the samples, optionally zlib-compressed
// behind the text "compressed by Zlib v1.1.4". The sample period is not in the blob.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn {

inline constexpr std::string_view kCardiogramZlibMarker = "compressed by Zlib v1.1.4";
inline constexpr std::size_t kCardiogramMaxSamples = 10'000'000;

enum class CardiogramType : int { Double = 0, Byte = 1, SmallInt = 2 };

struct Cardiogram {
    CardiogramType type = CardiogramType::Double;
    double scaleMvPerUnit = 1.0;  // not applied to double samples
    double offsetMv = 0.0;        // not applied to double samples
    std::vector<double> samplesMv;
};

enum class CardiogramError {
    None,
    InflateFailed,    // damaged or truncated zlib stream
    TooShort,         // fewer than the 24 bytes of type, scale and offset
    BadTypeCode,      // not 0, 1 or 2
    TooManySamples,   // more than kCardiogramMaxSamples
    CannotEncode,     // writer: nothing it could store faithfully
};

template <class T>
struct CardiogramResult {
    std::optional<T> value;
    CardiogramError error = CardiogramError::None;
    std::string message;  // English, names the problem; empty on success
    bool ok() const { return value.has_value(); }
};

// Callers take any failure as an absent signal.
CardiogramResult<Cardiogram> unpackCardiogram(std::span<const std::uint8_t> blob);

// For the database module. SmallInt stores round-half-even(mV / scale) with offset 0;
// when a sample is not finite or does not fit 16 bits the blob is stored as doubles
// instead, so nothing saved comes back different from what 16 bits can hold.
// Byte is not offered: nothing writes it. level is zlib's 0-9 or -1 for its default.
struct CardiogramPacking {
    CardiogramType type = CardiogramType::Double;
    double scaleMvPerUnit = 1.0;  // SmallInt only
    bool compress = true;
    int level = -1;
};
CardiogramResult<std::vector<std::uint8_t>> packCardiogram(std::span<const double> samplesMv,
                                                           const CardiogramPacking& packing);

}  // namespace tessaryn
