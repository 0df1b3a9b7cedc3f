#pragma once
// Which chip the driver talks to: the real one through libftdi, or, chosen by the
// environment, the simulated sensor or the replay of a captured byte stream.
#include <memory>
#include <string>

#include "sensor/core/Clock.h"
#include "sensor/core/FtdiDevice.h"

namespace probix {

struct TBackendChoice {
    std::unique_ptr<TFtdiDevice> device;  // null when the chosen backend could not be made
    std::string name;                     // "libftdi", "simulated: <source>", "replay: <file>"
    std::string error;
};

// `replay` (a file), else `sim` ("sine", "ramp" or a WFDB record path, optionally
// followed by ":<signal>") with `schedule`; else the real chip. Empty or null
// values count as not given.
TBackendChoice chooseBackend(TClock& clock, const char* replay, const char* sim, const char* schedule);
// The same from the environment variables of ProbixApi.h.
TBackendChoice chooseBackendFromEnvironment(TClock& clock);

}  // namespace probix
