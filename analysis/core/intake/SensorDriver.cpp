/*
 * Loads dir/name.so and binds by name the four functions every driver uses, plus
 * GetVoltageThresholds and Block when usb is set. When the load fails, the driver comes back with
 * no module and every pointer null.
 */
#include "analysis/core/intake/SensorDriver.h"

namespace tessaryn {

TSensorDriver TSensorDriver::load(const std::string& dir, const std::string& name, bool usb, std::string* error) {
    TSensorDriver d;
    d.module = platform::Module::load(dir + "/" + name + ".so", error);
    if (!d.module) return d;
    const platform::Module& m = *d.module;
    d.OpenPort = m.resolve<probix::api::OpenPort_t>("OpenPort");
    d.ClosePort = m.resolve<probix::api::ClosePort_t>("ClosePort");
    d.ReadBuf = m.resolve<probix::api::ReadBuf_t>("ReadBuf");
    d.InstallNotifyWndHandle = m.resolve<probix::api::InstallNotifyWndHandle_t>("InstallNotifyWndHandle");
    if (usb) {
        d.GetVoltageThresholds = m.resolve<probix::api::GetVoltageThresholds_t>("GetVoltageThresholds");
        d.Block = m.resolve<probix::api::Block_t>("Block");
    }
    return d;
}

}  // namespace tessaryn
