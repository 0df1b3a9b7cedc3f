// libFuzzer target: any bytes opened as a record file and read the way the viewer
// and the exports read it. Errors are expected; crashes, hangs and huge
// allocations are not.
#include "recorder/files/BsecRecordFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace kelvor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TBsecRecordFile f(std::make_unique<TMemoryByteStream>(std::vector<std::uint8_t>(data, data + size)), rfmRead,
                          [](const std::string&) {});
        const std::int64_t start = f.EcgStartTime(), end = f.EcgLength();
        // Windows at both ends and in the middle, never longer than a viewer asks for.
        for (std::int64_t from : {start - 10, start + (end - start) / 2, end - 100}) {
            const std::int64_t n = std::clamp<std::int64_t>(end - from, 0, 2000);
            for (int c = 0; c < f.EcgChannelCount(); ++c)
                f.GetEcgChannelBuf(c, from, n);
        }
        f.GetBeatChannelBuf(0, 1 << 30);
        f.GetRespChannelBuf(0, 100);
        f.GetBatteryChannelBuf(0, 100);
        f.GetButtonChannelBuf(0, 100);
        for (int c = 0; c < 9; ++c)
            f.GetElQualityChannelBuf(c, 0, 100);
        (void)f.PatientInfo();
        (void)f.Conclusion();
        f.BuildCueingData();
        f.GetEcgChannelBuf(0, start, std::clamp<std::int64_t>(end - start, 0, 2000));
        f.StreamUpdated();
    } catch (const EBsecError&) {
    }
    return 0;
}
