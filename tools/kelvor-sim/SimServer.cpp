/*
 * Serves the emulator to one client at a time, over a loopback TCP port or a pseudo-terminal, on
 * its own thread. Run loops on poll: it moves replies whose due time has passed into an output
 * buffer, passes client bytes to TKelvorSim::Receive and queues the replies, and writes the buffer
 * as the descriptor accepts it. A self-pipe lets Stop wake the loop. Run uses whatever ListenTcp
 * or OpenPty set up, so they must be called before Start.
 */
#include "tools/kelvor-sim/SimServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace kelvor::sim {

namespace {
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }
// Once the buffer reaches this size, further due replies are discarded instead of appended.
constexpr std::size_t kMaxBacklog = 8u << 20;  // output kept for a client that stopped reading
}  // namespace

TSimServer::TSimServer(TKelvorSim& sim) : fSim(sim) {
    // Both pipe ends are non-blocking, so Stop never blocks and Run can drain the pipe completely.
    if (pipe(fWake) == 0) {
        setNonBlocking(fWake[0]);
        setNonBlocking(fWake[1]);
    }
}

// Stops and joins first, so Run no longer uses the descriptors while they are closed.
TSimServer::~TSimServer() {
    Stop();
    if (fThread.joinable()) fThread.join();
    CloseClient();
    if (fListenFd >= 0) close(fListenFd);
    if (fPtySlaveKeep >= 0) close(fPtySlaveKeep);
    if (fPtyMaster >= 0) close(fPtyMaster);
    if (!fLinkPath.empty()) unlink(fLinkPath.c_str());
    for (int fd : fWake)
        if (fd >= 0) close(fd);
}

// Binds to loopback only. With port 0 the system picks a port, and getsockname reads the real one
// back for Address.
bool TSimServer::ListenTcp(std::uint16_t port, std::string* error) {
    fListenFd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fListenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fListenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fListenFd, 1) != 0) {
        if (error) *error = std::string("cannot listen: ") + std::strerror(errno);
        close(fListenFd);
        fListenFd = -1;
        return false;
    }
    socklen_t len = sizeof a;
    getsockname(fListenFd, reinterpret_cast<sockaddr*>(&a), &len);
    fTcpPort = ntohs(a.sin_port);
    setNonBlocking(fListenFd);
    return true;
}

// No accept happens on a pty, so it counts as the first connection at once: the emulator is reset
// and fConnections is set to 1.
bool TSimServer::OpenPty(std::string* error, const std::string& linkPath) {
    fPtyMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (fPtyMaster < 0 || grantpt(fPtyMaster) != 0 || unlockpt(fPtyMaster) != 0) {
        if (error) *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    fPtyPath = ptsname(fPtyMaster);
    // Kept open so the terminal survives a client closing it, and set raw so no byte is
    // echoed or translated before a client configures it.
    fPtySlaveKeep = open(fPtyPath.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fPtySlaveKeep, &t);
    cfmakeraw(&t);
    tcsetattr(fPtySlaveKeep, TCSANOW, &t);
    setNonBlocking(fPtyMaster);
    // A stale link at that path is removed first; if creating the link fails, Address reports the
    // pty path.
    if (!linkPath.empty()) {
        unlink(linkPath.c_str());
        if (symlink(fPtyPath.c_str(), linkPath.c_str()) == 0) fLinkPath = linkPath;
    }
    fSim.Connected(Clock::now());
    fConnections = 1;
    return true;
}

std::string TSimServer::Address() const {
    return fPtyMaster >= 0 ? (fLinkPath.empty() ? fPtyPath : fLinkPath) : "tcp:127.0.0.1:" + std::to_string(fTcpPort);
}

void TSimServer::Start() {
    fThread = std::thread([this] { Run(); });
}

// A single byte makes poll return; a failed write is ignored because a full pipe already wakes it.
void TSimServer::Stop() {
    fStop = true;
    if (fWake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] auto n = write(fWake[1], &c, 1);
    }
}

void TSimServer::CloseClient() {
    if (fClientFd >= 0) close(fClientFd);
    fClientFd = -1;
}

void TSimServer::Run() {
    std::deque<TOutgoing> pending;
    Bytes outBuf;
    std::vector<TOutgoing> produced;
    std::vector<std::uint8_t> in(65536);
    Clock::time_point connectedAt = Clock::now();
    const double disconnectAfter = fSim.Options().DisconnectAfterSec;
    while (!fStop) {
        const int io = fPtyMaster >= 0 ? fPtyMaster : fClientFd;
        const auto now = Clock::now();
        // The timer runs from the last accept, or from Run's start for a pty. A closed pty stays
        // closed, while TCP can accept a new client.
        if (io >= 0 && disconnectAfter > 0 && now - connectedAt > std::chrono::duration<double>(disconnectAfter)) {
            // The link drops: the client sees its device vanish.
            pending.clear();
            outBuf.clear();
            if (fPtyMaster >= 0) {
                close(fPtySlaveKeep);
                close(fPtyMaster);
                fPtySlaveKeep = fPtyMaster = -1;
            } else {
                CloseClient();
            }
            continue;
        }
        // Replies leave in arrival order, so a reply with an earlier due time waits behind a
        // delayed one.
        while (!pending.empty() && pending.front().Due <= now) {
            auto& d = pending.front().Data;
            if (outBuf.size() < kMaxBacklog) outBuf.insert(outBuf.end(), d.begin(), d.end());
            pending.pop_front();
        }
        pollfd fds[3];
        int n = 0;
        fds[n++] = {fWake[0], POLLIN, 0};
        const int listenIdx = fListenFd >= 0 && fClientFd < 0 ? n : -1;
        if (listenIdx >= 0) fds[n++] = {fListenFd, POLLIN, 0};
        const int ioIdx = io >= 0 ? n : -1;
        if (ioIdx >= 0) fds[n++] = {io, short(POLLIN | (outBuf.empty() ? 0 : POLLOUT)), 0};
        // Poll waits at most 50 ms so the stop flag and disconnect timer are checked, or until 1
        // ms after the earliest pending reply is due.
        int timeout = 50;
        if (!pending.empty())
            timeout = int(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().Due - now).count() + 1, 0, 50));
        if (poll(fds, nfds_t(n), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            char buf[16];
            while (read(fWake[0], buf, sizeof buf) > 0) {
            }
        }
        // A new client starts clean: the emulator is reset, the disconnect timer restarts, and
        // output meant for the old client is discarded.
        if (listenIdx >= 0 && (fds[listenIdx].revents & POLLIN)) {
            fClientFd = accept(fListenFd, nullptr, nullptr);
            if (fClientFd >= 0) {
                int one = 1;
                setsockopt(fClientFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                setNonBlocking(fClientFd);
                fSim.Connected(Clock::now());
                connectedAt = Clock::now();
                pending.clear();
                outBuf.clear();
                ++fConnections;
            }
            // Polls again so the new client's descriptor joins the set.
            continue;
        }
        if (ioIdx < 0) continue;
        const short ev = fds[ioIdx].revents;
        if (ev & POLLIN) {
            const ssize_t got = read(io, in.data(), in.size());
            if (got > 0) {
                produced.clear();
                fSim.Receive(ByteSpan(in.data(), std::size_t(got)), Clock::now(), produced);
                for (auto& o : produced) pending.push_back(std::move(o));
            } else if (got == 0 && fPtyMaster < 0) {
                CloseClient();
                continue;
            }
        } else if ((ev & (POLLHUP | POLLERR)) && fPtyMaster < 0) {
            CloseClient();
            continue;
        }
        if ((ev & POLLOUT) && !outBuf.empty()) {
            const ssize_t put = write(io, outBuf.data(), outBuf.size());
            // After a partial write, the rest stays buffered for the next POLLOUT.
            if (put > 0) outBuf.erase(outBuf.begin(), outBuf.begin() + put);
            else if (put < 0 && errno != EAGAIN && errno != EINTR && fPtyMaster < 0) CloseClient();
        }
    }
}

}  // namespace kelvor::sim
