// Streams 5 minutes of 12-lead ECG at 1000 Hz from kelvor-sim (a separate process)
// through a loopback TCP port, with noise before 5 % of the packets, unsolicited
// events, one restart of the sample counter and replies of varying size. Prints lost,
// repeated and wrong samples against the emulator's ground truth and the client's CPU
// time per second of signal. A second run breaks one packet's CRC: the stream must end
// at once with "DoExecRecvPacked ErrorCRC", keep what came before, and stream again
// after a new start.
#include "recorder/data/EcgReplyDecoder.h"
#include "recorder/ports/TcpPort.h"
#include "recorder/protocol/LmxCommunicator.h"
#include "tools/kelvor-sim/KelvorSim.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>

using namespace kelvor;
using Clock = std::chrono::steady_clock;

namespace {

// Stream positions are counted in samples at this rate; kSamples is 5 × 60 × 1000 = 300000, which
// is both the stopping point of StreamRun and the base size of each TClient's per-position tables.
constexpr int kRate = 1000;
constexpr std::int64_t kSamples = 5 * 60 * kRate;
// The local truth model gets this same seed as the --seed=5 passed to the emulator; Differing
// compares every received value against that model, so the two must be changed together.
constexpr std::uint64_t kSeed = 5;

// Adds user and system CPU time of the whole process, all threads included; seconds and
// microseconds are summed separately, so 1 s plus 250000 µs gives 1.25.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Sleeps in the event loop between events, so the waiting costs no CPU time.
bool WaitFor(const std::function<bool()>& done, int limitMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(limitMs);
    // The 20 ms timer makes WaitForMoreEvents return at least that often, so the deadline and
    // done() are checked again even when no socket event arrives.
    QTimer tick;
    tick.start(20);
    while (!done()) {
        // done() is tested before the deadline, so a condition that already holds returns true
        // even with a limit of 0; a timeout returns false.
        if (Clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Starts kelvor-sim from this program's own folder and takes the first line it prints as Address;
// the destructor asks it to end and kills it if it has not ended within 3 s.
class TSim {
public:
    explicit TSim(QStringList args) {
        fProc.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelvor-sim"), args);
        // If nothing is printed within 5 s, Address stays empty, and both runs check for that
        // before connecting.
        if (fProc.waitForReadyRead(5000)) Address = QString::fromUtf8(fProc.readLine()).trimmed();
    }
    ~TSim() {
        fProc.terminate();
        if (!fProc.waitForFinished(3000)) fProc.kill();
    }
    QString Address;

private:
    QProcess fProc;
};

// Client side: a TCP port, the communicator, and a decoder checking each sample.
struct TClient {
    TTcpPort port;
    TLMXCommunicator comm;
    // The decoder turns ECG replies into blocks with a stream position; its NextExpected() is what
    // both runs wait on.
    TEcgReplyDecoder decoder{em8Mch};
    // Local emulator model used only to recompute expected sample words for Differing; it never
    // sends anything.
    sim::TKelvorSim truth;
    // How many times each stream position has been delivered; 0 means lost. Positions at or beyond
    // kSamples + 200000 are ignored by Take.
    std::vector<std::uint8_t> seen;
    std::vector<std::array<std::int32_t, 8>> values;  // I, II, V1..V6 per position
    std::int64_t received = 0, repeated = 0, replies = 0;
    int cancels = 0, crcErrors = 0, warnings = 0;
    bool connected = false;
    // Times of the latest CRC error and the latest cancel; CrcRun subtracts them to get how long
    // the stream took to end.
    Clock::time_point crcAt{}, cancelAt{};

    explicit TClient(const QString& address, sim::TSimOptions truthOptions)
        : truth(truthOptions, nullptr), seen(std::size_t(kSamples) + 200000, 0), values(seen.size()) {
        // Acquisition mode and rate must match what the communicator is set to below, or the truth
        // words would not line up with the decoded positions.
        truth.SetAcquisition(em8Mch, kRate, 1);
        // The first four characters of the emulator's address line are dropped before the rest is
        // handed to the port.
        port.SetAddress(address.mid(4));
        comm.OnTxData = [this](TBaseCommunicator*, const std::uint8_t* d, std::size_t n) { port.Write(d, int(n)); };
        // Reads until the port has nothing more and feeds each chunk to the communicator, so one
        // notification can carry several replies.
        port.OnData = [this](TBasePort* p) {
            std::uint8_t buf[10231];
            int n;
            while ((n = p->Read(buf, sizeof buf, false)) > 0) comm.RxData(buf, std::size_t(n));
        };
        port.OnConnect = [this](TBasePort*) { connected = true; };
        // Only the CRC error with exactly this text counts in crcErrors; any other error,
        // including a CRC error with different text, counts as a link warning.
        comm.OnError = [this](TBaseCommunicator*, TLmxComError code, bool, const QString& text) {
            if (code == lxErrorCrc && text == QLatin1String("DoExecRecvPacked ErrorCRC")) {
                ++crcErrors;
                crcAt = Clock::now();
            } else {
                ++warnings;
            }
        };
        comm.OnCancelTransfer = [this](TLMXCommunicator*) {
            ++cancels;
            cancelAt = Clock::now();
        };
        comm.OnEcgData = [this](TLMXCommunicator*, const TEcgDataCmdRsp& r) { Take(r); };
        comm.SetSamplingMode(SamplingModeOf(em8Mch));
        comm.SetMeasFreq(kRate);
        // The port is opened last, after every callback is set, so a connect or data event cannot
        // come before its handler exists.
        port.Open();
    }

    // Every ECG reply counts in replies, but it adds samples only when the decoder yields a block.
    void Take(const TEcgDataCmdRsp& r) {
        ++replies;
        TDecodedBlock b;
        if (!decoder.Add(r, b)) return;
        static const int kDirect[] = {0, 1, 6, 7, 8, 9, 10, 11};  // I, II, V1..V6
        for (int i = 0; i < b.Count; ++i) {
            const std::int64_t pos = b.Position + i;
            if (pos < 0 || std::size_t(pos) >= seen.size()) continue;
            // The post-increment makes the second and any later delivery of a position count as
            // repeated, while received counts every delivery, repeats included.
            if (seen[std::size_t(pos)]++) ++repeated;
            ++received;
            for (int c = 0; c < 8; ++c) values[std::size_t(pos)][std::size_t(c)] = b.Leads[std::size_t(kDirect[c])][std::size_t(i)];
        }
    }

    // Compared after the timed part: the emulator's signal is not the client's work.
    std::int64_t Differing(std::int64_t end) {
        std::int64_t wrong = 0;
        for (std::int64_t pos = 0; pos < end && std::size_t(pos) < seen.size(); ++pos) {
            if (!seen[std::size_t(pos)]) continue;
            for (int c = 0; c < 8; ++c)
                if (values[std::size_t(pos)][std::size_t(c)] != 50 * (int(truth.Word(c, pos)) - 0x8000)) {
                    ++wrong;
                    break;
                }
        }
        return wrong;
    }

    // Counts positions below end that were never delivered; samples that were never reached are
    // added by the caller.
    std::int64_t LostBelow(std::int64_t end) const {
        std::int64_t lost = 0;
        for (std::int64_t i = 0; i < end && std::size_t(i) < seen.size(); ++i) lost += seen[std::size_t(i)] == 0;
        return lost;
    }
};

int StreamRun() {
    TSim sim({QStringLiteral("--tcp=0"), QStringLiteral("--cable=24"), QStringLiteral("--seed=5"),
              QStringLiteral("--noise-fraction=0.05"), QStringLiteral("--event-fraction=0.05"),
              QStringLiteral("--restart-at=150000"), QStringLiteral("--vary-sizes")});
    if (sim.Address.isEmpty()) {
        std::printf("kelvor-sim did not start\n");
        return 1;
    }
    sim::TSimOptions truthOptions;
    truthOptions.Seed = kSeed;
    TClient c(sim.Address, truthOptions);
    if (!WaitFor([&] { return c.connected; }, 5000)) return 1;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    c.comm.StartEcgStream();
    // Ends when the decoder has reached 300000 samples or the stream was cancelled, with a
    // 10-minute limit.
    const bool done = WaitFor([&] { return c.decoder.NextExpected() >= kSamples || c.cancels > 0; }, 600000);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // After Stop, the run waits for the cancel before reading results, so late replies are in the
    // tables.
    c.comm.Stop();
    WaitFor([&] { return c.cancels > 0; }, 5000);
    const std::int64_t end = std::min<std::int64_t>(c.decoder.NextExpected(), kSamples);
    std::printf("Stream: 12-lead cable, %d Hz, %lld s of signal, noise before 5 %% of packets, events, "
                "one counter restart, varying reply sizes\n",
                kRate, static_cast<long long>(kSamples / kRate));
    std::printf("  completed              %s\n", done && end >= kSamples ? "yes" : "NO");
    std::printf("  replies                %lld\n", static_cast<long long>(c.replies));
    std::printf("  samples received       %lld\n", static_cast<long long>(c.received));
    // Gaps inside the stream plus whatever it never reached: if it ended at 299000, 1000 more are
    // counted as lost.
    std::printf("  lost samples           %lld\n", static_cast<long long>(c.LostBelow(end) + (kSamples - end)));
    std::printf("  repeated samples       %lld\n", static_cast<long long>(c.repeated));
    std::printf("  samples differing      %lld\n", static_cast<long long>(c.Differing(end)));
    std::printf("  link warnings          %d\n", c.warnings);
    std::printf("  wall time              %.2f s\n", wall);
    // CPU per second of signal, e.g. 0.6 s of CPU over 300000 samples (300 s) gives 2 ms.
    std::printf("  client CPU time        %.3f s (%.2f ms per second of signal)\n", cpu, 1000.0 * cpu / (double(end) / kRate));
    return 0;
}

int CrcRun() {
    // The emulator here breaks the CRC of its 500th ECG reply and adds no noise, events or
    // restart.
    TSim sim({QStringLiteral("--tcp=0"), QStringLiteral("--cable=24"), QStringLiteral("--seed=5"),
              QStringLiteral("--crc-at-reply=500")});
    if (sim.Address.isEmpty()) return 1;
    sim::TSimOptions truthOptions;
    truthOptions.Seed = kSeed;
    TClient c(sim.Address, truthOptions);
    if (!WaitFor([&] { return c.connected; }, 5000)) return 1;
    c.comm.StartEcgStream();
    const bool ended = WaitFor([&] { return c.cancels > 0; }, 30000);
    const std::int64_t kept = c.decoder.NextExpected();
    const std::int64_t lostBefore = c.LostBelow(kept);
    const std::int64_t wrongBefore = c.Differing(kept);
    // Set only when both a cancel and a counted CRC error were seen; otherwise -1 is printed.
    const double endMs = ended && c.crcErrors ? std::chrono::duration<double, std::milli>(c.cancelAt - c.crcAt).count() : -1;
    // A new start streams again from a fresh stream position.
    c.decoder.Reset();
    std::fill(c.seen.begin(), c.seen.end(), 0);
    const std::int64_t before = c.replies;
    c.comm.StartEcgStream();
    const bool again = WaitFor([&] { return c.decoder.NextExpected() >= 10 * kRate; }, 30000);
    c.comm.Stop();
    // The second cancel is the one that answers this Stop; the first ended the broken stream.
    WaitFor([&] { return c.cancels > 1; }, 5000);
    std::printf("Packet CRC error in the 500th ECG reply\n");
    std::printf("  stream ended           %s, %d \"DoExecRecvPacked ErrorCRC\"\n", ended ? "yes" : "NO (hang)", c.crcErrors);
    std::printf("  error to end of stream %.1f ms\n", endMs);
    std::printf("  samples kept before it %lld (lost among them: %lld, differing: %lld)\n",
                static_cast<long long>(kept), static_cast<long long>(lostBefore), static_cast<long long>(wrongBefore));
    std::printf("  new start streams      %s (%lld replies, %lld s of signal)\n", again ? "yes" : "NO",
                static_cast<long long>(c.replies - before), static_cast<long long>(c.decoder.NextExpected() / kRate));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int a = StreamRun();
    std::printf("\n");
    const int b = CrcRun();
    // Each run returns 0 or 1, so the exit code is 1 when either failed.
    return a | b;
}
