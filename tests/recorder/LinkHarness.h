/*
 * Connects an LMX communicator to the recorder emulator over a real transport. The sim server
 * either listens on a loopback TCP port or opens a pseudo-terminal, and a matching port is pointed
 * at it. Bytes the communicator sends are copied into fTx and then written to the port, and bytes
 * the port receives are fed back into the communicator. Each error, log line, finished mode, ECG
 * reply and named event is appended to a public vector, which tests search with the query methods.
 * The constructor waits for the port to report a connection, and the destructor tears down the
 * communicator, the port and the server in that order.
 */
#pragma once
// A communicator wired to the recorder emulator through a real port: a pseudo-terminal
// or a loopback TCP connection. Records everything the communicator reports.
#include "QtApp.h"

#include "recorder/ports/SerialPort.h"
#include "recorder/ports/TcpPort.h"
#include "recorder/protocol/LmxCommunicator.h"
#include "tools/kelvor-sim/SimServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvor::test {

enum class Transport { Tcp, Pty };

inline std::string TransportName(const ::testing::TestParamInfo<Transport>& i) {
    return i.param == Transport::Tcp ? "Tcp" : "Pty";
}

struct TErrorSeen {
    TLmxComError code;
    bool fatal;
    QString text;
};

class TLinkHarness {
public:
    TLinkHarness(Transport t, sim::TSimOptions opt = {}) : fSim(opt, nullptr), fServer(fSim) {
        EnsureApp();
        std::string err;
        if (t == Transport::Tcp) {
            // Port 0 lets the server take any free TCP port, and TcpPort() then gives the port it
            // got, for the client address.
            EXPECT_TRUE(fServer.ListenTcp(0, &err)) << err;
            port = std::make_unique<TTcpPort>();
            port->SetAddress(QStringLiteral("127.0.0.1:%1").arg(fServer.TcpPort()));
        } else {
            EXPECT_TRUE(fServer.OpenPty(&err)) << err;
            port = std::make_unique<TSerialPort>();
            port->SetAddress(QString::fromStdString(fServer.PtyPath()));
        }
        fServer.Start();
        comm = std::make_unique<TLMXCommunicator>();
        comm->SetLogLevel(2);
        // Each outgoing frame is copied under fTxLock, the same lock Transmitted takes, before it
        // goes to the port.
        comm->OnTxData = [this](TBaseCommunicator*, const std::uint8_t* d, std::size_t n) {
            {
                std::lock_guard lk(fTxLock);
                fTx.emplace_back(d, d + n);
            }
            port->Write(d, int(n));
        };
        // Drains the port in chunks of up to the buffer size until Read returns zero or less.
        port->OnData = [this](TBasePort* p) {
            std::uint8_t buf[10231];
            int n;
            // Replies may still come in after a test destroyed the communicator.
            while ((n = p->Read(buf, sizeof buf, false)) > 0)
                if (comm) comm->RxData(buf, std::size_t(n));
        };
        port->OnConnect = [this](TBasePort*) { connected = true; };
        comm->OnError = [this](TBaseCommunicator*, TLmxComError c, bool f, const QString& t) { errors.push_back({c, f, t}); };
        comm->OnLog = [this](TBaseCommunicator*, const QString& l) { logs.push_back(l); };
        comm->OnModeDone = [this](TLMXCommunicator*, int mode, bool ok) { done.emplace_back(mode, ok); };
        comm->OnEcgData = [this](TLMXCommunicator*, const TEcgDataCmdRsp& r) { ecg.push_back(r); };
        // count makes a handler that records one event name, and CountEvents matches against these
        // strings.
        auto count = [this](const char* name) { return [this, name](TLMXCommunicator*) { events.push_back(name); }; };
        comm->OnRecInfoEvent = count("RecInfo");
        comm->OnConfigurationEvent = count("Configuration");
        comm->OnBatteryEvent = count("Battery");
        comm->OnHolterParamsEvent = count("HolterParams");
        comm->OnRecordingStateEvent = count("RecordingState");
        comm->OnPatientInfoEvent = count("PatientInfo");
        comm->OnFileListEvent = count("FileList");
        comm->OnStartTransfer = count("StartTransfer");
        comm->OnCancelTransfer = count("CancelTransfer");
        comm->OnStartBootloader = count("StartBootloader");
        comm->OnCableNotConnectedEvent = count("CableNotConnected");
        // The port opens only after every handler is set, so the connect notice and the first
        // replies reach them.
        port->Open();
        EXPECT_TRUE(WaitFor([this] { return connected; }));
    }
    // The communicator goes first, then the port, then the server: the port's data handler checks
    // comm for null, and the server outlives the port connected to it.
    ~TLinkHarness() {
        comm.reset();
        port.reset();
        fServer.Stop();
    }

    sim::TKelvorSim& Sim() { return fSim; }
    std::vector<Bytes> Requests() const { return fSim.Requests(); }
    std::vector<Bytes> Transmitted() {
        std::lock_guard lk(fTxLock);
        return fTx;
    }
    bool WaitDone(int mode, int limitMs = 5000) {
        return WaitFor([&] {
            for (auto& d : done)
                if (d.first == mode) return true;
            return false;
        }, limitMs);
    }
    // Reports the first completion recorded for the mode, so false means either a failure or no
    // completion yet.
    bool ModeOk(int mode) const {
        for (auto& d : done)
            if (d.first == mode) return d.second;
        return false;
    }
    int CountEvents(const std::string& name) const { return int(std::count(events.begin(), events.end(), name)); }
    int CountErrors(TLmxComError code) const {
        return int(std::count_if(errors.begin(), errors.end(), [&](const TErrorSeen& e) { return e.code == code; }));
    }
    bool Logged(const QString& fragment) const {
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(fragment); });
    }

    std::unique_ptr<TBasePort> port;
    std::unique_ptr<TLMXCommunicator> comm;
    bool connected = false;
    std::vector<TErrorSeen> errors;
    std::vector<QString> logs;
    std::vector<std::pair<int, bool>> done;
    std::vector<std::string> events;
    std::vector<TEcgDataCmdRsp> ecg;

private:
    // fSim is declared before fServer, so it is built first, as the fServer(fSim) initializer
    // needs.
    sim::TKelvorSim fSim;
    sim::TSimServer fServer;
    std::mutex fTxLock;
    std::vector<Bytes> fTx;
};

}  // namespace kelvor::test
