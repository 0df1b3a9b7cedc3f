#pragma once
// `tessaryn-cli hrv`: the engine's rhythm and HRV results from R peak times
// instead of a signal, for the whole record or for consecutive windows.
namespace cli {

inline constexpr const char* kHrvUsage =
    "usage: tessaryn-cli hrv FILE|RECORD[.hea] [--annotator NAME] [--window SEC] [--no-correction] [--json]"
    " [--english] [--rate HZ] [--ini PATH]\n";

// argv[1] is "hrv". Returns the process exit code.
int runHrv(int argc, char** argv);

}  // namespace cli
