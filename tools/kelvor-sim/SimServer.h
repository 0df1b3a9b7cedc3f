#pragma once
// Serves one TKelvorSim over a pseudo-terminal or a TCP socket on the loopback, one
// client at a time, on its own thread or the caller's.
#include "tools/kelvor-sim/KelvorSim.h"

#include <atomic>
#include <string>
#include <thread>

namespace kelvor::sim {

class TSimServer {
public:
    explicit TSimServer(TKelvorSim& sim);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    bool ListenTcp(std::uint16_t port, std::string* error);  // 0: any free port
    // `linkPath`, when given, becomes a symbolic link to the terminal's device.
    bool OpenPty(std::string* error, const std::string& linkPath = {});
    std::uint16_t TcpPort() const { return fTcpPort; }
    std::string PtyPath() const { return fPtyPath; }
    std::string Address() const;  // "tcp:127.0.0.1:PORT" or the terminal's path

    void Start();  // serves on a thread of its own
    void Run();    // serves until Stop()
    void Stop();
    int Connections() const { return fConnections; }

private:
    void CloseClient();
    TKelvorSim& fSim;
    int fListenFd = -1;
    int fClientFd = -1;
    int fPtyMaster = -1;
    int fPtySlaveKeep = -1;
    int fWake[2] = {-1, -1};
    std::uint16_t fTcpPort = 0;
    std::string fPtyPath, fLinkPath;
    std::atomic<bool> fStop{false};
    std::atomic<int> fConnections{0};
    std::thread fThread;
};

}  // namespace kelvor::sim
