/*
 * Picks the device behind the driver from three optional strings, checked in order: a replay file
 * wins, then a simulated signal with its schedule, and otherwise the libftdi chip. The result
 * always carries a display name. When a replay or simulated device cannot be made, the device
 * stays null and the failing factory fills the error text. The environment variant only feeds
 * getenv results into the same choice.
 */
#include "sensor/backends/Backends.h"

#include <cstdlib>
#include <filesystem>

#include "sensor/ProbixApi.h"
#include "sensor/backends/LibFtdiDevice.h"
#include "sensor/backends/ReplayDevice.h"
#include "sensor/backends/SimulatedSensor.h"

namespace probix {

namespace {
// Null and the empty string both count as not given, so an empty environment variable falls
// through to the next backend.
bool given(const char* s) { return s && *s; }

// The simulated sensor's record: "path/100:1" names signal 1 of record path/100; a colon
// that is part of the path stays (no digits after it).
void splitSignal(const std::string& recordArg, std::string& path, int& signal) {
    path = recordArg;
    signal = 0;
    const auto colon = recordArg.rfind(':');
    // Only a colon followed by one to three digits splits the text: "rec/100:1" gives path
    // "rec/100" and signal 1, while "rec:", "rec:1234" and "C:\data" keep the whole text as the
    // path with signal 0.
    if (colon == std::string::npos || colon + 1 == recordArg.size()) return;
    const std::string tail = recordArg.substr(colon + 1);
    if (tail.size() > 3 || tail.find_first_not_of("0123456789") != std::string::npos) return;
    path = recordArg.substr(0, colon);
    signal = std::stoi(tail);
}
}  // namespace

TBackendChoice chooseBackend(TClock& clock, const char* replay, const char* sim, const char* schedule) {
    TBackendChoice c;
    if (given(replay)) {
        c.name = std::string("replay: ") + replay;
        c.device = TReplayDevice::fromFile(replay, clock, c.error);
        return c;
    }
    if (given(sim)) {
        c.name = std::string("simulated: ") + sim;
        // An absent schedule parses as an empty one. A bad schedule returns with a null device and
        // the parse error, after the name has already been set.
        const auto plan = TSimSchedule::parse(given(schedule) ? schedule : "", c.error);
        if (!plan) return c;
        std::unique_ptr<TSampleSource> source;
        const std::string signalName = sim;  // "sine", "ramp" or a record path
        if (signalName == "sine") {
            source = makeSineSource();
        } else if (signalName == "ramp") {
            source = makeRampSource();
        } else {
            std::string path;
            int signal = 0;
            splitSignal(signalName, path, signal);
            // A record that cannot be read leaves the device null; makeRecordSource has already
            // written the reason into c.error.
            source = makeRecordSource(path, signal, c.error);
            if (!source) return c;
        }
        c.device = std::make_unique<TSimulatedSensor>(std::move(source), *plan, clock);
        return c;
    }
    // Neither variable was given, so the real chip is used. No error is set here; problems with
    // the chip only show when it is opened.
    c.name = "libftdi";
    c.device = std::make_unique<TLibFtdiDevice>();
    return c;
}

TBackendChoice chooseBackendFromEnvironment(TClock& clock) {
    return chooseBackend(clock, std::getenv(api::kReplayVariable), std::getenv(api::kSimVariable),
                         std::getenv(api::kSimScheduleVariable));
}

}  // namespace probix
