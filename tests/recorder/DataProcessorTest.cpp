// The live data path: ECG data replies through the processor into the signal store,
// the rings behind it, and a stream from the emulator over a real port.
#include "QtApp.h"

#include "recorder/data/BufEcgDataProcessor.h"
#include "recorder/ports/BtLePort.h"
#include "recorder/ports/BtPort.h"
#include "recorder/ports/SerialPort.h"
#include "recorder/ports/TcpPort.h"
#include "recorder/protocol/Bytes.h"
#include "tools/kelvor-sim/SimServer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvor;

namespace {

// One reply as the recorder lays it out: baseline at 18, events after it, samples at 60.
struct TReplySpec {
    TReplySpec(std::uint32_t s, int n, std::vector<int> f, std::vector<std::int16_t> e = {},
               std::vector<std::int16_t> b = {})
        : start(s), frames(n), frame(std::move(f)), events(std::move(e)), base(std::move(b)) {}
    std::uint32_t start;
    int frames;
    std::vector<int> frame;  // one value per recorded channel, relative to 0x8000, repeated
    std::vector<std::int16_t> events;
    std::vector<std::int16_t> base;
};

// Builds the header, then pads with zeros up to each fixed offset (baseline at 18, events at 60,
// samples at 100), and parses the bytes back with Read. The processor therefore gets the same
// struct a received reply would give. resize would also cut anything that ran past an offset, so
// baseline values must stay before 60 and events before 100.
TEcgDataCmdRsp MakeReply(TDataEncodeMode mode, const TReplySpec& s) {
    constexpr std::size_t kBase = 18, kEvents = 60, kData = 100;
    TEcgDataCmdRsp h;
    // The type byte follows the encode mode, so a reply made for one mode carries that mode's
    // type.
    h.T = std::uint8_t(0x83 + mode);
    h.StartSample = s.start;
    // The top bit plus 75 is the heart-rate word; the beats case expects it unchanged in each
    // TBeat and HR() to report 75.
    h.HeartRate = 0x8000 | 75;
    h.Leads = 0x0101;
    h.Base_Offset = kBase;
    h.Base_Cnt = std::uint8_t(s.base.size());
    h.HR_Events_Offset = kEvents;
    h.HR_Events_Cnt = std::uint8_t(s.events.size());
    h.ECG_Data_Offset = kData;
    // The count is in frames, not words; each frame holds one word per entry of frame.
    h.ECG_Data_Cnt = std::uint16_t(s.frames);
    Bytes rec;
    h.WriteHeader(rec);
    ByteWriter w(rec);
    for (auto b : s.base) w.u16(std::uint16_t(b));
    rec.resize(kEvents, 0);
    for (auto e : s.events) w.u16(std::uint16_t(e));
    rec.resize(kData, 0);
    // Each value is stored as 0x8000 plus the value, so 0 is the midpoint: -7 is written as
    // 0x7FF9, and 1 as 0x8001.
    for (int i = 0; i < s.frames; ++i)
        for (int v : s.frame) w.u16(std::uint16_t(0x8000 + v));
    return TEcgDataCmdRsp::Read(rec, 0);
}

// Collects what the processor reports: one (position, count) pair per OnEcgData call and every
// logged line.
struct TSeen {
    std::vector<std::pair<std::int64_t, std::int64_t>> blocks;  // position, count
    std::vector<QString> logs;
    // Matches a substring of any logged line, so a check need not spell out the whole message.
    bool Logged(const QString& s) const {
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(s); });
    }
};

// Each test builds a fresh fixture, so no processor state or seen callbacks carry over between
// cases.
struct TProcessorFixture {
    TProcessorFixture() {
        test::EnsureApp();
        p.OnEcgData = [this](TDataProcessor*, const TLeadArrays& leads, std::int64_t t, std::int64_t n) {
            seen.blocks.emplace_back(t, n);
            // Every lead array in a block must hold exactly n samples, including derived leads.
            for (const auto& l : leads) EXPECT_EQ(std::int64_t(l.size()), n);
        };
        p.OnLogEvent = [this](TDataProcessor*, const QString& l) { seen.logs.push_back(l); };
    }
    // Encodes with the processor's current mode, so SetCableCode must come before Feed for the
    // reply to match the cable's layout.
    void Feed(const TReplySpec& s) { p.AddSamples(MakeReply(p.DataEncodeMode(), s)); }
    TBufEcgDataProcessor p;
    TSeen seen;
};

}  // namespace

TEST(DataProcessor, RepliesThroughAddSamples) {
    struct Case {
        const char* name;
        TCableID cable;
        std::vector<TReplySpec> replies;
        std::function<void(TBufEcgDataProcessor&, const TSeen&)> check;
    };
    const Case cases[] = {
        {"counter restart continues at the next expected position", cc2AB,
         {{0, 100, {1}}, {0, 10, {2}}},
         [](TBufEcgDataProcessor& p, const TSeen& s) {
             // The second reply's counter went back to 0, below the expected 100, so its 10
             // samples land at 100..109 and the length is 100 + 10.
             EXPECT_EQ(p.EcgLength(), 110);
             ASSERT_EQ(s.blocks.size(), 2u);
             EXPECT_EQ(s.blocks[1], std::make_pair(std::int64_t(100), std::int64_t(10)));
             // With the default scale of 50 per unit, the last sample of the first reply (word 1)
             // reads 50 and the first restarted one (word 2) reads 100.
             EXPECT_EQ(p.GetEcgChannelBuf(0, 99, 2), (std::vector<std::int32_t>{50, 100}));
         }},
        {"a gap reads as 0x7FFF in every lead", cc3AS,
         {{0, 100, {1, 1}}, {130, 5, {2, 2}}},
         [](TBufEcgDataProcessor& p, const TSeen& s) {
             // Positions 100..129 were never sent, and the second reply fills 130..134, so the
             // length is 135.
             EXPECT_EQ(p.EcgLength(), 135);
             for (int L = 0; L < 6; ++L) {
                 // Index 0 is position 99, indices 1..30 are the 30 missing positions, and index
                 // 31 is position 130.
                 const auto v = p.GetEcgChannelBuf(L, 99, 32);
                 ASSERT_EQ(v.size(), 32u);
                 for (int i = 1; i <= 30; ++i) EXPECT_EQ(v[std::size_t(i)], 0x7FFF) << L << " " << i;
                 EXPECT_NE(v[31], 0x7FFF);
             }
             // The logged gap is 130 - 100 = 30.
             EXPECT_TRUE(s.Logged(QStringLiteral("fStartSample <> fPrevStartSample 30")));
         }},
        {"a jump over 10000 is dropped and logged", cc2AB,
         {{0, 100, {1}}, {100 + 10001, 5, {2}}, {100, 5, {3}}},
         [](TBufEcgDataProcessor& p, const TSeen& s) {
             // Only the first and third replies are kept: 100 + 5 = 105. The jump to 10101 is
             // 10001 past 100 and so over the limit.
             EXPECT_EQ(p.EcgLength(), 105);
             EXPECT_EQ(s.blocks.size(), 2u);
             // Word 3 at a scale of 50 gives 150.
             EXPECT_EQ(p.GetEcgChannelBuf(0, 100, 5), std::vector<std::int32_t>(5, 150));
             EXPECT_TRUE(s.Logged(QStringLiteral("lEcgData.StartSample - fPrevStartSample > 10000")));
         }},
        {"cc3AS derives six limb leads from two channels", cc3AS,
         {{0, 1, {-7, 13}}},
         [](TBufEcgDataProcessor& p, const TSeen&) {
             ASSERT_EQ(p.EcgChannelCount(), 6);
             EXPECT_EQ(p.EcgLeadSystem(), esMonopolar);
             // w0 = -7, w1 = 13, k = 50: I, II, III, aVR, aVL, aVF.
             const int want[] = {-350, 650, 1000, -150, -675, 825};
             for (int L = 0; L < 6; ++L) EXPECT_EQ(p.GetEcgChannelBuf(L, 0, 1), std::vector<std::int32_t>{want[L]}) << L;
         }},
        {"1 mV on channel I at gain code 1", cc10AMonopolar,
         {{0, 1, {4096, 0, 0, 0, 0, 0, 0, 0}}},
         [](TBufEcgDataProcessor& p, const TSeen&) {
             ASSERT_EQ(p.EcgChannelCount(), 12);
             const auto v = p.GetEcgChannelBuf(0, 0, 1);
             ASSERT_EQ(v.size(), 1u);
             // 4096 × 50 = 204800, and ConvertCodeTo_mV maps that code to 1 mV on lead I.
             EXPECT_EQ(v[0], 204800);
             EXPECT_FLOAT_EQ(p.ConvertCodeTo_mV(0, v[0]), 1.0f);
         }},
        {"beats from events carry the heart-rate word and follow a restarted counter", cc2AB,
         {{0, 100, {1}, {10, 30}}, {0, 50, {1}, {20}}},
         [](TBufEcgDataProcessor& p, const TSeen&) {
             // 250 Hz: 4 ms a sample; the second reply restarted the counter at position 100.
             const std::uint16_t hr = 0x8000 | 75;
             // First reply: events at samples 10 and 30 give 40 and 120 ms. The restarted reply's
             // event 20 lands at sample 100 + 20 = 120, which is 480 ms.
             EXPECT_EQ(p.GetBeatChannelBuf(0, 100000), (std::vector<TBeat>{{40, hr}, {120, hr}, {480, hr}}));
             // A query starting at 100 ms leaves out the beat at 40 ms.
             EXPECT_EQ(p.GetBeatChannelBuf(100, 380), (std::vector<TBeat>{{120, hr}, {480, hr}}));
             EXPECT_EQ(p.HR(), 75);
         }},
        {"two seconds without events add a beat with heart rate 0", cc2AB,
         {{0, 300, {1}}, {300, 300, {1}}, {600, 300, {1}}},
         [](TBufEcgDataProcessor& p, const TSeen&) {
             // 2400 ms is sample 600, the end of the second reply. The third reply ends only 1200
             // ms after that beat and adds none.
             EXPECT_EQ(p.GetBeatChannelBuf(0, 100000), (std::vector<TBeat>{{2400, 0}}));
         }},
        {"a baseline count over 12 fills only 12 values", cc2AB,
         {{0, 1, {1}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}}},
         [](TBufEcgDataProcessor& p, const TSeen&) {
             // Twenty baseline values were sent; values 13..20 are ignored.
             EXPECT_EQ(p.GetBaseArray(), (TBaseArray{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
             EXPECT_EQ(p.Leads(), 0x0101);
         }},
    };
    // SCOPED_TRACE tags any failure with the case name, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProcessorFixture f;
        f.p.SetCableCode(c.cable);
        for (const auto& r : c.replies) f.Feed(r);
        c.check(f.p, f.seen);
    }
}

TEST(DataProcessor, ReadingBeforeTheOldestHeldSamplePadsWith7FFF) {
    TProcessorFixture f;
    f.p.SetCableCode(cc2AB);
    const int perReply = 1000;
    // 210 replies of 1000 samples each give 210000 positions.
    const std::int64_t total = 210 * perReply;  // 5200 past the ring
    for (std::int64_t pos = 0; pos < total; pos += perReply)
        f.Feed({std::uint32_t(pos), perReply, {int(pos / perReply % 100)}});
    // 210000 - cCapacity = 5200, per the comment above.
    const std::int64_t oldest = total - TBufferedEcgSignal::cCapacity;
    // Position 0 was overwritten long ago and reads as gaps, not stale data.
    EXPECT_EQ(f.p.GetEcgChannelBuf(0, 0, 10), std::vector<std::int32_t>(10, 0x7FFF));
    const auto v = f.p.GetEcgChannelBuf(0, oldest - 3, 6);
    // Position 5200 came from reply 5, and 5 × 50 gives 250.
    const std::int32_t held = std::int32_t(oldest / perReply % 100) * 50;
    EXPECT_EQ(v, (std::vector<std::int32_t>{0x7FFF, 0x7FFF, 0x7FFF, held, held, held}));
    EXPECT_EQ(f.p.GetEcgChannelBuf(0, total - 2, 10).size(), 2u);  // fewer at the end
}

TEST(DataProcessor, EncodeModesSetTheStoreLayout) {
    TProcessorFixture f;
    f.p.SetCableCode(cc3AS);
    f.Feed({0, 10, {1, 1}});
    // Switching to a cable with a different channel count resets the store, so the length drops to
    // 0.
    f.p.SetCableCode(cc10IMonopolar);  // 12 leads: the 6-lead samples are discarded
    EXPECT_EQ(f.p.EcgChannelCount(), 12);
    EXPECT_EQ(f.p.EcgLength(), 0);
    f.p.SetCableCode(cc5CBipolar);  // no encode mode of its own: the layout stays
    EXPECT_EQ(f.p.EcgChannelCount(), 12);
    // The communicator holds the numeric cable type that is sent for cc5CBipolar.
    EXPECT_EQ(f.p.Communicator().CableType(), 7);
    f.p.SetDataEncodeMode(em8MchResp);
    // em8MchResp puts respiration on channel 8 and asks for sampling mode 1.
    EXPECT_EQ(f.p.RespChannel(), 8);
    EXPECT_EQ(f.p.Communicator().EcgSetup().SamplingMode, 1);
    f.p.SetDataEncodeMode(em1Bch2);  // no row: the sampling mode sent is 0, the layout stays
    EXPECT_EQ(f.p.Communicator().EcgSetup().SamplingMode, 0);
    // The 9 recorded channels from em8MchResp remain after the mode with no row.
    EXPECT_EQ(f.p.RecordedChannels(), 9);
}

TEST(DataProcessor, InversionAndGainScaleTheSamples) {
    struct Case {
        int gainCode;
        bool invert;
        int word;
        std::int32_t want;
    };
    // k = 100 / gain; unknown codes count as gain 2.
    const Case cases[] = {{0, false, 3, 300}, {6, false, 12, 100}, {6, true, 12, -100}, {9, false, 2, 100}};
    for (const auto& c : cases) {
        TProcessorFixture f;
        f.p.SetCableCode(cc2AB);
        f.p.SetGainCode(c.gainCode);
        f.p.SetInvert(c.invert);
        f.Feed({0, 1, {c.word}});
        EXPECT_EQ(f.p.GetEcgChannelBuf(0, 0, 1), std::vector<std::int32_t>{c.want}) << c.gainCode;
    }
}

// 0x7FFF marks a gap in the store. A received 32767 (983 at gain 3, 1966 at gain 6,
// 3932 at gain 12) reaches the listeners as it is and is held as 32766, so that
// only the samples the recorder skipped read back as gaps.
TEST(DataProcessor, ReceivedMaximumIsHeldAsASampleNotAGap) {
    for (const auto& [gainCode, word] : {std::pair{2, 983}, std::pair{4, 1966}, std::pair{6, 3932}}) {
        SCOPED_TRACE(gainCode);
        TProcessorFixture f;
        f.p.SetCableCode(cc2AB);
        f.p.SetGainCode(gainCode);
        std::vector<std::int32_t> heard;
        // Replaces the fixture's handler, so here only lead 0's values are gathered, without the
        // size check.
        f.p.OnEcgData = [&](TDataProcessor*, const TLeadArrays& leads, std::int64_t, std::int64_t) {
            heard.insert(heard.end(), leads[0].begin(), leads[0].end());
        };
        f.Feed({0, 2, {word}});
        f.Feed({4, 1, {word}});  // skips positions 2 and 3
        // Only the three received samples are delivered; the two skipped positions never reach
        // listeners.
        EXPECT_EQ(heard, std::vector<std::int32_t>(3, 32767));
        // Received values sit one below 0x7FFF, so only positions 2 and 3 read back as gaps.
        EXPECT_EQ(f.p.GetEcgChannelBuf(0, 0, 5), (std::vector<std::int32_t>{32766, 32766, 0x7FFF, 0x7FFF, 32766}));
    }
}

// The protocol worker writes to the port from its own thread while the main thread
// binds another port; with every port type the swap must never free a port under a
// write (this fails under AddressSanitizer or ThreadSanitizer without the lock).
TEST(DataProcessor, BindingAPortWhileTheWorkerWritesIsSafe) {
    test::EnsureApp();
    std::vector<std::unique_ptr<TBasePort>> ports;
    ports.push_back(std::make_unique<TTcpPort>());
    ports.push_back(std::make_unique<TSerialPort>());
    ports.push_back(std::make_unique<TBtPort>());
    ports.push_back(std::make_unique<TBtLePort>());
    for (const auto& port : ports) {
        TBufEcgDataProcessor p;
        // A 1 ms reply timeout lets each GetBattery finish quickly without an answer, keeping the
        // worker writing often.
        p.Communicator().SetReplyTimeoutMs(1);
        int queued = 0, swaps = 0;
        // Rebinding the same port object exercises the swap path without needing a second port of
        // each type.
        p.SetPort(*port);
        auto* comm = &p.Communicator();
        // Every query the worker runs writes a packet to whatever port is bound; the
        // deadline only keeps a stuck worker from hanging the suite.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (queued < 60 && std::chrono::steady_clock::now() < deadline) {
            // New queries are queued only when the worker is idle, four at a time, so the queue
            // stays short.
            if (comm->Idle()) {
                for (int i = 0; i < 4; ++i) comm->GetBattery();
                queued += 4;
            }
            // The port is rebound on every pass, whether or not a query is running, so swaps
            // overlap the worker's writes.
            p.SetPort(*port);
            ++swaps;
            // Runs the main thread's event loop so the worker's results are handled there and Idle
            // can become true again.
            QCoreApplication::processEvents();
        }
        EXPECT_GE(queued, 60) << "the worker did not get through its queries";
        // More swaps than queries means binds happened while queries were in flight.
        EXPECT_GT(swaps, queued);
    }
}

TEST(CircularBuf, KeepsTheNewestAtAbsolutePositions) {
    // The ring holds 8 values but tracks absolute positions: Length is the end position, Oldest
    // the first still held.
    TCircularBuf b(8);
    const std::vector<std::int32_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    b.Write(0, ten);
    EXPECT_EQ(b.Length(), 10);
    EXPECT_EQ(b.Oldest(), 2);
    // Positions 0 and 1 were pushed out by the 10-value write and read as gaps.
    EXPECT_EQ(b.Read(0, 5), (std::vector<std::int32_t>{0x7FFF, 0x7FFF, 2, 3, 4}));
    // A read past the end is cut short rather than padded: only 8 and 9 exist.
    EXPECT_EQ(b.Read(8, 5), (std::vector<std::int32_t>{8, 9}));
    const std::vector<std::int32_t> two = {20, 21};
    // Position -1 means write at Length, here 10.
    b.Write(-1, two);  // appends
    EXPECT_EQ(b.Read(9, 3), (std::vector<std::int32_t>{9, 20, 21}));
    b.Write(14, two);  // a hole between the end and 14 holds no signal
    // After the append, Length was 12, so positions 12 and 13 hold gaps before 20 and 21.
    EXPECT_EQ(b.Read(12, 4), (std::vector<std::int32_t>{0x7FFF, 0x7FFF, 20, 21}));
    b.Write(13, two);  // overwriting keeps the length
    // Position 13 now holds 20, 14 holds 21, and 15 keeps the 21 written before; Length stays 16.
    EXPECT_EQ(b.Read(12, 4), (std::vector<std::int32_t>{0x7FFF, 20, 21, 21}));
    EXPECT_EQ(b.Length(), 16);
    const std::vector<std::int32_t> many(20, 5);
    // Length becomes 36, so only positions 28..35 remain.
    b.Write(-1, many);  // more than the ring: the newest stay
    EXPECT_EQ(b.Read(28, 8), std::vector<std::int32_t>(8, 5));
    // Position 27 was pushed out and reads as a gap.
    EXPECT_EQ(b.Read(27, 1), std::vector<std::int32_t>{0x7FFF});
}

TEST(ShiftRegister, NewestFirstAndOverwritesTheOldest) {
    TShiftRegister<int> r(3);
    // Capacity 3: the fourth Add drops the 1.
    for (int i = 1; i <= 4; ++i) r.Add(i);
    EXPECT_EQ(r.Count(), 3u);
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(r[2], 2);
    try {
        (void)r[3];
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        // The message gives the bad index and the valid range 0..Count()-1.
        EXPECT_STREQ(e.what(), "List index out of bounds (3), start 0, end 2");
    }
}

TEST(DataProcessor, StreamsFromTheEmulatorAndSendsTheCable) {
    test::EnsureApp();
    sim::TSimOptions opt;
    // A fixed seed lets the separate truth simulator below regenerate the exact words the server
    // sent.
    opt.Seed = 5;
    // The emulator restarts its sample counter at 700, inside the 2000 samples read, so the
    // contiguity check covers a restart.
    opt.RestartAt = 700;
    sim::TKelvorSim simulator(opt, nullptr);
    sim::TSimServer server(simulator);
    std::string err;
    // Port 0 lets the system pick a free port, which TcpPort() then reports for the address.
    ASSERT_TRUE(server.ListenTcp(0, &err)) << err;
    server.Start();

    TTcpPort port;
    port.SetAddress(QStringLiteral("127.0.0.1:%1").arg(server.TcpPort()));
    TBufEcgDataProcessor p;
    p.Communicator().SetReplyTimeoutMs(3000);
    bool connected = false, info = false, holter = false, cancelled = false;
    std::int64_t received = 0;
    p.OnConnect = [&](TDataProcessor*) { connected = true; };
    p.OnUpdateRecorderInfo = [&](TDataProcessor*) { info = true; };
    p.OnHolterParams = [&](TDataProcessor*) { holter = true; };
    p.OnCancelTransfer = [&](TDataProcessor*) { cancelled = true; };
    p.OnEcgData = [&](TDataProcessor*, const TLeadArrays&, std::int64_t t, std::int64_t n) {
        EXPECT_EQ(t, received);  // contiguous, across the restarted counter
        received = t + n;
        // Stopping from the data handler ends the stream; the test then waits for
        // OnCancelTransfer.
        if (received >= 2000) p.Stop();
    };
    p.SetPort(port);
    p.OpenPort();
    ASSERT_TRUE(test::WaitFor([&] { return connected; }));
    p.GetRecorderInfo();
    ASSERT_TRUE(test::WaitFor([&] { return info && holter; }));
    // The emulator's Holter parameters name the 12-lead cable.
    EXPECT_EQ(p.Cable(), cc10AMonopolar);
    EXPECT_EQ(p.EcgChannelCount(), 12);
    EXPECT_EQ(p.RecorderSerialNo(), QStringLiteral("1200345"));

    // Both changes must reach the emulator: cc3AS is sent as cable type 11, and the two filters as
    // bits 0x004 and 0x001.
    p.SetCableCode(cc3AS);
    p.SetFilters(FilterBit(ftAC60) | FilterBit(ftLF));
    ASSERT_TRUE(test::WaitFor([&] {
        const auto h = simulator.Holter();
        return h.rCableType == 11 && h.rFilterCode == (0x004u | 0x001u);
    }));
    p.StartEcgStream();
    ASSERT_TRUE(test::WaitFor([&] { return cancelled; }, 10000));
    ASSERT_GE(received, 2000);

    sim::TKelvorSim truth(opt, nullptr);
    // Sets the truth simulator to the mode and rate cc3AS streams with, 2 channels at 250 Hz, so
    // its words line up sample by sample.
    truth.SetAcquisition(em2Mch, 250, 1);
    const auto leadI = p.GetEcgChannelBuf(0, 0, 2000);
    const auto leadIII = p.GetEcgChannelBuf(2, 0, 2000);
    ASSERT_EQ(leadI.size(), 2000u);
    for (int n = 0; n < 2000; ++n) {
        const int w0 = truth.Word(0, n) - 0x8000, w1 = truth.Word(1, n) - 0x8000;
        ASSERT_EQ(leadI[std::size_t(n)], 50 * w0) << n;
        ASSERT_EQ(leadIII[std::size_t(n)], 50 * (w1 - w0)) << n;
    }
    // 2000 samples at 4 ms each span 8000 ms, which should hold at least one beat.
    EXPECT_FALSE(p.GetBeatChannelBuf(0, 8000).empty());
    p.ClosePort();
    server.Stop();
}
