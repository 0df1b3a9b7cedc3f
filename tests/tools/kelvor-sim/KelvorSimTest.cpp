// The emulator's own promises: reproducible faults, leads of a real record mapped by
// name, the pseudo-terminal link, and the dropped link.
// Before any Qt header: the reader has a member named like a Qt keyword.
#include "tools/ecgio/WfdbRecord.h"

#include "recorder/protocol/Crc.h"
#include "recorder/protocol/Records.h"
#include "tools/kelvor-sim/SimServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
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

TEST(KelvorSim, EcgDataRepliesAlwaysCarryTheWholeRecord) {
    // Replies with fewer samples than the record holds still carry all 2396 bytes,
    // zero after the samples, with the module CRC over the first 2392.
    struct Case {
        const char* name;
        bool varySizes;
        bool acquiring;
    };
    const Case cases[] = {{"varying sizes", true, true}, {"not acquiring: no samples", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSimOptions o;
        o.VarySizes = c.varySizes;
        o.Cable = cc4AMonopolar;  // two channels
        TKelvorSim s(o, nullptr);
        Bytes req;
        auto add = [&](const Bytes& payload) {
            const Bytes p = Framed(payload);
            req.insert(req.end(), p.begin(), p.end());
        };
        if (c.acquiring) add(ModuleCommandPayload(8, BuildAcquireCtr(true)));
        for (int i = 0; i < 20; ++i) add(ModuleCommandPayload(2396, BuildEcgDataRequest(std::uint32_t(i))));
        std::vector<TOutgoing> out;
        s.Receive(req, Clock::now(), out);
        TPacketScanner scan;
        for (const auto& x : out) scan.Feed(x.Data);
        int ecgReplies = 0;
        std::set<int> counts;
        while (auto p = scan.Next()) {
            if ((*p)[3] < 0x83) continue;
            ++ecgReplies;
            ASSERT_EQ(p->size(), 3u + 2396u);
            const Bytes rec(p->begin() + 3, p->end());
            // Record header: T, StartSample(4), Leads(2), HeartRate(2), four event bytes,
            // ECG_Data_Offset at 13, ECG_Data_Cnt at 14..15; two channels of 16-bit words.
            const int count = rec[14] | rec[15] << 8;
            const std::size_t end = std::size_t(rec[13]) + 2u * 2u * std::size_t(count);
            counts.insert(count);
            ASSERT_LE(end, 2392u);
            for (std::size_t i = end; i < 2392; ++i) ASSERT_EQ(rec[i], 0) << i;
            const std::uint32_t crc = rec[2392] | rec[2393] << 8 | rec[2394] << 16 | std::uint32_t(rec[2395]) << 24;
            EXPECT_EQ(CalcCrc(ByteSpan(rec).first(2392)), crc);
        }
        EXPECT_EQ(ecgReplies, 20);
        if (c.varySizes) EXPECT_GT(counts.size(), 5u);
        else EXPECT_EQ(counts, std::set<int>{0});
    }
}

TEST(KelvorSim, FileReadIsAnsweredWithAllThatWasAskedFor) {
    TKelvorSim s({}, nullptr);
    // 0xC6: the third file (8711 bytes), from byte 100, 8192 bytes.
    Bytes req{0xC6};
    const std::string name = "ECG1003.BSE";
    req.insert(req.end(), name.begin(), name.end());
    req.resize(33, 0);
    req.insert(req.end(), {100, 0, 0, 0, 0x00, 0x20, 0, 0});
    std::vector<TOutgoing> out;
    s.Receive(Framed(req), Clock::now(), out);
    TPacketScanner scan;
    for (const auto& x : out) scan.Feed(x.Data);
    const auto reply = scan.Next();
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 1u + 8192u);
    EXPECT_EQ((*reply)[0], 0xAE);
    const Bytes content = TKelvorSim::FileContent(3, 8711);
    EXPECT_EQ(Bytes(reply->begin() + 1, reply->end()), Bytes(content.begin() + 100, content.begin() + 8292));
}

TEST(KelvorSim, EventCodeIsSentBeforeTheChosenEcgReply) {
    TSimOptions o;
    o.EventAtReply = 3;
    o.EventCode = 2;
    const Bytes all = Serve(o, StreamRequests(5));
    TPacketScanner scan;
    scan.Feed(all);
    std::vector<Bytes> kinds;  // the first two payload bytes of every packet
    while (auto p = scan.Next()) kinds.push_back(Bytes(p->begin(), p->begin() + 2));
    const std::vector<Bytes> want = {{0x03, 0x02}, {0x03, 0x02}, {0x03, 0x02}, {0x03, 0x02},
                                     {0xA8, 0x02}, {0x03, 0x02}, {0x03, 0x02}, {0x03, 0x02}, {0xA6, 0x6E}};
    EXPECT_EQ(kinds, want);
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
        for (std::int64_t n : {0, 1234, 2500}) {  // within the first pass
            const double mv = r.value->samplesMv[std::size_t(signalOf[c])][std::size_t(n)];
            EXPECT_EQ(s.Word(c, n), std::uint16_t(0x8000 + std::nearbyint(mv * 4096))) << c << " " << n;
        }
}

// A looped record must join R peak to R peak: cutting it anywhere else puts a broken beat
// and a heart rate of several hundred per minute into every demonstration.
TEST(KelvorSim, LoopedRecordJoinsItsFirstAndLastRPeaks) {
    const std::string rec = std::string(ECG_OPEN_DIR) + "/ludb/1";
    std::string err;
    const auto src = MakeRecordSource(rec, &err);
    ASSERT_TRUE(src) << err;
    std::vector<std::int64_t> beats;
    src->Beats(0, 3 * 5000, 500, beats);  // three passes of the 10 s record at its own rate
    ASSERT_GE(beats.size(), 6u);
    std::vector<std::int64_t> firstPass;
    for (std::int64_t b : beats)
        if (b < 5000) firstPass.push_back(b);
    const std::int64_t p0 = firstPass.front(), pLast = firstPass.back();
    // The second pass starts at the first R peak, the first pass ends at the last.
    EXPECT_TRUE(std::count(beats.begin(), beats.end(), pLast)) << "the last R peak of the record is a beat";
    for (int c = 0; c < src->SignalCount(); ++c) {
        EXPECT_EQ(src->ValueMv(c, pLast, 500), src->ValueMv(c, p0, 500)) << c;
        EXPECT_EQ(src->ValueMv(c, pLast + 7, 500), src->ValueMv(c, p0 + 7, 500)) << c;
        EXPECT_EQ(src->ValueMv(c, pLast + (pLast - p0), 500), src->ValueMv(c, p0, 500)) << c;
    }
    // The record is a steady sinus rhythm of about 655 samples; its last detection, 31 samples
    // before the end, is a cut beat 341 samples after the one before it. No interval of the
    // looped stream, across the seams too, may leave the rhythm.
    for (std::size_t i = 1; i < beats.size(); ++i) {
        EXPECT_GE(beats[i] - beats[i - 1], 600) << beats[i];
        EXPECT_LE(beats[i] - beats[i - 1], 720) << beats[i];
    }
    EXPECT_TRUE(std::is_sorted(beats.begin(), beats.end()));
    EXPECT_EQ(std::adjacent_find(beats.begin(), beats.end()), beats.end()) << "a beat reported twice";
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
