#pragma once
// The file images the save command writes from a measurement: the .tsr signal file
// with raw samples, the .fpp variants (the same header with filtered or processed
// samples) and the headerless .dtd file of R-R intervals.
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/core/files/TsrFile.h"

namespace tessaryn {

// The save dialog's filter index.
enum class TSaveFilter : int {
    sfTsr = 1,          // "Файлы Тессарина (*.tsr)": raw samples
    sfFiltered = 2,     // "Фильтрованные сигналы (*.fpp)"
    sfSmoothed = 3,     // "Сглаженные сигналы (*.fpp)": processed samples
    sfRrIntervals = 4,  // "R-R intervals (*.dtd)"
};

struct TSignalImageSource {
    // Identity, start time and sample period; the sample type, scale and offset of
    // the written header are always "double", 1 and 0.
    TsrHeader header;
    double scaleMvPerUnit = 1.0;  // of the raw and filtered samples (sensor counts -> mV)
    double transientSec = 0.0;    // leading seconds that are not saved
    std::span<const double> raw;        // the received samples, raw units
    std::span<const double> filtered;   // as many as were filtered, raw units
    std::span<const double> processed;  // the processed samples, mV
    std::span<const std::int32_t> rPositions;  // R peak sample positions of the R-R records
};

// Empty when there is nothing to write: no sample after the transient (filters 1-3),
// fewer than two R-R records (filter 4), an unknown filter or a period that is not
// positive and finite.
std::vector<std::uint8_t> buildFileImage(TSaveFilter filter, const TSignalImageSource& source);

// R - 1 doubles for R positions: (position i - position i-1) x period, in seconds.
std::vector<std::uint8_t> writeRrIntervals(std::span<const std::int32_t> rPositions, double samplePeriodSec);

}  // namespace tessaryn
