/*
 * Implements the hrv command. It reads and checks the options, loads R peaks from a record, an
 * annotation file or a text file, and has the engine's rhythm manager compute a rhythm record,
 * either once for all beats or once per consecutive window. Flags choose one of three output
 * shapes: a JSON object, a tab-separated table with one row per window, or a readable summary. An
 * engine error ends the run with a failure code after whatever was already printed.
 */
#include "tools/cli/HrvCommand.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>

#include "engine/core/Numeric.h"
#include "engine/core/RhythmConclusions.h"
#include "engine/settings/StrovelSettings.h"
#include "platform/IniFile.h"
#include "platform/Module.h"
#include "tools/cli/HrvInput.h"
#include "tools/cli/Json.h"
#include "tools/cli/ResultText.h"
#include "tools/cli/RitmJson.h"

namespace cli {

namespace {

// The optional fields stay empty when an option is absent, so later code can tell a default from a
// given value.
struct HrvOptions {
    std::string file;
    std::optional<double> windowSec;
    std::optional<double> rateHz;
    std::optional<std::string> ini;
    std::optional<std::string> annotator;
    bool correction = true;
    bool json = false;
    bool english = false;
};

// Accepts only text that parses completely as a finite number greater than zero. For example,
// "2.5" gives 2.5, while "2.5s", "0", "-1" and "nan" give nothing.
std::optional<double> positiveNumber(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
    return v;
}

// Reads the options; an error code when they do not hold.
std::optional<int> readOptions(const Invocation& inv, HrvOptions& o) {
    o.json = inv.isSet("json");
    o.english = inv.isSet("english");
    o.correction = !inv.isSet("no-correction");
    if (inv.isSet("ini")) o.ini = inv.value("ini");
    if (inv.isSet("annotator")) o.annotator = inv.value("annotator");
    // --window and --rate are walked in the order given, and the first bad value is reported. If
    // an option is repeated, the later value overwrites the earlier one.
    for (const auto& [name, text] : inv.valuesInOrder) {
        if (name != "--window" && name != "--rate") continue;
        const auto n = positiveNumber(text);
        if (!n) return inv.inputError(name + ": not a positive number: " + text);
        // The minimum is checked before the value is stored, so a too-short window never reaches
        // consecutiveWindows, which would return no windows for it.
        if (name == "--window" && *n < kMinWindowSec) return inv.inputError("--window: at least 1 s: " + text);
        (name == "--window" ? o.windowSec : o.rateHz) = *n;
    }
    // Exactly one input file is required. The number checks above run first, so a bad number is
    // reported before a wrong file count.
    if (inv.positional.size() != 1) return inv.usageError("wrong number of files");
    o.file = inv.positional.front();
    return std::nullopt;
}

}  // namespace

void setUpHrv(OptionSet& s) {
    s.argument("FILE|RECORD[.hea]",
               "A text file of R times in seconds, a WFDB annotation file, or a WFDB record by header or name.");
    s.value("annotator", "NAME", "The record's annotator (default: the first of atr, ecg, qrs).");
    s.value("window", "SEC", "Repeat over consecutive windows of SEC seconds (at least 1) and print a table.");
    s.flag("no-correction", "Leave the R-R intervals uncorrected.");
    s.flag("json", "Print the whole rhythm record as JSON.");
    s.flag("english", "Results in English.");
    s.value("rate", "HZ", "The annotations' sampling rate (default: the header's).");
    s.value("ini", "PATH", "The engine's settings file instead of MODULES/Strovel.ini.");
}

namespace {

strovel::TRhythmSettings rhythmSettings(const HrvOptions& o) {
    // Without --ini, the settings come from MODULES/Strovel.ini under the program's directory.
    const platform::IniFile ini(o.ini ? *o.ini : platform::programDir() + "/MODULES/Strovel.ini");
    strovel::TRhythmSettings s = strovel::readEngineSettings(ini).rhythm;
    // --no-correction can only switch correction off; if the settings file turns correction off,
    // no option turns it back on.
    if (!o.correction) s.correction = false;
    return s;
}

void printRecord(const strovel::TRitmStruc& r, bool english) {
    // An empty Params means the manager had too few beats, and the message replaces the whole
    // listing.
    if (r.Params.empty()) {
        std::cout << "Fewer than three R peaks: no rhythm results\n";
        return;
    }
    // The loop is bounded by both the record's parameter count and hpCount, so neither a short
    // list nor a long list is overrun.
    for (int p = 0; p < static_cast<int>(r.Params.size()) && p < strovel::hpCount; ++p)
        std::cout << "  " << padded(r.Params[p].Name, 24)
                  << valueText(rhythmValue(r, static_cast<strovel::THrvParam>(p)), 2, english) << '\n';
    // Shares holds the three spectral bands in VLF, LF, HF order.
    std::cout << "  " << padded("VLF / LF / HF, %", 24) << shareText(r.Shares[0], english) << " / "
              << shareText(r.Shares[1], english) << " / " << shareText(r.Shares[2], english) << '\n';
    for (const auto& d : r.Diagnoses) {
        std::cout << "  " << d.Title;
        for (const auto& line : d.Lines) std::cout << ' ' << line;
        std::cout << " [" << d.Level << "]\n";
    }
}

void printTableHeader(const strovel::TRitmManager& m) {
    std::cout << "start_s\tend_s\tbeats\tcorrected";
    for (int p = 0; p < strovel::hpCount; ++p) std::cout << '\t' << strovel::hrvParamName(static_cast<strovel::THrvParam>(p), m.english());
    std::cout << "\tpulse\tvariability\tvegetative\n";
}

void printTableRow(const HrvWindow& w, const strovel::TRitmStruc& r) {
    // std::fixed stays set on cout after this call, so every later number is printed in
    // fixed-point; times get three decimals and values get two.
    std::cout << std::fixed << std::setprecision(3) << w.startSec << '\t' << w.endSec << '\t' << w.count << '\t'
              << (r.Corrected ? 1 : 0) << std::setprecision(2);
    // '-' where a window has no results or a value is absent.
    for (int p = 0; p < strovel::hpCount; ++p) {
        std::cout << '\t';
        const auto v = rhythmValue(r, static_cast<strovel::THrvParam>(p));
        if (v)
            std::cout << *v;
        else
            std::cout << '-';
    }
    // The three columns follow the header's order of pulse, variability and vegetative, and are
    // taken from the first three diagnoses.
    for (int k = 0; k < 3; ++k) {
        std::cout << '\t';
        if (r.Diagnoses.empty())
            std::cout << '-';
        else
            std::cout << r.Diagnoses[k].Level;
    }
    std::cout << '\n';
}

}  // namespace

int runHrv(const Invocation& inv) {
    HrvOptions o;
    if (const auto error = readOptions(inv, o)) return *error;
    auto beats = loadHrvBeats(o.file, o.rateHz, o.annotator);
    if (!beats.ok()) {
        std::cerr << "tessaryn-cli: " << beats.error << '\n';
        return kExitBadInput;
    }
    const HrvBeats& b = *beats.value;
    strovel::TRitmManager manager(rhythmSettings(o));
    manager.setEnglish(o.english);

    // Without --window, a single window covers every beat. Its start and end stay at 0, because
    // computeWindow only uses first and count.
    const std::vector<HrvWindow> windows =
        o.windowSec ? consecutiveWindows(b, *o.windowSec) : std::vector<HrvWindow>{{0.0, 0.0, 0, b.timesMs.size()}};
    try {
        // With --window, the rhythm records go inside a windows array with one object per window;
        // without it, the single record is written directly under rhythm.
        if (o.json) {
            JsonWriter j(std::cout);
            j.beginObject();
            j.key("file").value(o.file);
            j.key("source").value(b.description);
            j.key("beats").value(static_cast<long long>(b.timesMs.size()));
            j.key("correction").value(manager.settings().correction);
            if (o.windowSec) {
                j.key("window_s").value(*o.windowSec);
                j.key("windows").beginArray();
            }
            for (const auto& w : windows) {
                strovel::TRitmStruc r;
                computeWindow(manager, b, w, r);
                if (o.windowSec) {
                    j.beginObject();
                    j.key("start_s").value(w.startSec);
                    j.key("end_s").value(w.endSec);
                    j.key("beats").value(static_cast<long long>(w.count));
                }
                j.key("rhythm");
                writeRitmJson(j, r);
                if (o.windowSec) j.endObject();
            }
            if (o.windowSec) j.endArray();
            j.endObject();
            // A newline follows the JSON object so the output ends with a complete line.
            std::cout << '\n';
        } else if (o.windowSec) {
            printTableHeader(manager);
            for (const auto& w : windows) {
                strovel::TRitmStruc r;
                computeWindow(manager, b, w, r);
                printTableRow(w, r);
            }
        } else {
            strovel::TRitmStruc r;
            // loadHrvBeats has already rejected an empty beat list, so front and back below are
            // valid.
            computeWindow(manager, b, windows.front(), r);
            std::cout << "File:      " << o.file << " (" << b.description << ")\n"
                      << "Beats:     " << b.timesMs.size() << ", from " << std::fixed << std::setprecision(3)
                      << b.timesMs.front() / 1000.0 << " s to " << b.timesMs.back() / 1000.0 << " s\n"
                      << "Corrected: " << (r.Corrected ? "yes" : "no") << '\n';
            printRecord(r, o.english);
        }
    } catch (const strovel::EEngineError& e) {
        // Flushing first puts the partial output ahead of the error message when both streams go
        // to one terminal.
        std::cout.flush();
        std::cerr << "tessaryn-cli: " << e.what() << '\n';
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace cli
