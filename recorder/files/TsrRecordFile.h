#pragma once
// One lead recorded for the analysis application: held at the live rate and
// resampled to 512 Hz into a .tsr signal file when saved.
#include "analysis/core/files/TsrFile.h"
#include "recorder/data/EcgSignal.h"

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvor {

// Separators of the user's locale that the header lines follow.
struct TTsrLocale {
    char DecimalSeparator = '.';
    std::string TimeSeparator = ":";
    static TTsrLocale System();
};

class TTsrRecordFile : public TEcgSignal {
public:
    static constexpr int cOutputRate = 512;  // Hz
    static constexpr int cSampleDivisor = 50;

    explicit TTsrRecordFile(std::filesystem::path fileName, bool write = true);

    const std::filesystem::path& FileName() const { return fFileName; }
    void SetEcgMeasFreq(int hz) { fRate = hz; }
    void SetOneMillivoltValue(double unitsPerMv) { fUnitsPerMv = unitsPerMv; }
    void SetStartRecordTime(const tessaryn::TsrDateTime& t) { fStart = t; }
    void SetLocale(const TTsrLocale& l) { fLocale = l; }
    // Appends the whole first array of the list.
    void AddEcgChannelData(const std::vector<std::vector<std::int32_t>>& leads, std::int64_t time, std::int64_t length);
    std::size_t HeldCount() const { return fHeld.size(); }

    // Writes the file; false (and no file) when fewer than ten 512 Hz samples would result.
    bool Save();

    // TEcgSignal: the held lead as it will be saved; no channel data are served.
    int EcgChannelCount() const override { return 1; }
    std::int64_t EcgLength() const override;
    double OneMillivoltValue() const override { return fUnitsPerMv; }
    double EcgMeasFreq() const override { return cOutputRate; }
    TEcgLeadSystem EcgLeadSystem() const override { return esMonopolar; }
    bool Flip() const override { return false; }
    std::vector<std::int32_t> GetEcgChannelBuf(int, std::int64_t, std::int64_t) override { return {}; }

    // Samples stored for `held` at `rate` Hz, at most maxCount of them.
    static std::vector<std::int16_t> Resample(std::span<const std::int32_t> held, int rate, std::int64_t maxCount);
    static std::int64_t StoredCount(std::size_t held, int rate);  // N
    static std::vector<std::string> HeaderLines(const tessaryn::TsrDateTime& start, double unitsPerMv,
                                                std::int64_t count, const TTsrLocale& locale);

private:
    std::filesystem::path fFileName;
    bool fWrite;
    int fRate = 250;
    double fUnitsPerMv = 204800.0;
    tessaryn::TsrDateTime fStart;
    TTsrLocale fLocale = TTsrLocale::System();
    std::vector<std::int32_t> fHeld;
};

}  // namespace kelvor
