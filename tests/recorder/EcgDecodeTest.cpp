// Decoding ECG data replies into leads: formulas, scale, positions, gaps and the
// encode-mode and cable tables that set the layout.
#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/protocol/Bytes.h"

#include <gtest/gtest.h>

#include <array>

using namespace kelvor;

namespace {

// A reply as the recorder lays it out: samples at ECG_Data_Offset, interleaved by channel.
TEcgDataCmdRsp Reply(TDataEncodeMode mode, std::uint32_t start, const std::vector<std::vector<int>>& frames,
                     std::uint8_t dataOffset = 40) {
    // Reply builds the header, pads up to the data offset, appends the samples and parses the
    // bytes back with TEcgDataCmdRsp::Read, so each test decodes through the same parser as a
    // received reply.
    Bytes rec;
    TEcgDataCmdRsp h;
    h.T = std::uint8_t(0x83 + mode);
    h.StartSample = start;
    h.ECG_Data_Offset = dataOffset;
    h.ECG_Data_Cnt = std::uint16_t(frames.size());
    // The high bit is set over the rate 75, and the first test expects the decoder to report
    // HeartRate 75 from this word.
    h.HeartRate = 0x8000 | 75;
    h.WriteHeader(rec);
    // Zero padding from the end of the header up to dataOffset puts the first sample at
    // ECG_Data_Offset.
    rec.resize(dataOffset, 0);
    ByteWriter w(rec);
    // Each sample is stored as an unsigned word offset by 0x8000, so -3 goes out as 0x7FFD, and
    // the expected leads show the decoder removes that offset. The channels of one frame are
    // written together, one frame after another.
    for (const auto& f : frames)
        for (int v : f) w.u16(std::uint16_t(0x8000 + v));
    return TEcgDataCmdRsp::Read(rec, 0);
}

}  // namespace

TEST(EcgDecode, MonopolarLeadsFromTwoRecordedChannels) {
    TEcgReplyDecoder d(em2Mch);
    TDecodedBlock b;
    ASSERT_TRUE(d.Add(Reply(em2Mch, 0, {{4096, 0}, {100, 301}, {-3, 5}}), b));
    ASSERT_EQ(b.Leads.size(), 6u);
    // 1 mV on channel I at gain code 1 is 204800 units.
    EXPECT_EQ(b.Leads[0][0], 204800);
    // I, II, III, aVR, aVL, aVF for w0 = 100, w1 = 301 (k = 50).
    const std::vector<int> want = {5000, 15050, 10050, -10025, -2525, 12550};
    // Traced for frame 1 with k = 50: III = (301 - 100) * 50 = 10050, aVR = -(100 + 301) * 50 / 2
    // = -10025, aVF = (2*301 - 100) * 50 / 2 = 12550.
    for (int L = 0; L < 6; ++L) EXPECT_EQ(b.Leads[std::size_t(L)][1], want[std::size_t(L)]) << L;
    EXPECT_EQ(b.HeartRate, 75);
}

TEST(EcgDecode, HalvesRoundToEvenAndInversionAndGainScale) {
    TEcgReplyDecoder d(em2Mch);
    d.SetGainCode(4);  // gain 6: k = 100 / 6
    TDecodedBlock b;
    ASSERT_TRUE(d.Add(Reply(em2Mch, 0, {{3, 0}, {9, 0}}), b));
    EXPECT_EQ(b.Leads[0][0], 50);   // 3 * 16.67 = 50.0
    EXPECT_EQ(b.Leads[0][1], 150);
    TEcgReplyDecoder e(em2Mch);
    e.SetInvert(true);
    ASSERT_TRUE(e.Add(Reply(em2Mch, 0, {{1, 0}}), b));
    EXPECT_EQ(b.Leads[0][0], -50);
    EXPECT_EQ(b.Leads[4][0], -50);  // aVL = (2*1 - 0) * -50 / 2
    TEcgReplyDecoder f(em2Mch);
    f.SetGainCode(6);  // gain 12: (2*1 - 0) * 8.333 / 2 = 8.33; -(1) * 8.33 / 2 = -4.17
    ASSERT_TRUE(f.Add(Reply(em2Mch, 0, {{1, 0}}), b));
    // -4.17 becomes -4, so the result is rounded to nearest and not floored, which would give -5.
    EXPECT_EQ(b.Leads[3][0], -4);
}

TEST(EcgDecode, TwelveLeadsTakeV1ToV6FromChannelsTwoToSeven) {
    TEcgReplyDecoder d(em8Mch);
    TDecodedBlock b;
    ASSERT_TRUE(d.Add(Reply(em8Mch, 0, {{1, 2, 3, 4, 5, 6, 7, 8}}), b));
    ASSERT_EQ(b.Leads.size(), 12u);
    // Leads 6 to 11 are V1 to V6 and take channels 2 to 7 one to one: V1 = 3 * 50 = 150 and V6 = 8
    // * 50 = 400.
    for (int v = 0; v < 6; ++v) EXPECT_EQ(b.Leads[std::size_t(6 + v)][0], 50 * (3 + v));
}

TEST(EcgDecode, BipolarChannelsAreLeads) {
    TEcgReplyDecoder d(em3Bch5);
    TDecodedBlock b;
    // Bipolar channels pass straight through as leads with only the scale applied, so -7 * 50 =
    // -350 and 1 * 50 = 50; no lead is derived.
    ASSERT_TRUE(d.Add(Reply(em3Bch5, 0, {{7, -7, 1}}), b));
    ASSERT_EQ(b.Leads.size(), 3u);
    EXPECT_EQ(b.Leads[1][0], -350);
    EXPECT_EQ(b.Leads[2][0], 50);
}

TEST(EcgDecode, PositionsFollowRestartsGapsAndDropFarJumps) {
    TEcgReplyDecoder d(em1Bch1);
    TDecodedBlock b;
    std::string why;
    ASSERT_TRUE(d.Add(Reply(em1Bch1, 0, std::vector<std::vector<int>>(100, {1})), b));
    // A StartSample lower than the last one is taken as a restarted counter, and the block is
    // placed right after the 100 samples already decoded.
    ASSERT_TRUE(d.Add(Reply(em1Bch1, 0, std::vector<std::vector<int>>(10, {2})), b));  // counter restarted
    EXPECT_EQ(b.Position, 100);
    // After the restart the counter should read 10. A value of 30 means 20 samples were lost, so
    // the block lands at stream position 110 + 20 = 130, and GapStart marks where the hole begins.
    ASSERT_TRUE(d.Add(Reply(em1Bch1, 30, std::vector<std::vector<int>>(5, {3})), b, &why));  // skips 20
    EXPECT_EQ(b.GapStart, 110);
    EXPECT_EQ(b.Position, 130);
    EXPECT_EQ(why, "fStartSample <> fPrevStartSample 20");
    // Counter 10036 maps to stream position 10136, which is 10001 past the expected 135 and over
    // the 10000 limit, so Add refuses the block and it does not move the expected position.
    EXPECT_FALSE(d.Add(Reply(em1Bch1, 35 + 10001, {{4}}), b, &why));  // the counter runs 100 behind the stream
    EXPECT_EQ(why, "lEcgData.StartSample - fPrevStartSample > 10000");
    EXPECT_EQ(d.NextExpected(), 135);
}

// After a restart the recorder's counter lags the stream position by everything
// received before it; the jump guard measures in stream positions all the same.
TEST(EcgDecode, JumpGuardAfterACounterRestartMeasuresStreamPositions) {
    struct Case {
        std::uint32_t jump;  // samples skipped after position 5010
        bool taken;
    };
    // The limit is inclusive: a jump of exactly 10000 is taken and 10001 is not.
    for (const Case c : {Case{10000, true}, Case{10001, false}, Case{14000, false}}) {
        SCOPED_TRACE(c.jump);
        TEcgReplyDecoder d(em1Bch1);
        TDecodedBlock b;
        for (std::uint32_t s = 0; s < 5000; s += 1000)
            ASSERT_TRUE(d.Add(Reply(em1Bch1, s, std::vector<std::vector<int>>(1000, {1})), b));
        ASSERT_TRUE(d.Add(Reply(em1Bch1, 0, std::vector<std::vector<int>>(10, {1})), b));  // restart: counter 0 is 5000
        ASSERT_EQ(d.NextExpected(), 5010);
        EXPECT_EQ(d.Add(Reply(em1Bch1, 10 + c.jump, {{2}}), b), c.taken);
        // An accepted one-sample block moves the next position to 5010 + jump + 1, for example
        // 15011 for a jump of 10000.
        EXPECT_EQ(d.NextExpected(), c.taken ? 5010 + c.jump + 1 : 5010);
    }
}

// Every output value is round(x) with halves to even; the gain codes 2, 3 and 5
// give k = 100/3, 25 and 12.5, where thirds, quarters and halves of a unit occur.
TEST(EcgDecode, LeadsRoundToNearestWithHalvesToEvenAtEveryGain) {
    struct Case {
        int gainCode;
        int w0, w1;
        std::array<int, 6> want;  // I, II, III, aVR, aVL, aVF
    };
    // The 983/-1 row drives III and aVL to -32800 and 32783, which lie outside the 16-bit range,
    // and expects them unclipped.
    const Case cases[] = {
        // k = 100/3: 33.3 -> 33, 66.7 -> 67, -16.7 -> -17; 983 k = 32766.7 -> 32767
        {2, 1, 0, {33, 0, -33, -17, 33, -17}},
        {2, 1, 2, {33, 67, 33, -50, 0, 50}},
        {2, 983, -1, {32767, -33, -32800, -16367, 32783, -16417}},
        // k = 25: III exact, the others halves: -12.5 -> -12, -37.5 -> -38, 37.5 -> 38
        {3, 1, 0, {25, 0, -25, -12, 25, -12}},
        {3, 1, 2, {25, 50, 25, -38, 0, 38}},
        // k = 12.5: 12.5 -> 12, 37.5 -> 38, -12.5 -> -12, aVR -25, aVL 31.25 -> 31, aVF -6.25 -> -6
        {5, 1, 0, {12, 0, -12, -6, 12, -6}},
        {5, 3, 1, {38, 12, -25, -25, 31, -6}},
        {5, -1, -3, {-12, -38, -25, 25, 6, -31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gain code " << c.gainCode << " w0 " << c.w0 << " w1 " << c.w1);
        TEcgReplyDecoder d(em2Mch);
        d.SetGainCode(c.gainCode);
        TDecodedBlock b;
        ASSERT_TRUE(d.Add(Reply(em2Mch, 0, {{c.w0, c.w1}}), b));
        for (int L = 0; L < 6; ++L) EXPECT_EQ(b.Leads[std::size_t(L)][0], c.want[std::size_t(L)]) << "lead " << L;
    }
}

TEST(EcgDecode, CountsBeyondTheRecordAreCut) {
    TEcgReplyDecoder d(em8Mch);
    TEcgDataCmdRsp r = Reply(em8Mch, 0, {{1, 1, 1, 1, 1, 1, 1, 1}}, 250);
    r.ECG_Data_Cnt = 5000;  // the recorder claims more than the record holds
    TDecodedBlock b;
    ASSERT_TRUE(d.Add(r, b));
    // One frame of eight 16-bit channels takes 16 bytes, so the count is cut to (2392 - 250) / 16
    // = 133 frames, with integer division dropping the partial frame.
    EXPECT_EQ(b.Count, int((2392 - 250) / 16));
    EXPECT_EQ(d.NextExpected(), b.Count);
}

TEST(EcgTables, CablesSelectModesAndRecorderCodes) {
    struct Case {
        int cable;
        std::optional<TDataEncodeMode> mode;
        std::uint8_t code;
    };
    // The 0x80 bit on a cable code is ignored, so cc10IMonopolar | 0x80 gives em8Mch and code 6.
    // An unknown cable such as 99 gets no mode and code 0, and cc5CBipolar has a recorder code but
    // no encode mode.
    const Case cases[] = {{ccNone, std::nullopt, 0}, {cc2F, em1Bch1Finger, 13}, {cc3AS, em2Mch, 11},
                          {cc5CBipolar, std::nullopt, 7}, {cc5I3Bipolar, em3Bch5, 23}, {cc7AMonopolar, em5Mch, 3},
                          {cc10AMonopolar, em8Mch, 5}, {cc10IMonopolar | 0x80, em8Mch, 6}, {99, std::nullopt, 0}};
    for (const auto& c : cases) {
        const auto info = CableInfo(c.cable);
        EXPECT_EQ(info.EncodeMode, c.mode) << c.cable;
        EXPECT_EQ(info.RecorderCode, c.code) << c.cable;
    }
    // CableFromRecorderCode maps recorder codes back to cables, and a code with no cable, such as
    // 200, gives ccNone.
    EXPECT_EQ(CableFromRecorderCode(5), cc10AMonopolar);
    EXPECT_EQ(CableFromRecorderCode(8), cc7CBipolar);
    EXPECT_EQ(CableFromRecorderCode(200), ccNone);
}

TEST(EcgTables, EncodeModesGiveLayoutAndSamplingMode) {
    struct Case {
        TDataEncodeMode mode;
        int recorded, leads;
        std::uint8_t sampling;
        std::vector<std::string> firstNames;
    };
    // em8MchResp records nine channels but outputs the same twelve leads as em8Mch, and bipolar
    // em2Bch names its leads by number.
    const Case cases[] = {
        {em8Mch, 8, 12, 0, {"I", "II", "III", "aVR", "aVL", "aVF", "V1"}},
        {em3Mch, 3, 7, 11, {"I", "II", "III", "aVR", "aVL", "aVF", "V1"}},
        {em5Mch, 5, 9, 13, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3"}},
        {em2Bch, 2, 2, 9, {"1", "2"}},
        {em8MchResp, 9, 12, 1, {"I"}},
    };
    for (const auto& c : cases) {
        const auto info = EncodeModeInfo(c.mode);
        ASSERT_TRUE(info) << c.mode;
        EXPECT_EQ(info->RecordedChannels, c.recorded);
        EXPECT_EQ(info->OutputLeads, c.leads);
        EXPECT_EQ(SamplingModeOf(c.mode), c.sampling);
        // Sampling modes round-trip. em8Mch uses sampling mode 0, which is also what
        // SamplingModeOf returns for em1Bch2, a mode with no layout, and 0 maps back to em8Mch.
        EXPECT_EQ(EncodeModeFromSamplingMode(c.sampling), c.mode);
        const auto names = OutputLeadNames(*info);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(c.firstNames.size())), c.firstNames);
    }
    EXPECT_FALSE(EncodeModeInfo(em1Bch2));
    EXPECT_EQ(SamplingModeOf(em1Bch2), 0);
}
