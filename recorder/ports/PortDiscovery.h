#pragma once
// Discoveries find ports. A result list goes to OnComplete (the receiver owns it);
// without OnComplete, the port whose address is sought is handed to OnPortComplete
// and the search stops.
#include "recorder/ports/BasePort.h"

#include <QBluetoothDeviceInfo>

#include <memory>
#include <vector>

class QBluetoothDeviceDiscoveryAgent;

namespace kelvor {

using TPortList = std::vector<std::unique_ptr<TBasePort>>;

class TBasePortDicovery {
public:
    virtual ~TBasePortDicovery() = default;
    virtual void Discovery(bool aFast) {}
    virtual void CancelDiscovery() {}
    // Looks for one address (compared without regard to letter case).
    void Discovery(const QString& port, bool aFast);

    QString Port;
    std::function<void(TBasePortDicovery*, TPortList)> OnComplete;
    std::function<void(TBasePortDicovery*, std::unique_ptr<TBasePort>)> OnPortComplete;

protected:
    void ReportList(TPortList list);
};

// Merges the lists of its member discoveries: one entry per address, a named report
// replacing a nameless one, in order of first discovery.
class TMultiPortDiscovery : public TBasePortDicovery {
public:
    using TBasePortDicovery::Discovery;
    void IncludeDiscovery(std::unique_ptr<TBasePortDicovery> member);
    void Discovery(bool aFast) override;
    void CancelDiscovery() override;
    const TPortList& Known() const { return fKnown; }

private:
    void Merge(TPortList list);
    std::vector<std::unique_ptr<TBasePortDicovery>> fMembers;
    TPortList fKnown;
};

// A discovery that reports ports given to it (links that need no search: the
// emulator's TCP port or pseudo-terminal).
class TFixedPortDiscovery : public TBasePortDicovery {
public:
    using TBasePortDicovery::Discovery;
    void Add(std::unique_ptr<TBasePort> port) { fPorts.push_back(std::move(port)); }
    void Discovery(bool aFast) override;

private:
    TPortList fPorts;
};

// Paired classic devices. A computer without a radio finds nothing.
class TBtPortDiscovery : public TBasePortDicovery {
public:
    using TBasePortDicovery::Discovery;
    TBtPortDiscovery();
    ~TBtPortDiscovery() override;
    void Discovery(bool aFast) override;
    bool HasRadio() const { return fHasRadio; }

private:
    bool fHasRadio = false;
    QBluetoothDeviceDiscoveryAgent* fAgent = nullptr;
};

// LE devices seen in a 240 s scan; every new or newly named device reports the whole list.
class TBtLePortDiscovery : public TBasePortDicovery {
public:
    using TBasePortDicovery::Discovery;
    TBtLePortDiscovery();
    ~TBtLePortDiscovery() override;
    void Discovery(bool aFast) override;
    void CancelDiscovery() override;
    // Merge rule of the scan, by identifier; true when the list changed.
    static bool MergeDevice(std::vector<QBluetoothDeviceInfo>& devices, const QBluetoothDeviceInfo& d);

private:
    bool fHasRadio = false;
    bool fCancelled = false;
    QBluetoothDeviceDiscoveryAgent* fAgent = nullptr;
    std::vector<QBluetoothDeviceInfo> fDevices;
};

}  // namespace kelvor
