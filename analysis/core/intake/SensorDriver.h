#pragma once
// A sensor driver module (MODULES/probix_S.so, MODULES/probix_RF.so) loaded by name
// with its functions bound by name. A module that is missing, or a function it does
// not export, leaves the pointer null: every caller checks before calling.
#include <memory>
#include <string>

#include "platform/Module.h"
#include "sensor/ProbixApi.h"

namespace tessaryn {

struct TSensorDriver {
    std::unique_ptr<platform::Module> module;
    probix::api::OpenPort_t OpenPort = nullptr;
    probix::api::ClosePort_t ClosePort = nullptr;
    probix::api::ReadBuf_t ReadBuf = nullptr;
    probix::api::InstallNotifyWndHandle_t InstallNotifyWndHandle = nullptr;
    probix::api::GetVoltageThresholds_t GetVoltageThresholds = nullptr;  // probix_S only
    probix::api::Block_t Block = nullptr;                                // probix_S only

    bool loaded() const { return module != nullptr; }
    // Reading needs all three; a half-bound driver is treated as absent.
    bool canRecord() const { return OpenPort && ClosePort && ReadBuf; }

    // `dir` + "/" + `name` + ".so"; the USB driver's extra functions only when `usb`.
    static TSensorDriver load(const std::string& dir, const std::string& name, bool usb, std::string* error = nullptr);
};

}  // namespace tessaryn
