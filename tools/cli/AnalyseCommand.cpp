// tessaryn-cli analyse and convert: a recording through the Strovel engine module,
// and a recording written as a .tsr signal file.
#include "tools/cli/AnalyseCommand.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/core/files/TsrFile.h"
#include "engine/core/Filters.h"
#include "engine/settings/StrovelSettings.h"
#include "platform/IniFile.h"
#include "platform/Module.h"
#include "tools/cli/EngineJson.h"
#include "tools/cli/EngineSession.h"
#include "tools/cli/InputSignal.h"
#include "tools/cli/Json.h"
#include "tools/cli/ModelSession.h"
#include "tools/cli/ResultText.h"
#include "tools/cli/RitmJson.h"
#include "tools/ecgio/Resample.h"

namespace cli {

namespace {

// With a tolerance of 1e-9 Hz, a file already at this rate is passed through unresampled.
// Otherwise the engine sees 512 Hz, so the R peak indices it reports must be mapped back through
// toFileIndex.
constexpr double kEngineRateHz = 512.0;

// Both commands fill this from one parse. Analyse reads the analysis fields and convert reads
// start, seconds and comment; the rest keep their defaults.
struct Options {
    std::vector<std::string> files;
    bool json = false;
    bool peaks = false;
    bool nativeRate = false;
    bool trajectories = false;
    bool english = false;
    bool model = false;  // through the application's signal model
    int lead = 0;
    // When unset, settingsPath falls back to MODULES/Strovel.ini beside the program, and
    // loadEngine receives an empty string.
    std::optional<std::string> ini;
    double startSec = 0.0;
    // A negative value means to the end: convertFile shortens the written part only when this is
    // at least zero.
    double seconds = -1.0;
    std::string comment;
};

// Reads the options both commands share; an error code when they do not hold.
std::optional<int> readOptions(const Invocation& inv, std::size_t fileCount, Options& o) {
    // The file count is checked only after the numbers, so a bad --lead is reported even when the
    // file count is also wrong.
    o.files = inv.positional;
    o.json = inv.isSet("json");
    o.peaks = inv.isSet("peaks");
    o.nativeRate = inv.isSet("native-rate");
    o.trajectories = inv.isSet("trajectories");
    o.english = inv.isSet("english");
    o.model = inv.isSet("model");
    if (inv.isSet("ini")) o.ini = inv.value("ini");
    o.comment = inv.value("comment");
    // Each entry holds one occurrence with its two-dash key, as the scan in CommandLine lists
    // them. A repeated option is checked every time and the last one wins, so "--lead 1 --lead 2"
    // leaves lead 2.
    for (const auto& [name, text] : inv.valuesInOrder) {
        if (name != "--lead" && name != "--start" && name != "--seconds") continue;
        // parseNumber refuses trailing text and non-finite values. All three options refuse
        // negatives, and --lead must also be whole: "1.5" fails while "2.0" gives lead 2.
        double d = 0;
        // A lead beyond int is refused here rather than cast into a wrong number.
        if (!parseNumber(text, d) || d < 0 ||
            (name == "--lead" && (d != std::floor(d) || d > std::numeric_limits<int>::max())))
            return inv.inputError(name + ": not a valid number: " + text);
        if (name == "--lead") o.lead = static_cast<int>(d);
        if (name == "--start") o.startSec = d;
        if (name == "--seconds") o.seconds = d;
    }
    if (o.files.size() != fileCount) return inv.usageError("wrong number of files");
    // Both would write to standard output in different shapes.
    if (o.json && o.peaks) return inv.inputError("--json and --peaks exclude each other");
    return std::nullopt;
}

// The signal at the engine's rate (unless asked to stay at the file's own).
std::vector<double> toEngineRate(const cli::InputSignal& in, bool nativeRate, double& rateHz) {
    // Both branches set rateHz. The caller passes 1/rateHz to the engine as the sample period and
    // uses it to scale indices and durations; with --native-rate a 360 Hz record is analysed at
    // 360 Hz.
    if (nativeRate || std::fabs(in.rateHz - kEngineRateHz) < 1e-9) {
        rateHz = in.rateHz;
        return in.mv;
    }
    rateHz = kEngineRateHz;
    return ecgio::resample(in.mv, in.rateHz, kEngineRateHz);
}

std::string settingsPath(const Options& o) {
    return o.ini ? *o.ini : platform::programDir() + "/MODULES/Strovel.ini";
}

// Samples by which the engine's filtered and processed signals trail the input.
int engineDelay(const Options& o, double dt) {
    // The trend window is read from the settings file settingsPath names. The delay is the sample
    // filter's own delay for this period plus the trend remover's line length less one.
    const platform::IniFile ini(settingsPath(o));
    const auto settings = strovel::readEngineSettings(ini);
    strovel::TSampleFilter f;
    f.reset(strovel::TSampleFilter::kindForPeriod(dt));
    return f.delay() + strovel::TTrendRemover::lineLength(settings.preprocessing.trendWindowMs, dt) - 1;
}

// Removes the engine delay, then scales by the ratio of the rates. For example, engine index 600
// with delay 88 at 512 Hz, for a 360 Hz file, gives (600 - 88) * 360 / 512 = 360. An index below
// the delay maps to a negative file index.
long long toFileIndex(int engineIndex, int delay, double engineRate, double fileRate) {
    return std::llround(std::nearbyint((engineIndex - delay) * fileRate / engineRate));
}

// Writes the run as a single JSON object followed by a newline. R peaks appear twice, at the
// engine's rate and mapped to the file's rate with the same delay used by --peaks.
void printJson(const Options& o, const cli::InputSignal& in, const cli::AnalysisRun& run, double rate, int delay) {
    using namespace strovel;
    const TStreamData& d = run.data;
    cli::JsonWriter j(std::cout);
    j.beginObject();
    j.key("file").value(o.files[0]);
    j.key("source").value(in.description);
    j.key("file_rate_hz").value(in.rateHz);
    j.key("file_samples").value(static_cast<long long>(in.mv.size()));
    j.key("engine_rate_hz").value(rate);
    j.key("engine_delay_samples").value(delay);
    j.key("samples").value(d.SamplesCount);
    j.key("analysed").value(d.AnalysedCount);
    j.key("duration_s").value(d.SamplesCount / rate);

    j.key("r_peaks").beginObject();
    j.key("engine_index").beginArray();
    for (int k = 0; k < d.RRCount; ++k) j.value(d.RRs[k].RPos);
    j.endArray();
    j.key("file_index").beginArray();
    for (int k = 0; k < d.RRCount; ++k) j.value(toFileIndex(d.RRs[k].RPos, delay, rate, in.rateHz));
    j.endArray();
    j.endObject();

    j.key("rr_records").beginArray();
    for (int k = 0; k < d.RRCount; ++k) cli::writeRRRecord(j, d.RRs[k]);
    j.endArray();

    j.key("cycles").beginArray();
    for (int c = 0; c < d.CyclesCount; ++c) cli::writeCycle(j, d.Cycles[c], false);
    j.endArray();

    j.key("reference_found").value(run.referenceFound);
    j.key("cycles_accepted").value(run.goodCycles);
    j.key("cycles_discarded").value(run.discardedCycles);
    // Null when the run produced no averaged samples, so a consumer can tell "no averaged cycle"
    // from an empty one.
    j.key("averaged_cycle");
    if (run.averaged.Samples.empty())
        j.null();
    else
        cli::writeCycle(j, run.averaged, true);
    j.key("mean_rr_ms").value(run.meanRRms);
    j.key("additional_parameters");
    cli::writeAddParameters(j, run.addParameters);
    j.key("infarct_sign").value(run.infarctStatus);
    j.key("t_wave_mode").value(run.tMode);
    j.key("st_positive");
    cli::writeSTList(j, run.stPositive, run.stPositiveCount, o.trajectories);
    j.key("st_actual");
    cli::writeSTList(j, run.stActual, run.stActualCount, o.trajectories);
    j.key("symmetry").beginObject();
    j.key("positive_mean").value(static_cast<double>(run.symmPositiveMean));
    j.key("positive_std_dev").value(static_cast<double>(run.symmPositiveStdDev));
    j.key("current").value(run.symmCurrent);
    j.key("negative_mean").value(static_cast<double>(run.symmNegativeMean));
    j.key("negative_std_dev").value(static_cast<double>(run.symmNegativeStdDev));
    j.endObject();
    j.key("rhythm");
    cli::writeRitmJson(j, run.ritm);
    j.key("heart_rate_variability").beginObject();
    j.key("percent").value(static_cast<double>(run.hrvPercent));
    j.key("mean_rate_bpm").value(run.hrvMeanRate);
    j.key("current_rate_bpm").value(run.hrvCurrentRate);
    j.endObject();
    j.key("notifications").beginObject();
    // Each of the three message kinds is keyed by its value in hex. A kind never received is
    // written as 0 rather than left out, so the object always has the same three keys.
    for (unsigned msg : {kMsgProcessed, kMsgReferenceFound, kMsgCycleMeasured}) {
        std::ostringstream name;
        name << "0x" << std::hex << msg;
        const auto it = run.notifications.find(msg);
        j.key(name.str()).value(it == run.notifications.end() ? 0 : it->second);
    }
    j.endObject();
    j.endObject();
    std::cout << '\n';
}

// Spreads the span from the first to the last R peak over the intervals between them. For example,
// 11 peaks 5120 samples apart at 512 Hz give a mean interval of 512 samples, which is 60 bpm.
// Fewer than two peaks give 0.
double meanHeartRate(const strovel::TStreamData& d, double rate) {
    if (d.RRCount < 2) return 0.0;
    const double meanInterval = static_cast<double>(d.RRs[d.RRCount - 1].RPos - d.RRs[0].RPos) / (d.RRCount - 1);
    return 60.0 * rate / meanInterval;
}

// Loads one lead, brings it to the analysis rate, runs the engine directly or through the signal
// model, then prints peaks, JSON or a text summary. Bad input gives kExitBadInput and a missing
// engine gives kExitFailure.
int analyseFile(const Options& o) {
    auto input = cli::loadInput(o.files[0], o.lead);
    if (!input.signal) {
        std::cerr << "tessaryn-cli: " << input.error << '\n';
        return kExitBadInput;
    }
    // The negated comparison also refuses a NaN rate, which a plain rateHz <= 0 test would let
    // through.
    if (input.signal->mv.empty() || !(input.signal->rateHz > 0)) {
        std::cerr << "tessaryn-cli: " << o.files[0] << ": no samples to analyse\n";
        return kExitBadInput;
    }
    double rate = 0;
    const std::vector<double> samples = toEngineRate(*input.signal, o.nativeRate, rate);

    const std::shared_ptr<const tessaryn::TEngineApi> api = loadEngine(o.ini.value_or(""));
    if (!api) return kExitFailure;
    const cli::AnalysisRun run = o.model ? cli::analyseThroughModel(api, samples, 1.0 / rate, o.english)
                                         : cli::analyse(*api, samples, 1.0 / rate, o.english);
    // Computed with the same period given to the engine, so the mapping matches the rate the peaks
    // were found at.
    const int delay = engineDelay(o, 1.0 / rate);
    const auto& d = run.data;

    // Only the file-rate indices are printed, one per line, with no header, so the output can be
    // read by another program as it is.
    if (o.peaks) {
        for (int k = 0; k < d.RRCount; ++k)
            std::cout << toFileIndex(d.RRs[k].RPos, delay, rate, input.signal->rateHz) << '\n';
    } else if (o.json) {
        printJson(o, *input.signal, run, rate, delay);
    } else {
        // Cycles neither accepted nor discarded; the three counts always add up to CyclesCount.
        const int unclassified = d.CyclesCount - run.goodCycles - run.discardedCycles;
        std::cout << std::fixed << std::setprecision(1);
        std::cout << "File:            " << o.files[0] << " (" << input.signal->description << ")\n"
                  << "Samples:         " << d.SamplesCount << " at " << rate << " Hz (" << d.SamplesCount / rate
                  << " s)\n"
                  << "R peaks:         " << d.RRCount << '\n'
                  << "Cycles:          " << d.CyclesCount << " (accepted " << run.goodCycles << ", discarded "
                  << run.discardedCycles << ", unclassified " << unclassified << ")\n"
                  << "Reference cycle: " << (run.referenceFound ? "found" : "not found") << '\n'
                  << "Mean heart rate: " << meanHeartRate(d, rate) << " bpm\n";
        cli::CycleResults cycle;
        cycle.parameters = &run.addParameters;
        // Without an averaged cycle, tKind keeps the default of CycleResults.
        if (!run.averaged.Samples.empty()) cycle.tKind = run.averaged.TKind;
        cli::printAnalysisResults(std::cout, cycle, run.ritm, o.english);
    }
    return kExitOk;
}

// Cuts a time range from the signal at the output rate and writes it as a .tsr file. An empty
// signal is caught by the --start check, since first = 0 is not below a size of 0.
int convertFile(const Options& o) {
    auto input = cli::loadInput(o.files[0], o.lead);
    if (!input.signal) {
        std::cerr << "tessaryn-cli: " << input.error << '\n';
        return kExitBadInput;
    }
    double rate = 0;
    std::vector<double> samples = toEngineRate(*input.signal, o.nativeRate, rate);
    // The start is rounded to the nearest sample at the output rate, not the file's: --start 2.5
    // at 512 Hz gives sample 1280.
    const auto first = static_cast<std::size_t>(std::llround(o.startSec * rate));
    if (first >= samples.size()) {
        std::cerr << "tessaryn-cli: --start lies beyond the end of " << o.files[0] << '\n';
        return kExitBadInput;
    }
    std::size_t count = samples.size() - first;
    // The count is capped at what remains after the start, and --seconds 0 gives an empty part.
    if (o.seconds >= 0) count = std::min(count, static_cast<std::size_t>(std::llround(o.seconds * rate)));
    const std::vector<double> part(samples.begin() + static_cast<long>(first),
                                   samples.begin() + static_cast<long>(first + count));

    // The period comes from the output rate, so a --native-rate conversion keeps the file's own
    // period.
    tessaryn::TsrHeader h;
    h.samplePeriodSec = 1.0 / rate;
    h.sampleType = tessaryn::TsrSampleType::SmallInt;
    h.scaleMvPerUnit = 0.001;  // 1 µV steps, ±32 mV range
    h.offsetMv = 0.0;
    h.measurementComment = o.comment.empty() ? input.signal->description : o.comment;
    auto written = tessaryn::writeTsrFile(o.files[1], h, part);
    if (!written.ok()) {
        std::cerr << "tessaryn-cli: " << written.message << '\n';
        return kExitFailure;
    }
    std::cout << "Wrote " << o.files[1] << ": " << part.size() << " samples at " << rate << " Hz\n";
    return kExitOk;
}

}  // namespace

// start, seconds and comment are hidden but accepted. readOptions still validates them, but
// analyseFile never reads them.
void setUpAnalyse(OptionSet& s) {
    s.argument("FILE", "A .tsr signal file, a partner recorder .ecg file or a WFDB record (.hea).");
    s.flag("json", "Print the whole run as one JSON object.");
    s.flag("trajectories", "With --json: also the x and y points of the S-T trajectories.");
    s.flag("peaks", "Print the R peaks as sample indices at the file's rate, one per line.");
    s.value("ini", "PATH", "The engine's settings file instead of MODULES/Strovel.ini.");
    s.value("lead", "N", "The signal of a record with several, from 0 (default 0).");
    s.flag("native-rate", "Analyse at the file's own rate instead of 512 Hz.");
    s.flag("english", "Results in English.");
    s.flag("model", "Run through the application's signal model.");
    // Options of convert, accepted here as they always were.
    for (const char* name : {"start", "seconds", "comment"}) s.hiddenValue(name);
}

// In the same way, convert accepts the analysis flags without using them. readOptions still
// refuses --json with --peaks here.
void setUpConvert(OptionSet& s) {
    s.argument("FILE", "A .tsr signal file, a partner recorder .ecg file or a WFDB record (.hea).");
    s.argument("OUT.tsr", "The signal file to write.");
    s.value("lead", "N", "The signal of a record with several, from 0 (default 0).");
    s.value("start", "SEC", "First second to write (default 0).");
    s.value("seconds", "SEC", "Seconds to write (default: to the end).");
    s.value("comment", "TEXT", "The measurement comment (default: what was read).");
    s.flag("native-rate", "Keep the file's own rate instead of 512 Hz.");
    // Options of analyse, accepted here as they always were.
    for (const char* name : {"json", "trajectories", "peaks", "english", "model"}) s.hiddenFlag(name);
    s.hiddenValue("ini");
}

// Analyse takes exactly one file; convert below takes the input and the output.
int runAnalyse(const Invocation& inv) {
    Options o;
    if (const auto error = readOptions(inv, 1, o)) return *error;
    return analyseFile(o);
}

int runConvert(const Invocation& inv) {
    Options o;
    if (const auto error = readOptions(inv, 2, o)) return *error;
    return convertFile(o);
}

}  // namespace cli
