/*
 * Every search ends in ReportList, which either passes the whole list to OnComplete or, without
 * one, looks for the sought address and hands that one port to OnPortComplete. A multi-discovery
 * points each member's OnComplete at its own Merge, keeps the union of what its members found, and
 * reports clones of that union after each member report. The fixed discovery reports clones of the
 * ports it was given. The classic scan reports paired classic devices when its agent finishes. The
 * LE scan reports its whole list each time a new or newly named device appears.
 */
#include "recorder/ports/PortDiscovery.h"

#include "recorder/ports/BtLePort.h"
#include "recorder/ports/BtPort.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QTimer>

namespace kelvor {

void TBasePortDicovery::Discovery(const QString& port, bool aFast) {
    Port = port;
    Discovery(aFast);
}

void TBasePortDicovery::ReportList(TPortList list) {
    // When OnComplete is set it takes precedence, and OnPortComplete is not called.
    if (OnComplete) {
        OnComplete(this, std::move(list));
        return;
    }
    if (!OnPortComplete) return;
    for (auto& p : list) {
        // The first match wins, and the search is cancelled before the port is handed over.
        // Without a match the list is dropped and the search goes on.
        if (p && p->GetAddress().compare(Port, Qt::CaseInsensitive) == 0) {
            CancelDiscovery();
            OnPortComplete(this, std::move(p));
            return;
        }
    }
}

void TMultiPortDiscovery::IncludeDiscovery(std::unique_ptr<TBasePortDicovery> member) {
    // This replaces any OnComplete the member had, so members report only into Merge. The
    // multi-discovery's own callbacks then see the merged list.
    member->OnComplete = [this](TBasePortDicovery*, TPortList list) { Merge(std::move(list)); };
    fMembers.push_back(std::move(member));
}

void TMultiPortDiscovery::Discovery(bool aFast) {
    for (auto& m : fMembers) m->Discovery(aFast);
}

void TMultiPortDiscovery::CancelDiscovery() {
    for (auto& m : fMembers) m->CancelDiscovery();
}

// Example: known [A unnamed], list [A named, B]. A's slot takes the named entry and keeps its
// place, and B is appended. A nameless report of a known address is dropped.
void TMultiPortDiscovery::Merge(TPortList list) {
    for (auto& n : list) {
        if (!n) continue;
        bool known = false;
        for (auto& k : fKnown) {
            if (k->GetAddress() != n->GetAddress()) continue;
            // The assignment keeps the slot, so the order of first discovery survives the
            // replacement.
            if (!n->GetName().isEmpty() && k->GetName().isEmpty()) k = std::move(n);
            known = true;
            break;
        }
        if (!known) fKnown.push_back(std::move(n));
    }
    TPortList report;
    // The report holds clones because ReportList gives the list away to its receiver, while fKnown
    // must stay whole for later merges.
    for (const auto& k : fKnown) report.push_back(k->Clone());
    ReportList(std::move(report));
}

void TFixedPortDiscovery::Discovery(bool) {
    TPortList list;
    for (const auto& p : fPorts) list.push_back(p->Clone());
    ReportList(std::move(list));
}

namespace {
// True when the system lists at least one local adapter.
bool haveRadio() { return !QBluetoothLocalDevice::allDevices().isEmpty(); }
}  // namespace

TBtPortDiscovery::TBtPortDiscovery() : fHasRadio(haveRadio()) {}

TBtPortDiscovery::~TBtPortDiscovery() { delete fAgent; }

void TBtPortDiscovery::Discovery(bool) {
    if (!fHasRadio) {
        // Without an adapter an empty list is reported at once, so a merge or caller waiting on
        // this discovery still gets an answer.
        ReportList({});
        return;
    }
    // The agent and its connections are made once; later Discovery calls only restart it.
    if (!fAgent) {
        fAgent = new QBluetoothDeviceDiscoveryAgent;
        auto finish = [this] {
            TPortList list;
            QBluetoothLocalDevice local;
            for (const auto& d : fAgent->discoveredDevices()) {
                // Only devices with the classic configuration that are not Unpaired become ports.
                if (!(d.coreConfigurations() & QBluetoothDeviceInfo::BaseRateCoreConfiguration)) continue;
                if (local.pairingStatus(d.address()) == QBluetoothLocalDevice::Unpaired) continue;
                auto p = std::make_unique<TBtPort>();
                p->SetAddress(d.address().toString());
                p->SetName(d.name());
                list.push_back(std::move(p));
            }
            ReportList(std::move(list));
        };
        QObject::connect(fAgent, &QBluetoothDeviceDiscoveryAgent::finished, fAgent, finish);
        // A scan error reports an empty list rather than nothing.
        QObject::connect(fAgent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, fAgent,
                         [this](QBluetoothDeviceDiscoveryAgent::Error) { ReportList({}); });
    }
    fAgent->start(QBluetoothDeviceDiscoveryAgent::ClassicMethod);
}

TBtLePortDiscovery::TBtLePortDiscovery() : fHasRadio(haveRadio()) {}

TBtLePortDiscovery::~TBtLePortDiscovery() { delete fAgent; }

// A device is identified by its address, or by its UUID when the address is null. Example: an
// unnamed entry followed by the same identifier with a name is replaced, returning true. The same
// identifier again returns false, and a new identifier is appended, returning true.
bool TBtLePortDiscovery::MergeDevice(std::vector<QBluetoothDeviceInfo>& devices, const QBluetoothDeviceInfo& d) {
    auto id = [](const QBluetoothDeviceInfo& x) {
        return x.address().isNull() ? x.deviceUuid().toString() : x.address().toString();
    };
    for (auto& k : devices) {
        if (id(k) != id(d)) continue;
        if (!d.name().isEmpty() && k.name().isEmpty()) {
            k = d;
            return true;
        }
        return false;
    }
    devices.push_back(d);
    return true;
}

void TBtLePortDiscovery::Discovery(bool) {
    // Reset before the radio check, so a cancel from an earlier scan does not mute this one.
    fCancelled = false;
    if (!fHasRadio) return;  // nothing to scan with: nothing is found
    if (!fAgent) {
        fAgent = new QBluetoothDeviceDiscoveryAgent;
        // 240000 ms is the 240 s scan window.
        fAgent->setLowEnergyDiscoveryTimeout(240000);
        QObject::connect(fAgent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, fAgent,
                         [this](const QBluetoothDeviceInfo& d) {
                             // Devices that arrive after CancelDiscovery, or that lack the LE
                             // configuration, are ignored.
                             if (fCancelled || !(d.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration))
                                 return;
                             if (!MergeDevice(fDevices, d)) return;
                             TPortList list;
                             // Fresh ports are built for each report, because the list handed to
                             // ReportList belongs to its receiver.
                             for (const auto& x : fDevices) list.push_back(std::make_unique<TBtLePort>(x));
                             ReportList(std::move(list));
                         });
    }
    // Cleared before each start, so a scan reports only the devices seen during it.
    fDevices.clear();
    fAgent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void TBtLePortDiscovery::CancelDiscovery() {
    fCancelled = true;
    if (fAgent) fAgent->stop();
}

}  // namespace kelvor
