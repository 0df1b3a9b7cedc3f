// Records filled by the engine outlive the engine module: the application unloads its
// libraries at shutdown while its copies of the records may still be alive, and the
// last holder of a shared array must be able to drop it without the module's code.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SyntheticEcg.h"
#include "engine/exports/Strovel.h"
#include "platform/Module.h"

using namespace strovel;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void failWith(int code, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
    std::_Exit(code);
}

template <class F>
F bind(const platform::Module& m, const char* name) {
    auto f = m.resolve<F>(name);
    if (!f) failWith(2, name);
    return f;
}

// Runs in a child process: load, analyse, unload, then drop every record.
void analyseUnloadAndDropTheRecords(const std::string& modulePath) {
    const auto ini = fs::temp_directory_path() / ("strovel_unload_" + std::to_string(::getpid()) + ".ini");
    setenv(api::kSettingsPathVariable, ini.c_str(), 1);
    const double dt = 1.0 / 512;
    const auto ecg = testecg::makeEcg(512, 40, {0.8, 0.85, 0.78});

    TStreamData data;
    TRitmStruc ritm;
    TCycle averaged;
    TDynTST stList;
    std::int32_t stCount = 0;
    {
        std::string error;
        auto m = platform::Module::load(modulePath, &error);
        if (!m) failWith(2, error.c_str());
        auto reset = bind<api::AlgDoer_ResetData_t>(*m, "AlgDoer_ResetData");
        auto add = bind<api::AlgDoer_AddData_t>(*m, "AlgDoer_AddData");
        auto end = bind<api::AlgDoer_EndDataIntake_t>(*m, "AlgDoer_EndDataIntake");
        auto avCycle = bind<api::AlgDoer_AvCycle_t>(*m, "AlgDoer_AvCycle");
        auto stArr = bind<api::ParamsManager_STArr_t>(*m, "ParamsManager_STArr");
        reset(&data, 0.0, ecg.mv.size() * dt, dt, 1.0, TNotifyMethod{});
        for (std::size_t at = 0; at < ecg.mv.size(); at += 5)
            add(ecg.mv.data() + at, static_cast<int>(std::min<std::size_t>(5, ecg.mv.size() - at)), &data);
        end(&data, &ritm);
        avCycle(&averaged);
        stArr(&stCount, &stList);
    }
    fs::remove(ini);

    // Without this the test would prove nothing: the module must really be gone.
    if (void* still = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        failWith(3, "the module is still mapped after its last close");
    }
    // Every kind of shared array is filled, and the records now hold the last
    // reference to each, so dropping them frees the storage.
    if (data.RRCount < 30 || averaged.Samples.empty() || ritm.NN.empty() || ritm.Params.empty() ||
        ritm.Diagnoses.empty() || ritm.Diagnoses[0].Lines.empty() || stCount < 1 || stList[0].X.empty())
        failWith(4, "the analysis did not fill the records");
    if (data.Signal.useCount() != 1 || data.Cycles.useCount() != 1 || ritm.NN.useCount() != 1 ||
        averaged.Samples.useCount() != 1 || stList.useCount() != 1)
        failWith(5, "the unloaded module still holds references");

    data = TStreamData{};
    ritm = TRitmStruc{};
    averaged = TCycle{};
    stList = TDynTST{};
    std::_Exit(0);
}

}  // namespace

TEST(StrovelModuleUnload, RecordsAreDroppedSafelyAfterTheModuleIsUnloaded) {
    const std::string path = std::string(BIN_DIR) + "/MODULES/Strovel.so";
    ASSERT_TRUE(fs::exists(path)) << path;
    EXPECT_EXIT(analyseUnloadAndDropTheRecords(path), ::testing::ExitedWithCode(0), "");
}
