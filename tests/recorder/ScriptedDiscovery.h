#pragma once
// Fakes for the port dialog and discovery tests: a port that is only an address and
// a name, and a discovery that reports what the test hands it.
#include "recorder/ports/PortDiscovery.h"

#include <memory>
#include <utility>
#include <vector>

namespace kelvor::fakes {

class TNamedPort : public TBasePort {
public:
    int Read(std::uint8_t*, int, bool) override { return 0; }
    int Write(const std::uint8_t*, int) override { return 0; }
    std::unique_ptr<TBasePort> Clone() const override {
        auto p = std::make_unique<TNamedPort>();
        p->SetAddress(GetAddress());
        p->SetName(GetName());
        return p;
    }
};

class TScriptedDiscovery : public TBasePortDicovery {
public:
    using TBasePortDicovery::Discovery;
    int started = 0;
    int cancels = 0;
    void Discovery(bool) override { ++started; }
    void CancelDiscovery() override { ++cancels; }
    void Report(std::vector<std::pair<QString, QString>> ports) {
        TPortList l;
        for (auto& [addr, name] : ports) {
            auto p = std::make_unique<TNamedPort>();
            p->SetAddress(addr);
            p->SetName(name);
            l.push_back(std::move(p));
        }
        ReportList(std::move(l));
    }
};

}  // namespace kelvor::fakes
