// The driver over a scripted chip: hand-built packets in, ReadBuf values, posted
// notifications and the commands written to the sensor out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "HandPackets.h"
#include "ScriptedChip.h"
#include "sensor/core/ProbixDriver.h"

using namespace probix;
using namespace probixtest;

namespace {

struct Note {
    platform::WindowHandle window;
    unsigned message;
    platform::WParam w;
    platform::LParam l;
    bool operator==(const Note&) const = default;
};

constexpr platform::WindowHandle kWindow = 0x501;

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = std::make_unique<TScriptedChip>();
        chip = c.get();
        driver = std::make_unique<TProbixDriver>(std::move(c), clock, [this](auto w, unsigned m, auto wp, auto lp) {
            std::lock_guard lock(notesMutex);
            notes.push_back({w, m, wp, lp});
            return true;
        });
        ASSERT_TRUE(driver->connect());
        ASSERT_EQ(driver->installNotifyWndHandle(kWindow), 0);
        chip->clearWritten();
    }

    // Bytes arrive, 40 ms pass, the poll runs.
    void deliver(const std::vector<std::uint8_t>& bytes) {
        chip->push(bytes);
        clock.advance(40);
        driver->poll();
    }
    // The link reports "flowing" on the first poll that sees data.
    void bringLinkUp() {
        deliver(kStatusIdle);
        ASSERT_EQ(driver->linkState(), LinkState::lsFlowing);
        takeNotes();
    }
    std::vector<std::int16_t> readAll() {
        std::vector<std::int16_t> out(8192);
        out.resize(static_cast<std::size_t>(driver->readBuf(out.data(), static_cast<std::int32_t>(out.size()))));
        return out;
    }
    std::vector<Note> takeNotes() {
        std::lock_guard lock(notesMutex);
        return std::exchange(notes, {});
    }
    static Note note(platform::WParam w, platform::LParam l) { return {kWindow, kNotifyMessage, w, l}; }
    std::vector<std::uint8_t> commands(std::initializer_list<std::uint8_t> codes) {
        std::vector<std::uint8_t> bytes;
        for (auto c : codes) bytes.insert(bytes.end(), {0x30, c});
        return bytes;
    }

    TManualClock clock{1'000'000};
    TScriptedChip* chip = nullptr;
    std::unique_ptr<TProbixDriver> driver;
    std::mutex notesMutex;
    std::vector<Note> notes;
};

std::vector<std::int16_t> repeat(std::int16_t v, int n) { return std::vector<std::int16_t>(n, v); }

}  // namespace

// Catches: high and low byte swapped, the high nibble not masked, the 2048 offset missing.
TEST_F(DriverTest, SamplePacketDecodesToTheTwelveBitValuesLessMidScale) {
    deliver(kSamplePacket);
    EXPECT_EQ(readAll(), kSamplePacketValues);
    EXPECT_DOUBLE_EQ(driver->batteryVolts(), 3039.0 / 4096.0 * 5.0);
    EXPECT_EQ(driver->badChecksumCount(), 0u);
}

// Catches: the checksum not checked, or summed without the start byte.
TEST_F(DriverTest, PacketWithAChecksumOffByOneAddsNoSamples) {
    for (int delta : {-1, +1}) {
        auto bad = kSamplePacket;
        bad.back() = static_cast<std::uint8_t>(bad.back() + delta);
        deliver(bad);
        EXPECT_TRUE(readAll().empty()) << delta;
    }
    // Counted once each at least (false starts inside the bad packets count too).
    EXPECT_GE(driver->badChecksumCount(), 2u);
    deliver(kFlatPacket);  // and the parser is in step again
    EXPECT_EQ(readAll(), repeat(kFlatPacketValue, 16));
}

// Catches: a false start byte in the garbage swallowing the real packet behind it,
// and a zero length sending the parser past its buffer.
TEST_F(DriverTest, GarbageBeforeAPacketIsSkipped) {
    const std::vector<std::vector<std::uint8_t>> garbage = {
        {0x00, 0x12, 0xD1, 0xFF, 0x7F},  // no start byte
        {0x33},                          // a start byte whose length is the real start byte
        {0x33, 0x05, 0xD1, 0x01},        // a short false packet reaching into the real one
        {0x33, 0xFF},                    // a false packet longer than everything that follows
        {0x33, 0x00},                    // a length of zero
        {0x33, 0x24, 0xD1},              // a false header of the right kind
    };
    for (const auto& g : garbage) {
        deliver(concat({g, kSamplePacket}));
        // The line goes on; a false packet longer than the real one waits for its bytes.
        deliver(std::vector<std::uint8_t>(260, 0x00));
        EXPECT_EQ(readAll(), kSamplePacketValues) << "garbage of " << g.size() << " bytes starting " << int(g[0]);
    }
}

// Catches: parser state kept per read instead of across reads.
TEST_F(DriverTest, PacketSplitAcrossTwoReadsDecodesAtEveryCut) {
    for (std::size_t cut = 1; cut < kSamplePacket.size(); ++cut) {
        deliver({kSamplePacket.begin(), kSamplePacket.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_TRUE(readAll().empty()) << cut;
        deliver({kSamplePacket.begin() + static_cast<std::ptrdiff_t>(cut), kSamplePacket.end()});
        EXPECT_EQ(readAll(), kSamplePacketValues) << "cut after byte " << cut;
    }
}

// Catches: reading the battery bytes at payload[33..34] of a packet that has only 4
// bytes of payload (past the end of the packet), or taking its bytes as samples.
TEST_F(DriverTest, SamplePacketOfTheWrongLengthIsDropped) {
    // L = 5: 0xD1 and four bytes; checksum 0x33 + 0x05 + 0xD1 + 0x10 + 0x08 + 0x10 + 0x08 = 0x141 -> 0x41.
    deliver(concat({{0x33, 0x05, 0xD1, 0x10, 0x08, 0x10, 0x08, 0x41}, kFlatPacket}));
    EXPECT_EQ(readAll(), repeat(kFlatPacketValue, 16));
}

// Catches: status reports taken from the bytes of a damaged packet: its payload
// would press and release the button.
TEST_F(DriverTest, DamagedPacketCannotPressTheButton) {
    bringLinkUp();
    // 0xD1 whose sample bytes read (0x30, 0x10) eight times, then (0x30, 0x00) eight
    // times; its checksum would be 0x33 + 0x24 + 0xD1 + 16 * 0x30 + 8 * 0x10 = 0x4A8 -> 0xA8.
    std::vector<std::uint8_t> damaged = {0x33, 0x24, 0xD1, 0x00};
    for (int j = 0; j < 16; ++j) damaged.insert(damaged.end(), {0x30, static_cast<std::uint8_t>(j < 8 ? 0x10 : 0x00)});
    damaged.insert(damaged.end(), {0x00, 0x00, 0xA9});
    deliver(concat({damaged, kFlatPacket}));
    EXPECT_TRUE(takeNotes().empty());
    EXPECT_EQ(readAll(), repeat(kFlatPacketValue, 16));
    damaged.back() = 0xA8;  // the same bytes intact are samples, not button reports
    deliver(damaged);
    EXPECT_EQ(readAll(), repeat(0x030 - 2048, 16));
    EXPECT_TRUE(takeNotes().empty());
}

// Catches: a full ring read as empty, and the wrapped-around span returned out of order.
TEST(SampleRing, OverflowDropsTheOldestAndKeepsArrivalOrder) {
    TSampleRing ring;
    std::vector<std::uint16_t> in(TSampleRing::kCapacity + 100);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint16_t>(i % 4096);
    ring.push({in.data(), static_cast<std::size_t>(TSampleRing::kCapacity)});
    EXPECT_EQ(ring.size(), TSampleRing::kCapacity) << "a full ring is not an empty one";
    ring.push({in.data() + TSampleRing::kCapacity, 100});
    std::vector<std::int16_t> out(5000);
    ASSERT_EQ(ring.read(out.data(), 5000), TSampleRing::kCapacity);
    for (int i = 0; i < TSampleRing::kCapacity; ++i)
        ASSERT_EQ(out[i], static_cast<std::int16_t>(in[i + 100] - 2048)) << i;
    EXPECT_EQ(ring.droppedCount(), 100u);
    EXPECT_EQ(ring.read(out.data(), 1), 0);
}

// Catches: ReadBuf copying more than asked, or losing the rest.
TEST_F(DriverTest, ReadBufTakesAtMostCountAndLeavesTheRest) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 2; ++i) bytes.insert(bytes.end(), kFlatPacket.begin(), kFlatPacket.end());
    deliver(bytes);
    std::vector<std::int16_t> buf(40, 99);
    // 32 waiting: 10, then 15, then the last 7; nothing past the count is touched.
    EXPECT_EQ(driver->readBuf(buf.data(), 10), 10);
    EXPECT_EQ(buf[10], 99);
    EXPECT_EQ(driver->readBuf(buf.data(), 15), 15);
    EXPECT_EQ(driver->readBuf(buf.data(), 40), 7);
    EXPECT_EQ(driver->readBuf(buf.data(), 40), 0);
    deliver(kFlatPacket);
    EXPECT_EQ(driver->readBuf(nullptr, 10), 0);
    EXPECT_EQ(driver->readBuf(buf.data(), -1), 0);
    EXPECT_EQ(driver->readBuf(buf.data(), 16), 16);
}

// Catches: state 0 reported again and again, the wake-up not sent on every poll.
TEST_F(DriverTest, SilentSensorReportsNoDataOnceThenDataStoppedEveryHalfSecond) {
    for (int i = 0; i < 40; ++i) deliver({});  // 1.6 s of polls, each 40 ms + the 10 ms wake-up pause
    const auto got = takeNotes();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], note(1, 0));
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], note(1, 2)) << i;
    EXPECT_EQ(got.size(), 4u) << "one report per 500 ms";
    std::vector<std::uint8_t> wakeUps;
    for (int i = 0; i < 40; ++i) wakeUps.insert(wakeUps.end(), {0x30, 0x63});
    EXPECT_EQ(chip->written(), wakeUps);
    EXPECT_EQ(driver->linkState(), LinkState::lsStopped);
}

// Catches: idle line bytes taken for data; the battery not reported with the link.
TEST_F(DriverTest, LinkFollowsTheDataAndReportsTheBatteryWithIt) {
    deliver(concat({kBatteryPacket3039, kStatusIdle}));
    EXPECT_EQ(takeNotes(), (std::vector<Note>{note(1, 1), note(2, 371)}));
    chip->clearWritten();
    // 0xFF and 0x7F come from an idle line; 600 ms of them is 600 ms without data.
    for (int i = 0; i < 15; ++i) deliver({0xFF, 0x7F});
    EXPECT_EQ(takeNotes(), std::vector<Note>{note(1, 2)});
    EXPECT_EQ(driver->linkState(), LinkState::lsStopped);
    // Woken once more than 333 ms passed without data.
    const auto w = chip->written();
    ASSERT_FALSE(w.empty());
    EXPECT_EQ(w[0], 0x30);
    EXPECT_EQ(w[1], 0x63);
    deliver(kStatusIdle);
    for (int i = 0; i < 13; ++i) deliver(kStatusIdle);
    EXPECT_EQ(takeNotes(), (std::vector<Note>{note(1, 1), note(2, 371)}));
}

// Catches: plain rounding instead of ties to even, and the wrong scale.
TEST_F(DriverTest, BatteryIsReportedInHundredthsOfAVoltRoundedHalfToEven) {
    struct Case {
        std::vector<std::uint8_t> packet;
        platform::LParam centivolts;
    };
    const Case cases[] = {{kBatteryPacket3039, 371}, {kBatteryPacket512, 62},  // 62.5
                          {kBatteryPacket1536, 188},                             // 187.5
                          {kBatteryPacketUsb, 0},    {kSamplePacket, 371}};
    for (const auto& c : cases) {
        deliver(concat({c.packet, kStatusIdle}));
        clock.advance(500);
        deliver(kStatusIdle);
        const auto got = takeNotes();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), note(2, c.centivolts));
        readAll();
    }
}

// Catches: a report per status byte instead of per press; the one-second gap not kept;
// a press counted before the link is up.
TEST_F(DriverTest, ButtonIsReportedOnReleaseAtMostOncePerSecond) {
    deliver(concat({kStatusButton, kStatusIdle}));  // the link was not up yet when it came
    takeNotes();
    deliver(kStatusIdle);
    ASSERT_EQ(driver->linkState(), LinkState::lsFlowing);
    deliver(concat({kStatusButton, kStatusButton, kStatusButton}));
    EXPECT_TRUE(takeNotes().empty()) << "reported on release, not on press";
    deliver(concat({kStatusOtherBits}));
    EXPECT_EQ(takeNotes(), std::vector<Note>{note(0, 0)});
    // A second press 200 ms later is not reported, one 1.1 s after the first is.
    clock.advance(160);
    deliver(concat({kStatusButton, kStatusIdle}));
    EXPECT_TRUE(takeNotes().empty());
    clock.advance(900);
    deliver(concat({kStatusButton, kStatusIdle}));
    auto got = takeNotes();
    std::erase_if(got, [](const Note& n) { return n.w != 0; });
    EXPECT_EQ(got, std::vector<Note>{note(0, 0)});
}

// Catches: the button ignored while acquiring (it stops a recording), and the press
// that stopped a recording starting the next one at once.
TEST_F(DriverTest, ButtonStopsARecordingAndIsQuietForASecondAfterClosePort) {
    bringLinkUp();
    ASSERT_TRUE(driver->openPort());
    takeNotes();
    deliver(concat({kStatusButton, kStatusIdle}));
    EXPECT_EQ(takeNotes(), std::vector<Note>{note(0, 0)});
    clock.advance(2000);
    driver->closePort();
    deliver(concat({kStatusButton, kStatusIdle}));
    auto got = takeNotes();
    std::erase_if(got, [](const Note& n) { return n.w != 0; });
    EXPECT_TRUE(got.empty());
    clock.advance(1000);
    deliver(concat({kStatusButton, kStatusIdle}));
    got = takeNotes();
    std::erase_if(got, [](const Note& n) { return n.w != 0; });
    EXPECT_EQ(got, std::vector<Note>{note(0, 0)});
}

// Catches: stale samples handed to a new recording; the start command not sent;
// the indicators not switched off first.
TEST_F(DriverTest, OpenPortSwitchesIndicatorsOffStartsTheSensorAndDiscardsOldSamples) {
    deliver(kSamplePacket);
    ASSERT_TRUE(driver->openPort());
    EXPECT_TRUE(driver->acquiring());
    EXPECT_TRUE(readAll().empty());
    const auto expected = concat({commands({0x68, 0x68, 0x68, 0x68, 0x68}), commands({0x68, 0x68, 0x68, 0x68, 0x68}),
                                  commands({0x61, 0x61, 0x61, 0x61, 0x61})});
    EXPECT_EQ(chip->written(), expected);
    deliver(kFlatPacket);
    EXPECT_EQ(readAll(), repeat(kFlatPacketValue, 16));

    chip->clearWritten();
    driver->closePort();
    EXPECT_FALSE(driver->acquiring());
    EXPECT_EQ(chip->written(), commands({0x62, 0x62, 0x62, 0x62, 0x62}));
}

// Catches: OpenPort reporting success to a sensor that never got the start command.
TEST_F(DriverTest, OpenPortFailsWhenTheStartCommandCannotBeWritten) {
    chip->writesFail = true;
    EXPECT_FALSE(driver->openPort());
    EXPECT_FALSE(driver->acquiring());
}

// Catches: bit 7 not following the momentary flag, or the steady command not following.
TEST_F(DriverTest, IndicatorsAreSentMomentaryThenSteadyFiveTimesEach) {
    struct Case {
        bool a, b, c, momentary;
        std::uint8_t first, then;
    };
    const Case cases[] = {{true, false, false, false, 0x69, 0x69},
                          {false, true, true, true, 0xEE, 0x6E},
                          {true, true, true, false, 0x6F, 0x6F}};
    for (const auto& c : cases) {
        chip->clearWritten();
        const auto before = clock.nowMs();
        driver->turnOnIndicators(c.a, c.b, c.c, c.momentary);
        EXPECT_EQ(chip->written(), concat({commands({c.first, c.first, c.first, c.first, c.first}),
                                           commands({c.then, c.then, c.then, c.then, c.then})}));
        EXPECT_EQ(clock.nowMs() - before, 250) << "the pause between the two";
    }
}

// Catches: a notification missing a window, a window registered twice notified twice.
TEST_F(DriverTest, NotificationsReachEveryRegisteredWindowOnce) {
    EXPECT_EQ(driver->installNotifyWndHandle(0x777), 1);
    EXPECT_EQ(driver->installNotifyWndHandle(kWindow), 0);
    EXPECT_EQ(driver->installNotifyWndHandle(0), -1);
    deliver(kStatusIdle);
    const auto got = takeNotes();
    EXPECT_EQ(got, (std::vector<Note>{note(1, 1), {0x777, kNotifyMessage, 1, 1}, note(2, 0),
                                      {0x777, kNotifyMessage, 2, 0}}));
}

// Catches: a failed set-up reported as connected, or an export touching a closed chip.
TEST(DriverConnect, AFailedSetUpLeavesTheDriverNotConnectedAndHarmless) {
    const char* calls[] = {"listDevices", "openByDescription", "setDataCharacteristics", "setFlowControl",
                           "setTimeouts", "setLatencyTimer",   "setBaudRate",            "setDtr",
                           "setRts",      "purge"};
    for (const char* call : calls) {
        TManualClock clock;
        auto c = std::make_unique<TScriptedChip>();
        c->failingCall = call;
        auto* chip = c.get();
        c->push(kFlatPacket);
        TProbixDriver driver(std::move(c), clock, nullptr);
        EXPECT_FALSE(driver.connect()) << call;
        EXPECT_EQ(driver.errorText(), "Error connecting to FT_USB device.") << call;
        EXPECT_FALSE(driver.sensorIsConnected());
        EXPECT_FALSE(chip->isOpen()) << call << ": the chip is closed again";
        driver.poll();
        std::int16_t buf[16];
        EXPECT_EQ(driver.readBuf(buf, 16), 0);
        EXPECT_FALSE(driver.openPort());
        driver.closePort();
        driver.turnOnIndicators(true, true, true, true);
        EXPECT_TRUE(chip->written().empty()) << call;
    }
    TManualClock clock;
    auto none = std::make_unique<TScriptedChip>();
    none->devices = 0;
    TProbixDriver driver(std::move(none), clock, nullptr);
    EXPECT_FALSE(driver.connect());
    TProbixDriver nothing(nullptr, clock, nullptr);
    EXPECT_FALSE(nothing.connect());
    EXPECT_EQ(nothing.errorText(), "Error connecting to FT_USB device.");
}

// Catches: the poll thread polling while blocked, or never again after unblocking.
TEST_F(DriverTest, BlockStopsAndResumesThePolls) {
    EXPECT_TRUE(driver->block(true));
    driver->startPolling(1);
    const int before = chip->statusCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(chip->statusCalls(), before);
    EXPECT_FALSE(driver->block(false));
    for (int i = 0; i < 2000 && chip->statusCalls() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(chip->statusCalls(), before);
    driver->stopPolling();
}
