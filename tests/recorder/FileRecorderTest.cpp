// The file recorder against a scripted live source: the record file it writes reads
// back with the same samples and beats, and a .tsr recording drops its first seconds.
#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/FileRecorder.h"
#include "recorder/files/TsrRecordFile.h"
#include "recorder/data/BufferedEcgSignal.h"
#include "analysis/core/files/TsrFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace kelvor;
namespace fs = std::filesystem;

namespace {

// A live source whose replies the test hands out: samples go to the rings and the
// OnEcgData event exactly as the processor raises them.
class TScriptedSource : public TDataProcessor {
public:
    explicit TScriptedSource(int leads, TEcgLeadSystem system = esMonopolar) : fSystem(system)
    {
        fSignal.SetChannelCount(leads);
    }
    void Deliver(std::int64_t position, std::int64_t count)
    {
        TLeadArrays leads(std::size_t(EcgChannelCount()), std::vector<std::int32_t>(static_cast<std::size_t>(count)));
        for (int L = 0; L < EcgChannelCount(); ++L)
            for (std::int64_t i = 0; i < count; ++i)
                leads[std::size_t(L)][std::size_t(i)] = Value(L, position + i);
        for (int L = 0; L < EcgChannelCount(); ++L)
            fSignal.WriteEcg(L, position, leads[std::size_t(L)]);
        if (OnEcgData) OnEcgData(this, leads, position, count);
    }
    // I and II carry the signal; III, aVR, aVL and aVF follow from them as on the recorder.
    static std::int32_t Value(int lead, std::int64_t n)
    {
        const std::int32_t i = std::int32_t((n * 37) % 2000 - 1000) * 50, ii = std::int32_t((n * 11) % 900) * 50;
        switch (lead) {
        case 0: return i;
        case 1: return ii;
        case 2: return ii - i;
        case 3: return -(i + ii) / 2;
        case 4: return (2 * i - ii) / 2;
        case 5: return (2 * ii - i) / 2;
        default: return std::int32_t(lead * 1000 + n % 50) * 50;
        }
    }
    void AddBeat(TBeat b) { fSignal.AddBeat(b); }

    int EcgChannelCount() const override { return fSignal.ChannelCount(); }
    std::int64_t EcgLength() const override { return fSignal.EcgLength(); }
    double OneMillivoltValue() const override { return 204800.0; }
    double EcgMeasFreq() const override { return 250; }
    TEcgLeadSystem EcgLeadSystem() const override { return fSystem; }
    std::vector<std::int32_t> GetEcgChannelBuf(int c, std::int64_t s, std::int64_t n) override
    {
        return fSignal.ReadEcg(c, s, n);
    }
    std::vector<TBeat> GetBeatChannelBuf(std::int64_t s, std::int64_t n) override { return fSignal.Beats(s, n); }
    QString RecorderModel() const override { return QStringLiteral("KELVOR-12"); }
    QString RecorderSerialNo() const override { return QStringLiteral("1200345"); }
    std::int64_t RecorderFwVersionCode() const override { return 0x0003000100000000LL; }

private:
    TEcgLeadSystem fSystem;
    TBufferedEcgSignal fSignal;
};

struct TTempDir {
    TTempDir() : path(fs::temp_directory_path() / ("kelvor-rec-" + std::to_string(::getpid()) + "-" + std::to_string(n++)))
    {
        fs::remove_all(path);
    }
    ~TTempDir() { fs::remove_all(path); }
    fs::path path;
    static inline int n = 0;
};

}  // namespace

TEST(FileRecorder, RecordFileReadsBackSamplesAndBeats) {
    TTempDir dir;
    TScriptedSource src(12);
    TFileRecorder rec(false);
    rec.SetEcgProcessor(&src);
    rec.SetRecPath((dir.path / "records").string());  // created with its parents
    const std::int64_t startMs = 0x18F2A3B4C5DLL;
    rec.LocalMsSinceEpoch = [=] { return startMs; };
    std::uint32_t tick = 1000;
    rec.TickCount = [&] { return tick; };
    // The stream already runs: the recording starts at position 500.
    src.AddBeat({1000, 69});
    src.Deliver(0, 500);
    rec.StartRecording();
    ASSERT_TRUE(rec.Recording());
    EXPECT_EQ(fs::path(rec.RecFileName()).filename(), "18F2A3B4C5D.bse");

    const std::int64_t first = 500, total = 3000;
    src.AddBeat({2000, 70});  // 500 * 4 ms: the first beat of the recording
    for (std::int64_t p = first; p < first + total; p += 250) {
        if (p == first + 1000) src.AddBeat({(std::int32_t(p) + 10) * 4, 71});
        src.Deliver(p, 250);
    }
    rec.StopRecording();
    EXPECT_FALSE(rec.Recording());
    EXPECT_EQ(rec.RecordFile(), nullptr);

    TBsecRecordFile f(rec.RecFileName(), rfmRead);
    ASSERT_EQ(f.EcgChannelCount(), 12);
    EXPECT_EQ(f.ReconstructionMethod(), rmIiiAvDrop);
    EXPECT_EQ(f.RecordId(), std::uint64_t(startMs) & 0xFFFFFFFFu);
    EXPECT_EQ(f.RecorderModel(), "KELVOR-12");
    EXPECT_EQ(f.RecorderSerialNo(), "1200345");
    EXPECT_EQ(f.RecorderFwVersionCode(), 0x0003000100000000LL);
    EXPECT_EQ(f.EcgStartTime(), first);
    EXPECT_EQ(f.EcgLength(), first + total);
    for (int L : {0, 1, 2, 5, 6, 11}) {
        const auto v = f.GetEcgChannelBuf(L, first, total);
        ASSERT_EQ(v.size(), std::size_t(total));
        for (std::int64_t i = 0; i < total; ++i) {
            const std::int32_t want = TScriptedSource::Value(L, first + i) / 50;
            // Leads rebuilt from I and II may differ by one unit of rounding.
            ASSERT_LE(std::abs(v[std::size_t(i)] - want), L >= 2 && L <= 5 ? 1 : 0) << L << " " << i;
        }
    }
    // Beat times count from the first data of the recording; the earlier beat is not in it.
    EXPECT_EQ(f.GetBeatChannelBuf(0, 100000), (std::vector<TBeat>{{0, 70}, {(1500 + 10) * 4 - 2000, 71}}));
}

TEST(FileRecorder, TsrRecordingDropsItsFirstSixSeconds) {
    TTempDir dir;
    TScriptedSource src(6);
    TFileRecorder rec(true);
    rec.SetEcgProcessor(&src);
    rec.SetRecPath(dir.path.string());
    std::uint32_t tick = 0xFFFFF000u;  // the tick count wraps during the recording
    rec.TickCount = [&] { return tick; };
    rec.StartRecording();
    EXPECT_TRUE(rec.RecFileName().empty());
    for (int s = 0; s < 6; ++s, tick += 1000) src.Deliver(s * 250, 250);
    EXPECT_FALSE(rec.HasTsrFile());
    for (int s = 6; s < 16; ++s, tick += 1000) src.Deliver(s * 250, 250);
    ASSERT_TRUE(rec.HasTsrFile());
    ASSERT_TRUE(rec.SaveTsr());
    EXPECT_FALSE(rec.HasTsrFile());
    EXPECT_EQ(fs::path(rec.TsrFileName()), dir.path / "F_1.tsr");

    const auto tsr = tessaryn::readTsrFile(rec.TsrFileName());
    ASSERT_TRUE(tsr.ok()) << tsr.message;
    // 10 s at 250 Hz: 2500 * 512 div 250 - 10 samples; the first is lead I at second 6.
    ASSERT_EQ(tsr.value->samplesMv.size(), 5110u);
    EXPECT_NEAR(tsr.value->samplesMv[0], (TScriptedSource::Value(0, 1500) / 50) / 4096.0, 1e-9);
}

TEST(FileRecorder, ShortTsrRecordingAndFailuresLeaveNoFile) {
    TTempDir dir;
    TScriptedSource src(6);
    TFileRecorder rec(true);
    rec.SetEcgProcessor(&src);
    rec.SetRecPath(dir.path.string());
    std::uint32_t tick = 0;
    rec.TickCount = [&] { return tick; };
    rec.StartRecording();
    for (int s = 0; s < 5; ++s, tick += 1000) src.Deliver(s * 250, 250);
    EXPECT_FALSE(rec.HasTsrFile());
    EXPECT_FALSE(rec.SaveTsr());
    EXPECT_FALSE(fs::exists(dir.path / "F_1.tsr"));

    TFileRecorder none(false);
    none.StartRecording();  // no data processor: nothing happens
    EXPECT_FALSE(none.Recording());

    // A records folder that cannot be made: the error reaches the caller, the recorder is idle.
    std::ofstream(dir.path / "plain-file") << "x";
    TFileRecorder bse(false);
    bse.SetEcgProcessor(&src);
    bse.SetRecPath((dir.path / "plain-file" / "records").string());
    EXPECT_ANY_THROW(bse.StartRecording());
    EXPECT_FALSE(bse.Recording());
}
