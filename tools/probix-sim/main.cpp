// probix-sim: the simulated USB sensor's byte stream, written to a file as the
// driver would receive it after waking the sensor and starting the stream.
//   probix-sim (--record PATH [--signal N] | --sine | --ramp) [--seconds S]
//              [--schedule "button@3 battery=3.45@20 loss@10-12"] --out FILE
// Play it with PROBIX_REPLAY=FILE.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sensor/backends/SimulatedSensor.h"
#include "sensor/core/Protocol.h"

using namespace probix;

namespace {

// Its return value is main's exit code for bad arguments.
int usage() {
    std::fprintf(stderr,
                 "usage: probix-sim (--record PATH [--signal N] | --sine | --ramp) [--seconds S]\n"
                 "                  [--schedule TEXT] --out FILE\n"
                 "  the schedule's times count from the start of the stream, e.g.\n"
                 "  \"button@3 battery=3.45@20 loss@10-12\"\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string record, out, scheduleText;
    bool sine = false, ramp = false;
    int signal = 0;
    double seconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument; at the end of the list it yields null, which sends the
        // option to usage.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--record" && (v = value())) record = v;
        else if (a == "--signal" && (v = value())) signal = std::atoi(v);
        else if (a == "--sine") sine = true;
        else if (a == "--ramp") ramp = true;
        else if (a == "--seconds" && (v = value())) seconds = std::atof(v);
        else if (a == "--schedule" && (v = value())) scheduleText = v;
        else if (a == "--out" && (v = value())) out = v;
        else return usage();
    }
    // Exactly one mode must be chosen: --sine alone gives 1 + 0 + 1 = 2. Seconds must lie in (0,
    // 86400]; NaN fails !(seconds > 0).
    if (out.empty() || (record.empty() + !sine + !ramp) != 2 || !(seconds > 0) || seconds > 86400) return usage();

    std::string error;
    std::unique_ptr<TSampleSource> source;
    if (sine) source = makeSineSource();
    else if (ramp) source = makeRampSource();
    else source = makeRecordSource(record, signal, error);
    if (!source) {
        std::fprintf(stderr, "probix-sim: %s\n", error.c_str());
        return 1;
    }
    const auto schedule = TSimSchedule::parse(scheduleText, error);
    if (!schedule) {
        std::fprintf(stderr, "probix-sim: %s\n", error.c_str());
        return 2;
    }

    // The sensor on virtual time: the line up, woken and started at 0, then read
    // every 40 ms like the driver's poll.
    TManualClock clock;
    // The sensor takes its time from this manual clock, so the loop below alone decides how much
    // time passes.
    TSimulatedSensor sensor(std::move(source), *schedule, clock);
    std::uint32_t n = 0;
    sensor.openByDescription("USB-IR(COM)");
    sensor.setBaudRate(115200);
    // Wake-up, then start, each behind the command prefix, as the driver sends them.
    const std::uint8_t start[] = {protocol::kCommandPrefix, protocol::kCmdWakeUp, protocol::kCommandPrefix,
                                  protocol::kCmdStart};
    sensor.write(start, sizeof start, n);

    std::ofstream file(out, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "probix-sim: cannot write %s\n", out.c_str());
        return 1;
    }
    const auto endMs = static_cast<std::int64_t>(seconds * 1000.0);
    std::vector<std::uint8_t> buf(65536);
    std::size_t total = 0;
    // Polls at t = 0, 40, … endMs, so 1 s gives 26 reads; the clock advances only from the second
    // poll, so the first read sees time 0.
    for (std::int64_t t = 0; t <= endMs; t += 40) {
        if (t > 0) clock.advance(40);
        std::uint32_t rx = 0, tx = 0;
        // Queried each poll as the driver does; the counts are not used.
        sensor.getStatus(rx, tx);
        std::uint32_t got = 0;
        sensor.read(buf.data(), static_cast<std::uint32_t>(buf.size()), got);
        file.write(reinterpret_cast<const char*>(buf.data()), got);
        total += got;
    }
    file.close();
    // Checked after close so that a write failure on the final flush is still reported.
    if (!file) {
        std::fprintf(stderr, "probix-sim: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%zu bytes, %llu samples at 512 Hz written to %s\n", total,
                static_cast<unsigned long long>(sensor.samplesMeasured()), out.c_str());
    return 0;
}
