// The emulator's own promises: reproducible faults, leads of a real record mapped by
// name, the pseudo-terminal link, and the dropped link.
// Before any Qt header: the reader has a member named like a Qt keyword.
#include "tools/ecgio/WfdbRecord.h"

#include "recorder/protocol/Records.h"
#include "tools/kelvor-sim/SimServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelvor;
using namespace kelvor::sim;

namespace {

Bytes Framed(const Bytes& payload) { return *FramePacket(payload); }

Bytes StreamRequests(int polls) {
    Bytes all;
    auto add = [&](const Bytes& payload) {
        const Bytes p = Framed(payload);
        all.insert(all.end(), p.begin(), p.end());
    };
    TEcgSetup setup;
    setup.SamplingMode = 0;
    setup.MeasFreq = 1000;
    add(ModuleCommandPayload(8, BuildSetConfiguration(setup)));
    add(ModuleCommandPayload(8, BuildAcquireCtr(true)));
    for (int i = 0; i < polls; ++i) add(ModuleCommandPayload(2396, BuildEcgDataRequest(std::uint32_t(i * 100))));
    add(CommandPayload(cCommandGetBatteryInfo));
    return all;
}

Bytes Serve(const TSimOptions& o, const Bytes& requests) {
    TKelvorSim s(o, nullptr);
    std::vector<TOutgoing> out;
    s.Receive(requests, Clock::now(), out);
    Bytes all;
    for (auto& x : out) all.insert(all.end(), x.Data.begin(), x.Data.end());
    return all;
}

}  // namespace

TEST(KelvorSim, FaultsAndSignalAreReproducibleFromTheSeed) {
    TSimOptions o;
    o.Seed = 11;
    o.CrcFraction = 0.2;
    o.NoiseFraction = 0.3;
    o.EventFraction = 0.3;
    o.DropFraction = 0.1;
    o.VarySizes = true;
    const Bytes req = StreamRequests(40);
    const Bytes a = Serve(o, req), b = Serve(o, req);
    EXPECT_EQ(a, b);
    o.Seed = 12;
    EXPECT_NE(Serve(o, req), a);
}

TEST(KelvorSim, FaultFractionsAreHonoured) {
    TSimOptions o;
    o.DropFraction = 0.25;
    o.DropEcgOnly = true;
    TKelvorSim s(o, nullptr);
    std::vector<TOutgoing> out;
    s.Receive(StreamRequests(400), Clock::now(), out);
    EXPECT_EQ(s.EcgReplies(), 400u);
    EXPECT_NEAR(double(s.DroppedReplies()), 100.0, 30.0);
    EXPECT_EQ(out.size(), 2 + (400 - s.DroppedReplies()) + 1);  // set-up, start, data, battery
}

TEST(KelvorSim, RecordLeadsAreMappedByName) {
    const std::string rec = std::string(ECG_OPEN_DIR) + "/ludb/1";
    const auto r = ecgio::readWfdbRecord(rec);
    ASSERT_TRUE(r.ok()) << r.error;
    std::string err;
    TSimOptions o;
    TKelvorSim s(o, MakeRecordSource(rec, &err));
    ASSERT_TRUE(err.empty()) << err;
    s.SetAcquisition(em8Mch, 500, 1);  // the record's own rate: one stream sample per record sample
    // Recorded channels I, II, V1..V6 are the record's signals i, ii, v1..v6.
    const int signalOf[] = {0, 1, 6, 7, 8, 9, 10, 11};
    for (int c = 0; c < 8; ++c)
        for (std::int64_t n : {0, 1234, 4999}) {
            const double mv = r.value->samplesMv[std::size_t(signalOf[c])][std::size_t(n)];
            EXPECT_EQ(s.Word(c, n), std::uint16_t(0x8000 + std::nearbyint(mv * 4096))) << c << " " << n;
        }
    // The record is looped.
    EXPECT_EQ(s.Word(0, 5000), s.Word(0, 0));
}

TEST(KelvorSim, SecondChannelOfATwoLeadRecordIsLeadII) {
    const std::string rec = std::string(ECG_OPEN_DIR) + "/mitdb/100";  // MLII, V5
    std::string err;
    TKelvorSim s({}, MakeRecordSource(rec, &err));
    ASSERT_TRUE(err.empty()) << err;
    s.SetAcquisition(em2Mch, 360, 1);
    const auto r = ecgio::readWfdbRecord(rec);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(s.Word(1, 100), std::uint16_t(0x8000 + std::nearbyint(r.value->samplesMv[0][100] * 4096)));
}

TEST(KelvorSim, PseudoTerminalCarriesPacketsBothWays) {
    TKelvorSim s({}, nullptr);
    TSimServer server(s);
    std::string err;
    ASSERT_TRUE(server.OpenPty(&err)) << err;
    server.Start();
    const int fd = open(server.PtyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const Bytes req = Framed(CommandPayload(cCommandGetBatteryInfo));
    ASSERT_EQ(write(fd, req.data(), req.size()), ssize_t(req.size()));
    TPacketScanner scan;
    std::optional<Bytes> reply;
    for (int i = 0; i < 100 && !reply; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            std::uint8_t buf[256];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) scan.Feed(ByteSpan(buf, std::size_t(n)));
            reply = scan.Next();
        }
    }
    close(fd);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, (Bytes{cTypeBatteryInfo, 0x6E, 0x0F, 87, 1}));
}

TEST(KelvorSim, LinkDropsAfterTheGivenTime) {
    TSimOptions o;
    o.DisconnectAfterSec = 0.2;
    TKelvorSim s(o, nullptr);
    TSimServer server(s);
    std::string err;
    ASSERT_TRUE(server.ListenTcp(0, &err)) << err;
    server.Start();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server.TcpPort());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {  // at most 5 s
        pollfd p{fd, POLLIN, 0};
        std::uint8_t b;
        if (poll(&p, 1, 50) > 0) closed = read(fd, &b, 1) == 0;
    }
    close(fd);
    EXPECT_TRUE(closed);
}
