// Ports and discoveries: LE write pacing through a fake characteristic, the merge
// rules, address handling, and a machine without a Bluetooth radio.
#include "QtApp.h"

#include "recorder/ports/BtLePort.h"
#include "recorder/ports/BtPort.h"
#include "recorder/ports/PortDiscovery.h"
#include "ScriptedDiscovery.h"
#include "recorder/ports/SerialPort.h"
#include "recorder/ports/TcpPort.h"

#include <QBluetoothAddress>
#include <QBluetoothLocalDevice>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace kelvor;
using namespace kelvor::test;

namespace {

using kelvor::fakes::TNamedPort;
using kelvor::fakes::TScriptedDiscovery;

// A GATT link whose write characteristic completes only when the test says so.
class TFakeGatt : public TBleGatt {
public:
    // When false, the link has no write characteristic: Connect then never raises OnReady, and
    // HasCharacteristics answers false.
    bool hasWrite = true;
    std::vector<QByteArray> written;
    void Connect() override {
        if (OnReady && hasWrite) OnReady();
    }
    void Disconnect() override {}
    bool Connected() const override { return true; }
    bool HasCharacteristics() const override { return hasWrite; }
    void WriteCharacteristic(const QByteArray& v) override { written.push_back(v); }
    // Raises the write completion the port waits for before it sends its next piece.
    void Complete() { OnWriteComplete(); }
    void Notify(const QByteArray& v) { OnNotify(v); }
};

// A GATT link that notes the thread of every call into it: its characteristics belong
// to the main thread, which sets and clears them.
class TThreadCheckingGatt : public TFakeGatt {
public:
    // Note always returns true, so these overrides answer as the base does while logging the
    // calling thread.
    bool Connected() const override { return Note(); }
    bool HasCharacteristics() const override { return Note() && hasWrite; }
    void WriteCharacteristic(const QByteArray& v) override {
        Note();
        TFakeGatt::WriteCharacteristic(v);
    }
    // Clears the write characteristic and reports the link down from the calling thread, which in
    // the test is the main thread.
    void Drop() {
        hasWrite = false;
        OnDisconnected();
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lk(fLock);
        return fThreads;
    }

private:
    // Note is called from const methods and possibly from several threads, which is why the fields
    // are mutable and guarded by the lock.
    bool Note() const {
        std::lock_guard lk(fLock);
        fThreads.push_back(std::this_thread::get_id());
        return true;
    }
    mutable std::mutex fLock;
    mutable std::vector<std::thread::id> fThreads;
};

// Flattens a port list into address and name pairs for comparison.
std::vector<std::pair<QString, QString>> Listed(const TPortList& l) {
    std::vector<std::pair<QString, QString>> v;
    for (const auto& p : l) v.emplace_back(p->GetAddress(), p->GetName());
    return v;
}

struct TMultiFixture {
    TMultiPortDiscovery multi;
    TScriptedDiscovery* le = nullptr;
    TScriptedDiscovery* classic = nullptr;
    TPortList last;
    // The multi discovery owns both members. le and classic keep raw pointers so tests can script
    // reports, and last holds the newest list OnComplete gave.
    TMultiFixture() {
        auto a = std::make_unique<TScriptedDiscovery>();
        auto b = std::make_unique<TScriptedDiscovery>();
        le = a.get();
        classic = b.get();
        multi.IncludeDiscovery(std::move(a));
        multi.IncludeDiscovery(std::move(b));
        multi.OnComplete = [this](TBasePortDicovery*, TPortList l) { last = std::move(l); };
    }
};

}  // namespace

TEST(BtLePort, WritesGoOutInTwentyBytePiecesEachAfterTheLastCompleted) {
    EnsureApp();
    auto gatt = std::make_unique<TFakeGatt>();
    TFakeGatt* g = gatt.get();
    TBtLePort port(std::move(gatt));
    bool connected = false;
    port.OnConnect = [&](TBasePort*) { connected = true; };
    port.Open();
    ASSERT_TRUE(connected);
    ASSERT_TRUE(port.GetActive());

    std::vector<std::uint8_t> command(45), second(3, 0xEE);
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = std::uint8_t(i);
    int accepted = 0;
    // The protocol writes from its worker thread.
    std::thread worker([&] {
        // Write accepts all 45 bytes at once and returns; the sending happens later, one piece at
        // a time.
        accepted = port.Write(command.data(), int(command.size()));
        port.Write(second.data(), int(second.size()));
    });
    worker.join();
    EXPECT_EQ(accepted, 45);
    // The 45 bytes split into 20, 20 and 5. The 3-byte second write is its own piece and is not
    // joined to the 5-byte tail.
    const std::vector<int> sizes = {20, 20, 5, 3};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Pump runs the event loop, where the port sends pieces, and each piece goes out only
        // after Complete for the previous one.
        Pump(20);
        ASSERT_EQ(g->written.size(), i + 1) << "piece " << i << " must wait for the previous completion";
        EXPECT_EQ(g->written[i].size(), sizes[i]);
        g->Complete();
    }
    Pump(20);
    EXPECT_EQ(g->written.size(), 4u);
    QByteArray all;
    for (const auto& p : g->written) all += p;
    EXPECT_EQ(all, QByteArray(reinterpret_cast<const char*>(command.data()), 45) + QByteArray(3, char(0xEE)));
}

TEST(BtLePort, WithoutWriteCharacteristicNothingIsSent) {
    EnsureApp();
    auto gatt = std::make_unique<TFakeGatt>();
    gatt->hasWrite = false;
    TFakeGatt* g = gatt.get();
    TBtLePort port(std::move(gatt));
    port.Open();
    const std::uint8_t b[4] = {1, 2, 3, 4};
    // Without the characteristic the port stays inactive and Write accepts nothing.
    EXPECT_EQ(port.Write(b, 4), 0);
    Pump(20);
    EXPECT_TRUE(g->written.empty());
    EXPECT_FALSE(port.GetActive());
}

TEST(BtLePort, WritesFromAnotherThreadLeaveTheLinkStateToTheMainThread) {
    EnsureApp();
    auto gatt = std::make_unique<TThreadCheckingGatt>();
    TThreadCheckingGatt* g = gatt.get();
    TBtLePort port(std::move(gatt));
    port.Open();
    const std::uint8_t b[25] = {};
    auto writeFromWorker = [&] {
        int accepted = -1;
        // The write runs on a worker thread, which is joined before the result is read.
        std::thread([&] { accepted = port.Write(b, 25); }).join();
        return accepted;
    };
    EXPECT_EQ(writeFromWorker(), 25);
    Pump(20);
    g->Complete();
    Pump(20);
    // The 25 bytes go out as 20 and 5, the second piece only after the first one completed.
    EXPECT_EQ(g->written.size(), 2u);
    g->Drop();  // the link goes down in the main thread
    // After the link has dropped, a worker write accepts nothing and sends nothing.
    EXPECT_EQ(writeFromWorker(), 0);
    Pump(20);
    EXPECT_EQ(g->written.size(), 2u);
    const auto main = std::this_thread::get_id();
    // Every call into the GATT link, including those caused by worker writes, happened on the main
    // thread.
    for (const auto& t : g->Threads()) EXPECT_EQ(t, main);
}

TEST(BtLePort, NotifiedBytesAreReadOnceInOrder) {
    EnsureApp();
    auto gatt = std::make_unique<TFakeGatt>();
    TFakeGatt* g = gatt.get();
    TBtLePort port(std::move(gatt));
    int dataEvents = 0;
    port.OnData = [&](TBasePort*) { ++dataEvents; };
    port.Open();
    g->Notify(QByteArray("\x10\x01\x0e", 3));
    g->Notify(QByteArray("\x00\x07", 2));
    // Each notification raises OnData once, but one Read returns the bytes of both in arrival
    // order, and a second Read finds none left.
    EXPECT_EQ(dataEvents, 2);
    std::uint8_t buf[16];
    ASSERT_EQ(port.Read(buf, 16, false), 5);
    EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 5), (std::vector<std::uint8_t>{0x10, 0x01, 0x0E, 0x00, 0x07}));
    EXPECT_EQ(port.Read(buf, 16, false), 0);
}

TEST(PortDiscovery, MergeKeepsOneEntryPerAddressPreferringANamedOne) {
    TMultiFixture f;
    f.le->Report({{"C0:01", ""}, {"C0:02", "Kelvor B"}});
    // A later name fills in a nameless entry, while a later nameless report keeps the name already
    // known.
    f.le->Report({{"C0:01", "Kelvor A"}, {"C0:02", ""}});  // named later; nameless again
    f.classic->Report({{"C0:03", "Other"}, {"c0:01", "Kelvor A classic"}});
    // Entries keep the order in which addresses were first reported, and address matching here is
    // exact, so c0:01 stays apart from C0:01.
    const std::vector<std::pair<QString, QString>> want = {
        {"C0:01", "Kelvor A"}, {"C0:02", "Kelvor B"}, {"C0:03", "Other"}, {"c0:01", "Kelvor A classic"}};
    EXPECT_EQ(Listed(f.last), want);
    EXPECT_EQ(Listed(f.multi.Known()), want);  // the reported list is a copy of what is kept
}

TEST(PortDiscovery, SearchForAnAddressStopsAllMembersOnAnyLetterCase) {
    TMultiFixture f;
    // Only OnPortComplete is wanted in this search, so list reports are switched off.
    f.multi.OnComplete = nullptr;
    std::unique_ptr<TBasePort> found;
    f.multi.OnPortComplete = [&](TBasePortDicovery*, std::unique_ptr<TBasePort> p) { found = std::move(p); };
    // The search address is lower case while the members report upper case, so the match ignores
    // letter case.
    f.multi.Discovery(QStringLiteral("c0:0a"), true);
    f.le->Report({{"C0:09", "x"}});
    EXPECT_FALSE(found);
    // An address that does not match cancels nothing.
    EXPECT_EQ(f.le->cancels + f.classic->cancels, 0);
    f.classic->Report({{"C0:0A", "Kelvor"}});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetAddress(), QStringLiteral("C0:0A"));
    // The match cancels each member once, and the port handed over carries the address as it was
    // reported.
    EXPECT_EQ(f.le->cancels, 1);
    EXPECT_EQ(f.classic->cancels, 1);
}

TEST(PortDiscovery, LeScanMergesDevicesByIdentifier) {
    std::vector<QBluetoothDeviceInfo> list;
    const QBluetoothAddress a(QStringLiteral("11:22:33:44:55:66"));
    // MergeDevice returns true only when the list changed, either for a new device or for a name
    // added to one already listed. Nameless repeats change nothing and keep the name.
    EXPECT_TRUE(TBtLePortDiscovery::MergeDevice(list, QBluetoothDeviceInfo(a, QString(), 0)));
    EXPECT_FALSE(TBtLePortDiscovery::MergeDevice(list, QBluetoothDeviceInfo(a, QString(), 0)));
    EXPECT_TRUE(TBtLePortDiscovery::MergeDevice(list, QBluetoothDeviceInfo(a, QStringLiteral("KELVOR-12"), 0)));
    EXPECT_FALSE(TBtLePortDiscovery::MergeDevice(list, QBluetoothDeviceInfo(a, QString(), 0)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name(), QStringLiteral("KELVOR-12"));
}

TEST(PortDiscovery, WithoutARadioNothingIsFoundAndNothingFails) {
    EnsureApp();
    // Runs only on machines without a Bluetooth radio.
    if (!QBluetoothLocalDevice::allDevices().isEmpty()) GTEST_SKIP() << "this machine has a Bluetooth radio";
    TMultiPortDiscovery multi;
    multi.IncludeDiscovery(std::make_unique<TBtLePortDiscovery>());
    multi.IncludeDiscovery(std::make_unique<TBtPortDiscovery>());
    int reports = 0;
    std::size_t found = 0;
    multi.OnComplete = [&](TBasePortDicovery*, TPortList l) {
        ++reports;
        found += l.size();
    };
    // Starts a search on both members, lets the event loop run, then cancels it.
    multi.Discovery(true);
    Pump(200);
    multi.CancelDiscovery();
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(reports, 1);  // the classic member's empty list
}

TEST(Ports, AddressTextSelectsThePortKind) {
    struct Case {
        const char* text;
        const char* address;
        const std::type_info& kind;
    };
    // A tcp:, bt: or ble: prefix picks the port type and is stripped from the address, and text
    // without a prefix makes a serial port.
    const Case cases[] = {
        {"tcp:127.0.0.1:7000", "127.0.0.1:7000", typeid(TTcpPort)},
        {"bt:00:11:22:33:44:55", "00:11:22:33:44:55", typeid(TBtPort)},
        {"ble:00:11:22:33:44:66", "00:11:22:33:44:66", typeid(TBtLePort)},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", typeid(TSerialPort)},
    };
    EnsureApp();
    for (const auto& c : cases) {
        auto p = MakePort(QString::fromLatin1(c.text));
        EXPECT_EQ(typeid(*p), c.kind) << c.text;
        EXPECT_EQ(p->GetAddress(), QString::fromLatin1(c.address));
        // Clone keeps both the port type and the address.
        auto clone = p->Clone();
        EXPECT_EQ(typeid(*clone), c.kind);
        EXPECT_EQ(clone->GetAddress(), p->GetAddress());
    }
}

TEST(Ports, ClosedPortsSendNothing) {
    EnsureApp();
    // None of these ports is opened, so each Write returns 0.
    const std::uint8_t b[2] = {1, 2};
    TBtPort bt;
    bt.SetAddress(QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(bt.Write(b, 2), 0);
    TTcpPort tcp;
    EXPECT_EQ(tcp.Write(b, 2), 0);
    TSerialPort serial;
    EXPECT_EQ(serial.Write(b, 2), 0);
}
