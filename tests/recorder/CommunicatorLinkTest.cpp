// TLMXCommunicator against the recorder emulator over a pseudo-terminal and over TCP:
// the bytes of every request, recovery from what the link may spoil, and the endings
// of a stream.
#include "LinkHarness.h"

#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/protocol/Bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using namespace kelvor;
using namespace kelvor::test;

namespace {

// Used where a test waits out an unanswered request, so that the wait stays under half a second.
constexpr int kShortTimeoutMs = 400;

// The size check keeps p[7] in range. Tests use type 1 to pick set-up requests and type 3 to pick
// data polls out of the request log.
bool IsModule(const Bytes& p, std::uint8_t type) { return p.size() > 7 && p[0] == cTypeEcgModule && p[7] == type; }

Bytes Cmd(std::uint16_t code) { return CommandPayload(code); }

// 0xC6: file name in 32 zero-padded bytes, position and count little-endian.
Bytes ReadFileRequest(const std::string& name, std::uint32_t position, std::uint32_t count) {
    // A type byte, then a 32-byte name field that starts out zero. Names shorter than 32 bytes are
    // copied over its start and stay zero-padded.
    Bytes b(1 + 32, 0);
    b[0] = 0xC6;
    std::copy(name.begin(), name.end(), b.begin() + 1);
    // Each value goes out lowest byte first: position 100 appends 64 00 00 00, and count 4088
    // appends F8 0F 00 00.
    for (std::uint32_t v : {position, count})
        for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}

// Each test below runs once over TCP and once over the pseudo-terminal (see the instantiation at
// the end).
class CommunicatorLink : public ::testing::TestWithParam<Transport> {};

}  // namespace

// After GetRecInfo the model decides which commands follow. Each case lists every request sent and
// every event raised, so a model that leaves out a step must leave out its event as well.
TEST_P(CommunicatorLink, ConnectSequenceFollowsTheModel) {
    struct Case {
        std::uint16_t model;
        std::vector<Bytes> requests;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {60040,
         {Cmd(0x69), Cmd(0x6C), Cmd(0x50), Cmd(0x5B), Cmd(0x53), Cmd(0x6A)},
         {"RecordingState", "HolterParams", "RecInfo", "PatientInfo", "Battery"}},
        {60021, {Cmd(0x69), Cmd(0x6C), Cmd(0x53), Cmd(0x6A)}, {"RecInfo", "PatientInfo", "Battery"}},
        {60010, {Cmd(0x69), Cmd(0x6A)}, {"RecInfo", "Battery"}},
    };
    // Each model gets a new harness and emulator, so no request log or event list carries over
    // from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        sim::TSimOptions o;
        o.Model = c.model;
        TLinkHarness h(GetParam(), o);
        h.comm->GetRecInfo();
        ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetRecInfo));
        EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetRecInfo));
        // Events can still arrive after the mode is reported done, so the test waits for the full
        // count before comparing.
        ASSERT_TRUE(WaitFor([&] { return h.events.size() >= c.events.size(); }));
        EXPECT_EQ(h.Requests(), c.requests);
        EXPECT_EQ(h.events, c.events);
        EXPECT_EQ(h.comm->RecInfo().rModel, c.model);
        EXPECT_EQ(h.comm->GetRecorderModel(), QStringLiteral("KELVOR-12"));
        // The charge comes from the emulator's battery reply, read during the connect sequence.
        EXPECT_EQ(h.comm->Battery().rCharged, 87);
        // The first bytes on the wire are the 14-byte identification request.
        const Bytes first = h.Transmitted().front();
        ASSERT_EQ(first.size(), 14u);
        EXPECT_EQ(Bytes(first.begin(), first.begin() + 10), (Bytes{0x10, 0x01, 0x0E, 0x00, 0x07, 0x2A, 0x50, 0x1A, 0x69, 0x00}));
    }
}

// Reading the recorder information also reads the Holter parameters and the patient block. Those
// set the filter mask, the cable code and the patient fields checked here.
TEST_P(CommunicatorLink, HolterParametersSetFiltersAndCable) {
    TLinkHarness h(GetParam());
    h.comm->GetRecInfo();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetRecInfo));
    EXPECT_EQ(h.comm->Filters(), FilterBit(ftAC50));  // the emulator's rFilterCode 0x002
    EXPECT_EQ(h.comm->CableType(), 5);                // recorder code of the 10-electrode cable
    EXPECT_EQ(h.comm->PatientInfo().Name, QString::fromUtf8("Иванова Анна Петровна"));
    EXPECT_FALSE(h.comm->PatientInfo().Gender);
}

TEST_P(CommunicatorLink, EveryCommandSendsItsRequestBytes) {
    TLinkHarness h(GetParam());
    h.comm->GetRecInfo();  // the model decides whether Holter commands are allowed
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetRecInfo));

    // Each set command is sent as its type byte followed by the record it writes, so the expected
    // bytes are built the same way from the same records.
    TIdentificationData id;
    id.Name = "KELVOR-12";
    id.Serial = 77;
    Bytes idBytes{0x7A};
    id.Write(idBytes);
    THolterParamsRec hp;
    hp.rMeasFreq = 1000;
    hp.rCableType = 6;
    Bytes hpBytes{0xCA};
    hp.Write(hpBytes);
    TConfigurationRec cfg;
    cfg.rBeep = 0;
    Bytes cfgBytes{0xA7};
    cfg.Write(cfgBytes);

    // mode is the number that WaitDone and ModeOk take for the command.
    struct Case {
        const char* name;
        std::function<void()> start;
        int mode;
        std::vector<Bytes> requests;
    };
    auto* c = h.comm.get();
    const std::vector<Case> cases = {
        {"GetConfiguration", [c] { c->GetConfiguration(); }, 3, {Cmd(0x6B)}},
        {"SetConfiguration", [c, cfg] { c->SetConfigurationRec(cfg); c->SetConfiguration(); }, 4, {cfgBytes}},
        {"GetBattery", [c] { c->GetBattery(); }, 5, {Cmd(0x6A)}},
        {"StartBootloader0", [c] { c->StartBootloader(0); }, 10, {Cmd(0x76)}},
        {"StartBootloader1", [c] { c->StartBootloader(1); }, 11, {Cmd(0x77)}},
        {"SetIdentificationData", [c, id] { c->SetIdentificationData(id); }, 15, {idBytes}},
        {"GetHolterFileList", [c] { c->GetHolterFileList(); }, 19, {Bytes{0xCB, 1, 0}}},
        {"GetHolterParams", [c] { c->GetHolterParams(); }, 21, {Cmd(0x5B)}},
        {"SetHolterParams", [c, hp] { c->SetHolterParamsRec(hp); c->SetHolterParams(); }, 22, {hpBytes}},
        {"GetPatientInfo", [c] { c->GetPatientInfo(); }, 23, {Cmd(0x53)}},
        {"StartHolterInv", [c] { c->StartHolterInv(); }, 25, {Bytes{0xCC}, Bytes{0xC9, 4}}},
        {"StopHolterInv", [c] { c->StopHolterInv(); }, 26, {Cmd(0x5C)}},
        {"SetRecorderOperationMode", [c] { c->SetRecorderOperationMode(5); }, 28, {Bytes{0xAF, 5}}},
        {"GetFileList", [c] { c->GetFileList(); }, 16, {Cmd(0x55), Bytes{0xC8, 1, 0}, Bytes{0xC8, 2, 0}, Bytes{0xC8, 3, 0}}},
        {"DeleteAllFiles", [c] { c->DeleteAllFiles(); }, 20, {Cmd(0x5A)}},
        {"PowerOffDevice", [c] { c->PowerOffDevice(); }, 27, {Cmd(0x7B)}},
    };
    // Clearing done means WaitDone sees this case's completion and not an earlier one. The log is
    // sliced from the size taken before the start, so only this case's requests are compared.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const std::size_t before = h.Requests().size();
        h.done.clear();
        k.start();
        ASSERT_TRUE(h.WaitDone(k.mode));
        EXPECT_TRUE(h.ModeOk(k.mode));
        const auto all = h.Requests();
        EXPECT_EQ(std::vector<Bytes>(all.begin() + std::ptrdiff_t(before), all.end()), k.requests);
    }
    EXPECT_EQ(h.comm->OperationMode(), 5);  // model 60040 keeps the mode it set
    EXPECT_EQ(h.Sim().Holter().rMeasFreq, 1000);
    EXPECT_TRUE(h.Sim().PoweredOff());
    // Both bootloader cases raise the same event, so it is counted twice.
    EXPECT_EQ(h.CountEvents("StartBootloader"), 2);
    EXPECT_EQ(h.comm->FileList().size(), 3u);  // the list was read afresh after the Holter entry
}

// The five noise bytes are skipped while the reader looks for the next header. That gives one
// non-fatal warning whose text carries the count, and the battery reply after the noise is still
// read and handled once.
TEST_P(CommunicatorLink, NoiseBeforeAReplyIsSkippedWithOneWarning) {
    TLinkHarness h(GetParam());
    h.Sim().InjectBeforeNextReply({0x00, 0x33, 0xFF, 0x7E, 0x01});
    h.comm->GetBattery();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    ASSERT_TRUE(WaitFor([&] { return !h.errors.empty(); }));
    ASSERT_EQ(h.errors.size(), 1u);
    EXPECT_EQ(h.errors[0].code, lxWarningSeekHead);
    EXPECT_FALSE(h.errors[0].fatal);
    EXPECT_EQ(h.errors[0].text, QStringLiteral("WarningSeekHead count 5"));
    EXPECT_EQ(h.CountEvents("Battery"), 1);
}

// The bytes start like a header but fail their checksum. The reader reports this without failing
// the mode and goes on searching for the real header.
TEST_P(CommunicatorLink, HeaderWithBadChecksumIsReportedAndSearchGoesOn) {
    TLinkHarness h(GetParam());
    h.Sim().InjectBeforeNextReply({0x10, 0x01, 0x0B, 0x00, 0x07, 0x2A, 0x46});  // checksum should be 0x45
    h.comm->GetBattery();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    ASSERT_TRUE(WaitFor([&] { return h.errors.size() >= 2; }));
    EXPECT_EQ(h.errors[0].code, lxErrorCrcHeader);
    EXPECT_EQ(h.errors[0].text, QStringLiteral("ErrorCrcHeader"));
    EXPECT_FALSE(h.errors[0].fatal);
    // The six bytes after the false sync byte are skipped on the way to the real header.
    EXPECT_EQ(h.errors[1].text, QStringLiteral("WarningSeekHead count 6"));
}

TEST_P(CommunicatorLink, LengthBeyondThePacketBufferIsNotRead) {
    TLinkHarness h(GetParam());
    Bytes fake{0x10, 0x01, 0x88, 0x13, 0x07, 0x2A, 0};  // 5000 bytes claimed
    // The real checksum is filled in, so only the claimed length is wrong and the header still
    // passes its own check.
    fake[6] = HeaderChecksum(fake);
    h.Sim().InjectBeforeNextReply(fake);
    h.comm->GetBattery();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    // A header claiming 5000 bytes, more than the packet buffer holds, is refused at the header.
    // It is counted as a header error, and no packet is read that could fail its CRC.
    EXPECT_EQ(h.CountErrors(lxErrorCrcHeader), 1);
    EXPECT_EQ(h.CountErrors(lxErrorCrc), 0);
}

// The spoiled reply fails only the mode it answers. The queued GetConfiguration still runs and
// succeeds, and the communicator goes back to idle.
TEST_P(CommunicatorLink, PacketCrcErrorIsFatalAndTheNextModeRuns) {
    TLinkHarness h(GetParam());
    h.Sim().CorruptNextReply();
    h.comm->GetBattery();
    h.comm->GetConfiguration();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetConfiguration));
    EXPECT_FALSE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetConfiguration));
    ASSERT_EQ(h.CountErrors(lxErrorCrc), 1);
    EXPECT_EQ(h.errors[0].text, QStringLiteral("DoExecRecvPacked ErrorCRC"));
    EXPECT_TRUE(h.errors[0].fatal);
    EXPECT_EQ(h.CountEvents("Battery"), 0);
    EXPECT_EQ(h.CountEvents("Configuration"), 1);
    EXPECT_TRUE(WaitFor([&] { return h.comm->Idle(); }));
}

// The dropped reply ends GetBattery with a fatal time-out after the short wait. Then the queued
// GetConfiguration runs as normal.
TEST_P(CommunicatorLink, MissingReplyTimesOutAndTheNextModeRuns) {
    TLinkHarness h(GetParam());
    h.comm->SetReplyTimeoutMs(kShortTimeoutMs);
    h.Sim().DropNextReplies(1);
    h.comm->GetBattery();
    h.comm->GetConfiguration();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetConfiguration));
    EXPECT_FALSE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetConfiguration));
    ASSERT_EQ(h.CountErrors(lxErrorTimeout), 1);
    EXPECT_EQ(h.errors[0].text, QStringLiteral("ErrorTimeout"));
    EXPECT_TRUE(h.errors[0].fatal);
}

// Event 15 is logged and raises CableNotConnected. Event 9 raises nothing. The battery exchange
// that is queued behind both events still completes.
TEST_P(CommunicatorLink, UnsolicitedEventsAreHandledAndTheExchangeGoesOn) {
    TLinkHarness h(GetParam());
    h.Sim().PushEvent(15);
    h.Sim().PushEvent(9);  // not one the program acts on
    h.comm->GetBattery();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetBattery));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetBattery));
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CableNotConnected") == 1 && h.CountEvents("Battery") == 1; }));
    EXPECT_TRUE(h.Logged(QStringLiteral("Event Occured 15")));
    // Events 2, 4 and 5 ask for the connect sequence again.
    h.Sim().PushEvent(4);
    h.comm->GetBattery();
    // Event 4 puts the connect sequence in front of the next exchange, so completion is awaited
    // under wmGetRecInfo even though only GetBattery was called.
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetRecInfo));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetRecInfo));
}

// A stream starts with the set-up built from the sampling mode and rate, then the acquire-on
// command, then data polls. Stop ends it with the acquire-off command.
TEST_P(CommunicatorLink, StreamStartsWithSetupAndPollsTheNextSample) {
    TLinkHarness h(GetParam());
    h.comm->SetSamplingMode(SamplingModeOf(em8Mch));
    h.comm->SetMeasFreq(500);
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= 12; }));
    h.comm->Stop();
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    const auto req = h.Requests();
    ASSERT_GE(req.size(), 3u);
    const auto setup = BuildSetConfiguration(h.comm->EcgSetup());
    EXPECT_EQ(req[0], ModuleCommandPayload(8, setup));
    EXPECT_EQ(req[0][8], 0);  // sampling mode of em8Mch
    EXPECT_EQ(req[0][27], 3); // 500 Hz
    EXPECT_EQ(req[1], ModuleCommandPayload(8, BuildAcquireCtr(true)));
    // Each data request asks for the sample after the last one received.
    std::uint32_t next = 0;
    std::size_t replies = 0;
    // Requests that are not polls are skipped. Only as many polls as there were replies are
    // checked, since polls sent after the last reply may still be unanswered.
    for (std::size_t i = 2; i < req.size() && replies < h.ecg.size(); ++i) {
        if (!IsModule(req[i], 3)) continue;
        EXPECT_EQ(req[i], ModuleCommandPayload(2396, BuildEcgDataRequest(next)));
        // A reply starting at 0 with 10 samples makes the next poll ask for sample 10.
        next = h.ecg[replies].StartSample + h.ecg[replies].ECG_Data_Cnt;
        ++replies;
    }
    EXPECT_EQ(h.CountEvents("StartTransfer"), 1);
    // The reply type carries the sampling mode as an offset added to 0x83.
    EXPECT_EQ(h.ecg[0].T, 0x83 + em8Mch);
    EXPECT_EQ(req.back(), ModuleCommandPayload(8, BuildAcquireCtr(false)));
    EXPECT_FALSE(h.comm->Started());
}

// While the emulator drops every ECG reply, the third failed poll ends the stream by itself.
// CancelTransfer is raised, no acquire-off is ever sent, and a later start streams again.
TEST_P(CommunicatorLink, ThreeFailedPollsEndTheStreamWithoutStop) {
    TLinkHarness h(GetParam());
    h.comm->SetReplyTimeoutMs(kShortTimeoutMs);
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= 3; }));
    h.Sim().SetDropEcg(true);
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    EXPECT_TRUE(h.Logged(QStringLiteral("ecgDataRq attempt > 2 break")));
    // Every request is checked, so an acquire-off sent at any point would fail the test.
    for (const auto& r : h.Requests()) EXPECT_FALSE(r == ModuleCommandPayload(8, BuildAcquireCtr(false)));
    EXPECT_FALSE(h.comm->Started());
    // A new start streams again.
    h.Sim().SetDropEcg(false);
    const std::size_t before = h.ecg.size();
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= before + 3; }));
    h.comm->Stop();
    EXPECT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 2; }));
}

TEST_P(CommunicatorLink, CrcErrorEndsTheStreamAtOnceKeepingWhatCameBefore) {
    sim::TSimOptions o;
    o.CrcAtReply = 20;
    // The emulator spoils reply 20. The CRC error ends the stream at once and keeps the 19 blocks
    // that came before it.
    TLinkHarness h(GetParam(), o);
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    EXPECT_EQ(h.ecg.size(), 19u);
    ASSERT_GE(h.CountErrors(lxErrorCrc), 1);
    EXPECT_EQ(h.errors[0].text, QStringLiteral("DoExecRecvPacked ErrorCRC"));
    EXPECT_TRUE(WaitFor([&] { return h.comm->Idle(); }));
    // Answers to the requests sent after the error may still arrive; a new start must
    // not take them for its set-up replies.
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= 19u + 10u; }));
    // Block 19 is the first block of the new stream. Its StartSample of 0 shows the new stream
    // began afresh and was not fed stale answers from the old one.
    EXPECT_EQ(h.ecg[19].StartSample, 0u);
    h.comm->Stop();
    EXPECT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 2; }));
}

// Changing the filters during a stream must put a second set-up request, carrying the new mains
// filter, directly before the next data poll.
TEST_P(CommunicatorLink, FilterChangeResendsTheSetupBeforeTheNextRequest) {
    TLinkHarness h(GetParam());
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= 3; }));
    h.comm->SetFilters(FilterBit(ftAC60));
    const std::size_t before = h.ecg.size();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= before + 3; }));
    h.comm->Stop();
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    const auto req = h.Requests();
    // at ends up as the index of the last set-up request in the log.
    std::size_t setups = 0, at = 0;
    for (std::size_t i = 0; i < req.size(); ++i)
        if (IsModule(req[i], 1)) {
            ++setups;
            at = i;
        }
    ASSERT_EQ(setups, 2u);
    EXPECT_EQ(req[at][7 + 41], 1);  // mains filter 60 Hz
    ASSERT_LT(at + 1, req.size());
    EXPECT_TRUE(IsModule(req[at + 1], 3));
}

// A data reply with a sample count of 0 is reported as a non-fatal error. The next poll asks for
// the same sample again, so no samples are lost.
TEST_P(CommunicatorLink, ReplyWithoutSamplesKeepsTheCurrentSample) {
    TLinkHarness h(GetParam());
    h.comm->StartEcgStream();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= 2; }));
    h.Sim().ZeroCountNextEcg();
    ASSERT_TRUE(WaitFor([&] { return h.CountErrors(lxErrorUnknown) >= 1; }));
    const std::size_t before = h.ecg.size();
    ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= before + 2; }));
    h.comm->Stop();
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    EXPECT_EQ(h.errors[0].text, QStringLiteral("lEcgDataRsp.Cnt = 0"));
    EXPECT_FALSE(h.errors[0].fatal);
    // The samples follow on without a hole.
    for (std::size_t i = 1; i < h.ecg.size(); ++i)
        EXPECT_EQ(h.ecg[i].StartSample, h.ecg[i - 1].StartSample + h.ecg[i - 1].ECG_Data_Cnt) << i;
}

// Seeded noise, events and bad headers, a recorder restart and varying block sizes all happen
// during one stream. Every sample from 0 to 7999 must still be decoded exactly once and carry the
// value the emulator generates.
TEST_P(CommunicatorLink, StreamRidesThroughNoiseEventsRestartAndVaryingSizes) {
    sim::TSimOptions o;
    o.Seed = 7;
    o.NoiseFraction = 0.2;
    o.EventFraction = 0.2;
    o.BadHeaderFraction = 0.05;
    o.RestartAt = 1500;
    o.VarySizes = true;
    o.Cable = cc4AMonopolar;
    TLinkHarness h(GetParam(), o);
    h.comm->SetSamplingMode(SamplingModeOf(em2Mch));
    h.comm->StartEcgStream();
    TEcgReplyDecoder dec(em2Mch);
    // Counting how often each position arrives catches both gaps and duplicates around the
    // restart.
    std::vector<int> seen(8000, 0);
    std::vector<std::int32_t> leadI(8000, 0);
    std::size_t used = 0;
    // drain decodes only the blocks added since its last call, and used keeps its place across the
    // WaitFor polls.
    auto drain = [&] {
        for (; used < h.ecg.size(); ++used) {
            TDecodedBlock b;
            ASSERT_TRUE(dec.Add(h.ecg[used], b));
            for (int i = 0; i < b.Count; ++i) {
                const auto pos = std::size_t(b.Position + i);
                // Positions past the checked range are ignored. The wait ends once the decoder
                // expects position 8000 or later.
                if (pos < seen.size()) {
                    ++seen[pos];
                    leadI[pos] = b.Leads[0][std::size_t(i)];
                }
            }
        }
    };
    ASSERT_TRUE(WaitFor([&] {
        drain();
        return dec.NextExpected() >= 8000;
    }, 15000));
    h.comm->Stop();
    ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
    EXPECT_EQ(h.CountErrors(lxErrorCrc), 0);
    EXPECT_GT(h.CountErrors(lxWarningSeekHead), 0);
    bool restarted = false;
    // Any block after the first that starts at sample 0 shows the restart took place.
    for (std::size_t i = 1; i < h.ecg.size(); ++i) restarted |= h.ecg[i].StartSample == 0;
    EXPECT_TRUE(restarted);
    // A second emulator built from the same options regenerates the words the stream should have
    // carried, for comparison.
    sim::TKelvorSim truth(o, nullptr);
    truth.SetAcquisition(em2Mch, 250, 1);
    for (std::size_t n = 0; n < seen.size(); ++n) {
        ASSERT_EQ(seen[n], 1) << "sample " << n;
        ASSERT_EQ(leadI[n], 50 * (int(truth.Word(0, std::int64_t(n))) - 0x8000)) << "sample " << n;
    }
}

// The file list has three entries, with names, sizes and times from the emulator. A whole file is
// then copied to disk, and part of a file is then read through the data callback.
TEST_P(CommunicatorLink, FilesAreListedCopiedAndReadInPortions) {
    TLinkHarness h(GetParam());
    h.comm->GetFileList();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetFileList));
    const auto files = h.comm->FileList();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[1].rName, "ECG1002.BSE");
    EXPECT_EQ(files[1].rFileSize, 5000 + 2 * 1237);
    EXPECT_EQ(files[1].rFileTime, QDateTime(QDate(2024, 3, 3), QTime(10, 2, 0)));

    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("copy.bse"));
    h.comm->GetFile(files[2], dest);
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetFile));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetFile));
    QFile f(dest);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray got = f.readAll();
    // The copy must match the emulator's content for file 3, byte for byte, at the listed size.
    const Bytes want = sim::TKelvorSim::FileContent(3, files[2].rFileSize);
    EXPECT_EQ(Bytes(got.begin(), got.end()), want);

    std::mutex lock;
    Bytes pieces;
    std::vector<std::uint32_t> positions;
    // The callback runs on the worker thread, so pieces and positions are guarded by lock. The
    // main thread takes the lock before reading them.
    h.comm->OnFileDataEvent = [&](TLMXCommunicator*, const std::uint8_t* d, std::uint32_t pos, std::uint32_t n) {
        std::lock_guard lk(lock);
        positions.push_back(pos);
        pieces.insert(pieces.end(), d, d + n);
    };
    const std::size_t before = h.Requests().size();
    h.comm->GetFilePortion(QString::fromStdString(files[2].rName), 100, 6000);
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetFilePortion));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetFilePortion));
    std::lock_guard lk(lock);
    EXPECT_EQ(pieces, Bytes(want.begin() + 100, want.begin() + 6100));
    // The emulator answers in full what it is asked for, so each piece must be small
    // enough for its reply (1 + 4088 data bytes + 11) to fit the 4096-byte packet buffer.
    const auto all = h.Requests();
    const std::vector<Bytes> asked(all.begin() + std::ptrdiff_t(before), all.end());
    // The 6000 bytes from offset 100 go as 4088 bytes and then 1912, and the second piece starts
    // at 100 + 4088 = 4188.
    EXPECT_EQ(asked, (std::vector<Bytes>{ReadFileRequest("ECG1003.BSE", 100, 4088),
                                         ReadFileRequest("ECG1003.BSE", 4188, 1912)}));
    EXPECT_EQ(positions, (std::vector<std::uint32_t>{100, 4188}));
}

// The listed size is larger than the file, so the reads run dry. The copy then fails, raises the
// data error once and removes the partly written file.
TEST_P(CommunicatorLink, CopyThatRunsOutOfDataEndsAndLeavesNoPartialFile) {
    TLinkHarness h(GetParam());
    TFileInfo liar;
    liar.rName = "ECG1001.BSE";
    liar.rFileSize = 20000;  // the recorder holds 6237 bytes of it
    int errorsRaised = 0;
    h.comm->OnFileDataErrorEvent = [&](TLMXCommunicator*) { ++errorsRaised; };
    QTemporaryDir dir;
    const QString dest = dir.filePath(QStringLiteral("partial.bse"));
    h.comm->GetFile(liar, dest);
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetFile));
    EXPECT_FALSE(h.ModeOk(TLMXCommunicator::wmGetFile));
    EXPECT_EQ(errorsRaised, 1);
    EXPECT_FALSE(QFile::exists(dest));
    // Exactly the portions up to the end and one that came back empty were asked for.
    int reads = 0;
    for (const auto& r : h.Requests()) reads += r[0] == cTypeReadFile;
    EXPECT_EQ(reads, 5);
}

// The block is written to the emulator, then read back into a communicator record that was emptied
// first. Equality therefore shows the read worked, not just the stored record.
TEST_P(CommunicatorLink, PatientBlockIsWrittenAndReadBack) {
    TLinkHarness h(GetParam());
    TPatientInfoRec p;
    p.Birthdate = QDate(1988, 12, 31);
    p.Gender = true;
    p.Height = 181;
    p.Weight = 79;
    p.Name = QString::fromUtf8("Петренко Олег");
    p.Address = QString::fromUtf8("Київ, вул. Січова 1");
    p.Extra = QStringLiteral("x");
    h.comm->SetPatientInfoRec(p);
    h.comm->SetPatientInfo();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmSetPatientInfo));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmSetPatientInfo));
    EXPECT_EQ(h.Sim().Patient(), p);
    const auto req = h.Requests().back();
    // Here the three strings have 13, 19 and 1 characters, so the request is 24 + 2 × 33 = 90
    // bytes.
    EXPECT_EQ(req.size(), 24u + 2 * std::size_t(p.Name.size() + p.Address.size() + p.Extra.size()));
    h.comm->SetPatientInfoRec({});
    h.comm->GetPatientInfo();
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetPatientInfo));
    EXPECT_EQ(h.comm->PatientInfo(), p);
}

// The 2500-byte image goes out in 1024-byte blocks at offsets 0, 1024 and 2048. The last block is
// 2500 − 2048 = 452 bytes. One command comes before the blocks and two come after them.
TEST_P(CommunicatorLink, FirmwareOfBothUnitsGoesInBlocks) {
    TLinkHarness h(GetParam());
    Bytes image(2500);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 7 + 3);
    h.comm->SendFirmware(image);
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmSendFirmware));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmSendFirmware));
    EXPECT_EQ(h.Sim().Firmware(false), image);
    auto req = h.Requests();
    ASSERT_EQ(req.size(), 6u);
    EXPECT_EQ(req[0], Cmd(0x73));
    const std::uint32_t offsets[] = {0, 1024, 2048}, lengths[] = {1024, 1024, 452};
    for (int i = 0; i < 3; ++i) {
        // After the type byte is skipped, the reader takes the offset first and then the length.
        ByteReader r(ByteSpan(req[std::size_t(1 + i)]).subspan(1));
        EXPECT_EQ(req[std::size_t(1 + i)][0], 0xAC);
        EXPECT_EQ(r.u32(), offsets[i]);
        EXPECT_EQ(r.u32(), lengths[i]);
    }
    EXPECT_EQ(req[4], Cmd(0x71));
    EXPECT_EQ(req[5], Cmd(0x77));

    h.comm->SendFirmwareEcg(image);
    ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmSendFirmwareEcg));
    EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmSendFirmwareEcg));
    EXPECT_EQ(h.Sim().Firmware(true), image);
    req = h.Requests();
    // The ECG unit's transfer adds four requests. The first is a command, and the next is the
    // first block.
    ASSERT_EQ(req.size(), 6u + 4u);
    EXPECT_EQ(req[6], Cmd(0x79));
    ByteReader first(ByteSpan(req[7]).subspan(1));
    EXPECT_EQ(first.u32(), 2500u | 0x80000000u);  // the first block names the image size
}

// Destroying the communicator while it waits for a dropped reply must stop the worker without an
// error. Pumping for twice the time-out gives a late time-out error the chance to show.
TEST_P(CommunicatorLink, DestroyingWhileWaitingForAReplyEndsQuietly) {
    TLinkHarness h(GetParam());
    h.comm->SetReplyTimeoutMs(kShortTimeoutMs);
    h.Sim().DropNextReplies(1);
    h.comm->GetBattery();
    ASSERT_TRUE(WaitFor([&] { return h.comm->ExecutingMode() == TLMXCommunicator::wmGetBattery; }));
    h.comm.reset();  // the worker leaves its wait instead of running into the time-out
    Pump(2 * kShortTimeoutMs);
    EXPECT_TRUE(h.errors.empty());  // no time-out reaches anyone after the communicator is gone
}

TEST_P(CommunicatorLink, DestroyingAtAnyStepOfTheConnectSequenceEndsCleanly) {
    // Replies of the connect sequence of a Holter model, in order; 0 destroys before any
    // reply came. The communicator is destroyed while the worker holds each reply.
    const std::uint8_t steps[] = {0, cRecInfoRecType, cTypeOperationMode, cTypeRecordingState, cTypeHolterParams,
                                  cTypePatientInfo, cTypeBatteryInfo};
    for (const std::uint8_t step : steps) {
        SCOPED_TRACE(int(step));
        TLinkHarness h(GetParam());
        std::atomic<bool> held{false};
        // The hook holds the worker inside the chosen reply, so reset below runs while that reply
        // is still being handled.
        h.comm->OnRecvPacket = [&](TBaseCommunicator*, ByteSpan p) {
            if (p[0] != step) return;
            held = true;
            // Long enough for the main thread to be inside the destructor when the
            // worker goes on with this reply.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        h.comm->GetRecInfo();
        if (step != 0) {
            ASSERT_TRUE(WaitFor([&] { return held.load(); }));
        }
        h.comm.reset();
        // Lets any queued error delivery run before the check.
        Pump(50);
        EXPECT_TRUE(h.errors.empty());
    }
}

TEST_P(CommunicatorLink, AStopAfterAStartWinsAndOnlyOneChainPolls) {
    // Each order is issued while the worker is held up by an unanswered request, so
    // the starts are still queued when the stop or the second start comes.
    struct Case {
        const char* name;
        std::vector<char> calls;  // 's' StartEcgStream, 'x' Stop
    };
    const Case cases[] = {
        {"start, stop", {'s', 'x'}},
        {"start, start", {'s', 's'}},
        {"start, start, stop", {'s', 's', 'x'}},
        {"stop, start, stop", {'x', 's', 'x'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TLinkHarness h(GetParam());
        h.comm->SetReplyTimeoutMs(kShortTimeoutMs);
        h.Sim().DropNextReplies(1);
        h.comm->GetBattery();  // waits out the time-out, with the calls below queued behind it
        for (char call : c.calls) call == 's' ? h.comm->StartEcgStream() : h.comm->Stop();
        ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 1; }));
        EXPECT_FALSE(h.comm->Started());
        // No chain is left polling once the stream reported its end.
        ASSERT_TRUE(WaitFor([&] { return h.comm->Idle(); }));
        // The request count must not change over 300 ms of pumping. This shows that no poll chain
        // outlived the end of the stream.
        const std::size_t requests = h.Requests().size();
        Pump(300);
        EXPECT_EQ(h.Requests().size(), requests);
        EXPECT_FALSE(h.Sim().Acquiring());
        // The next start streams again, and its stop ends it. The short time-out only served
        // to hold the worker up; on a busy machine it would fail the polls of this stream.
        h.comm->SetReplyTimeoutMs(TLMXCommunicator::cDefaultReplyTimeoutMs);
        const std::size_t got = h.ecg.size();
        h.comm->StartEcgStream();
        ASSERT_TRUE(WaitFor([&] { return h.ecg.size() >= got + 3; }));
        h.comm->Stop();
        ASSERT_TRUE(WaitFor([&] { return h.CountEvents("CancelTransfer") == 2; }));
        ASSERT_TRUE(WaitFor([&] { return h.comm->Idle(); }));
        const std::size_t after = h.Requests().size();
        Pump(300);
        EXPECT_EQ(h.Requests().size(), after);
        // The log ends with acquire-off, so the stop was the last thing sent on the link.
        EXPECT_EQ(h.Requests().back(), ModuleCommandPayload(8, BuildAcquireCtr(false)));
    }
}

TEST_P(CommunicatorLink, PatientBlockTooLongForAPacketFailsAtOnce) {
    // 24 bytes plus two per character: 32750 characters make a packet of exactly
    // 65535 bytes, one more character makes one that cannot be framed.
    struct Case {
        int nameLength;
        bool sent;
    };
    for (const Case c : {Case{32750, true}, Case{32751, false}}) {
        SCOPED_TRACE(c.nameLength);
        TLinkHarness h(GetParam());
        TPatientInfoRec p;
        p.Name = QString(c.nameLength, QLatin1Char('a'));
        h.comm->SetPatientInfoRec(p);
        h.comm->SetPatientInfo();
        // GetBattery is queued behind the patient block, so its success shows that a failed send
        // ends only its own mode.
        h.comm->GetBattery();
        ASSERT_TRUE(h.WaitDone(TLMXCommunicator::wmGetBattery));
        EXPECT_TRUE(h.ModeOk(TLMXCommunicator::wmGetBattery));
        EXPECT_EQ(h.ModeOk(TLMXCommunicator::wmSetPatientInfo), c.sent);
        const auto req = h.Requests();
        const bool arrived = std::any_of(req.begin(), req.end(), [](const Bytes& r) { return r[0] == cTypePatientInfo; });
        EXPECT_EQ(arrived, c.sent);
        if (c.sent) {
            EXPECT_TRUE(h.errors.empty());
            EXPECT_EQ(h.Sim().Patient().Name.size(), c.nameLength);
        } else {
            ASSERT_EQ(h.errors.size(), 1u);
            EXPECT_EQ(h.errors[0].code, lxErrorUnknown);
            EXPECT_TRUE(h.errors[0].fatal);
            // 32751 characters give 24 + 65502 = 65526 payload bytes, and the 11 frame bytes
            // around them make 65537. With 32750 characters the total is 65535.
            EXPECT_EQ(h.errors[0].text, QStringLiteral("SendPacket size 65537 > 65535"));
        }
    }
}

// TransportName gives each instance a readable suffix in test names.
INSTANTIATE_TEST_SUITE_P(Transports, CommunicatorLink, ::testing::Values(Transport::Tcp, Transport::Pty), TransportName);
