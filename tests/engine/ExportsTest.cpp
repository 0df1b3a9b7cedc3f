// The engine as the application sees it: MODULES/Strovel.so loaded at run time,
// functions bound by name, notifications to a registered window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "analysis/core/files/TsrFile.h"
#include "engine/exports/Strovel.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"

using namespace strovel;
namespace fs = std::filesystem;

namespace {

// Each call makes sure the directory exists; the process id in its name keeps runs of this test
// binary in separate places.
fs::path scratch(const std::string& name) {
    const auto dir = fs::temp_directory_path() / ("strovel_exports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir / name;
}

// The variable must be set before loading, because the module reads its settings file at load; the
// 1 overwrites any earlier value. A failed load records a test failure but still returns the null
// module, so callers check it with ASSERT_TRUE.
std::unique_ptr<platform::Module> loadEngine(const fs::path& ini) {
    setenv(api::kSettingsPathVariable, ini.c_str(), 1);
    std::string error;
    auto m = platform::Module::load(std::string(BIN_DIR) + "/MODULES/Strovel.so", &error);
    EXPECT_TRUE(m) << error;
    return m;
}

// Resolves an exported function by name as type F; a missing symbol is reported as a failure and
// comes back null.
template <class F>
F bind(const platform::Module& m, const char* name) {
    auto f = m.resolve<F>(name);
    EXPECT_NE(f, nullptr) << name;
    return f;
}

// Record what StartInit passes to the negative-T callback; the call count is zeroed before each
// use.
bool g_negT = false;
int g_negTCalls = 0;
void negTCallback(bool on) {
    g_negT = on;
    ++g_negTCalls;
}

}  // namespace

TEST(StrovelModule, SettingsFileIsReadAtLoadAndWrittenAtUnload) {
    const auto ini = scratch("missing.ini");
    // With no file, the engine starts from its defaults: threshold 0.70 and correction on. KorrThr
    // is then written back as the percentage 70.
    fs::remove(ini);
    {
        auto m = loadEngine(ini);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(static_cast<double>(bind<api::GetKorrelationThr_t>(*m, "GetKorrelationThr")()), 0.70);
        EXPECT_TRUE(bind<api::GetCorrection_t>(*m, "GetCorrection")());
        EXPECT_FALSE(fs::exists(ini)) << "nothing is written before unload";
    }
    platform::IniFile written(ini.string());
    EXPECT_EQ(written.readInteger("Settings", "KorrThr", -1), 70);
    EXPECT_EQ(written.readInteger("Settings", "ThrType", -1), 2);
    EXPECT_EQ(written.readInteger("Settings", "AbsThreshold", -1), 3000);

    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        // KorrThr=85 loads as 0.85. BalanseByTwoRanges is written here as 1 yet read back as 0
        // after unload, while the new threshold survives the rewrite.
        out << "[Settings]\r\nKorrThr=85\r\nBalanseByTwoRanges=1\r\nCorrection=0\r\n";
    }
    {
        auto m = loadEngine(ini);
        ASSERT_TRUE(m);
        EXPECT_DOUBLE_EQ(static_cast<double>(bind<api::GetKorrelationThr_t>(*m, "GetKorrelationThr")()), 0.85);
        EXPECT_FALSE(bind<api::GetCorrection_t>(*m, "GetCorrection")());
    }
    platform::IniFile again(ini.string());
    EXPECT_EQ(again.readInteger("Settings", "KorrThr", -1), 85);
    EXPECT_EQ(again.readInteger("Settings", "BalanseByTwoRanges", -1), 0);
}

TEST(StrovelModule, AnalysesTheShippedRecordingWithNotificationsAndSharedArrays) {
    const auto ini = scratch("analysis.ini");
    fs::remove(ini);
    auto m = loadEngine(ini);
    ASSERT_TRUE(m);
    auto startInit = bind<api::StartInit_t>(*m, "StartInit");
    auto reset = bind<api::AlgDoer_ResetData_t>(*m, "AlgDoer_ResetData");
    auto add = bind<api::AlgDoer_AddData_t>(*m, "AlgDoer_AddData");
    auto end = bind<api::AlgDoer_EndDataIntake_t>(*m, "AlgDoer_EndDataIntake");
    auto refFound = bind<api::AlgDoer_RefCycleIsFound_t>(*m, "AlgDoer_RefCycleIsFound");
    auto good = bind<api::AlgDoer_GetGoodCyclesNum_t>(*m, "AlgDoer_GetGoodCyclesNum");
    auto bad = bind<api::AlgDoer_GetDiscardedCyclesNum_t>(*m, "AlgDoer_GetDiscardedCyclesNum");
    auto avCycle = bind<api::AlgDoer_AvCycle_t>(*m, "AlgDoer_AvCycle");
    auto addParams = bind<api::GetAddParameters_t>(*m, "GetAddParameters");
    auto setCorrection = bind<api::SetCorrection_t>(*m, "SetCorrection");

    const auto file = tessaryn::readTsrFile(std::string(SOURCE_DIR) + "/data/mitdb100-3min.tsr");
    ASSERT_TRUE(file.ok()) << file.message;
    const std::vector<double>& mv = file.value->samplesMv;
    const double dt = file.value->header.samplePeriodSec;

    std::map<unsigned, int> notes;
    // Stays -1 if the reference notification never arrives; otherwise holds whether
    // RefCycleIsFound already said yes inside that notification.
    int refFoundDuringIntake = -1;
    TStreamData data;
    platform::CallbackWindow wnd([&](unsigned msg, platform::WParam w, platform::LParam l) {
        ++notes[msg];
        if (msg == kMsgProcessed) {
            EXPECT_EQ(w, 2u);
            EXPECT_GT(l, 0);
        }
        if (msg == kMsgReferenceFound) refFoundDuringIntake = refFound() ? 1 : 0;
        return platform::LResult{0};
    });
    g_negTCalls = 0;
    startInit(wnd.handle(), wnd.handle(), false, &negTCallback);
    EXPECT_EQ(g_negTCalls, 1);
    EXPECT_TRUE(g_negT) << "negative T analysis is on after every load";

    reset(&data, 0.0, mv.size() * dt, dt, 1.0, TNotifyMethod{});
    // Copied right after reset and before any data, so that reading sample 1000 later shows that
    // the copy shares the arrays the engine fills.
    const TStreamData early = data;
    TAddParameters p;
    // The first value is preset so that the all-empty check proves GetAddParameters clears values
    // when nothing has been analysed.
    p.Values[0] = 1.0;
    addParams(&p, 800.0);
    for (const auto& v : p.Values) EXPECT_FALSE(v.has_value());

    int left = -1;
    for (std::size_t at = 0; at < mv.size(); at += 5)
        left = add(mv.data() + at, static_cast<int>(std::min<std::size_t>(5, mv.size() - at)), &data);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(data.SamplesCount, static_cast<int>(mv.size()));
    EXPECT_EQ(add(mv.data(), 5, &data), 0) << "a full record takes nothing more";
    EXPECT_EQ(early.Signal[1000], mv[1000]) << "a copy made at reset shares the engine's arrays";

    TRitmStruc ritm;
    end(&data, &ritm);
    EXPECT_EQ(notes[kMsgReferenceFound], 1);
    EXPECT_EQ(refFoundDuringIntake, 1);
    EXPECT_GT(notes[kMsgProcessed], 50);
    EXPECT_TRUE(refFound());
    EXPECT_GT(data.RRCount, 200);
    EXPECT_EQ(data.CyclesCount, data.RRCount - 1);
    // Every cycle but the newest is classified, since the newest has no next R to close it.
    EXPECT_EQ(good() + bad(), data.CyclesCount - 1);
    EXPECT_LE(bad(), 2) << "record 100 is a clean sinus rhythm";
    TCycle av;
    avCycle(&av);
    EXPECT_GT(av.Samples.size(), 300u);  // about 0.8 s at 512 Hz
    EXPECT_LT(av.Samples.size(), 500u);

    // Turning correction off posts exactly one settings notification. Correction is then turned
    // back on before StartInit is called again, with no windows and no callback.
    setCorrection(false);
    EXPECT_EQ(notes[kMsgSettingsChanged], 1);
    setCorrection(true);
    startInit(0, 0, false, nullptr);
}
