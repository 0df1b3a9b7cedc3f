// Fuzz target: any bytes opened as a record file and read whole, window by window,
// the way dump and export read it. Errors are expected; crashes, hangs and huge
// allocations are not.
#include "recorder/files/BsecRecordFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kelvor;

namespace {

void ReadWhole(TBsecRecordFile& f)
{
    const std::int64_t start = f.EcgStartTime(), end = f.EcgLength();
    const std::int64_t window = std::max<std::int64_t>(1, std::int64_t(f.EcgMeasFreq()) * 10);
    for (std::int64_t from = start; from < end; from += window)
        for (int c = 0; c < f.EcgChannelCount(); ++c)
            f.GetEcgChannelBuf(c, from, std::min(window, end - from));
    // Reads that reach outside the signal.
    for (int c = 0; c < f.EcgChannelCount(); ++c) {
        f.GetEcgChannelBuf(c, start - 10, 20);
        f.GetEcgChannelBuf(c, end - 10, 20);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TBsecRecordFile f(std::make_unique<TMemoryByteStream>(std::vector<std::uint8_t>(data, data + size)), rfmRead,
                          [](const std::string&) {});
        ReadWhole(f);
        f.GetBeatChannelBuf(0, 1 << 30);
        f.GetRespChannelBuf(0, 100);
        f.GetBatteryChannelBuf(0, 100);
        f.GetButtonChannelBuf(0, 100);
        for (int c = 0; c < 9; ++c)
            f.GetElQualityChannelBuf(c, 0, 100);
        (void)f.PatientInfo();
        (void)f.Conclusion();
        (void)f.BlockCount();
        f.BuildCueingData();
        ReadWhole(f);
        f.StreamUpdated();
    } catch (const EBsecError&) {
    }
    return 0;
}
