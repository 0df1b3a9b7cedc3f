/*
 * Reads one lead of an ECG signal from a file, choosing the reader by the lowercased extension:
 * Tessaryn .tsr or .fpp files, partner recorder .ecg files, or WFDB records. Each branch fills an
 * InputSignal with samples in mV, a rate taken from the file's sample period or header, and a
 * one-line description. Any failure returns an error string and no signal.
 */
#include "tools/cli/InputSignal.h"

#include <cmath>

#include "analysis/core/files/MarvolenFile.h"
#include "analysis/core/files/TsrFile.h"
#include "tools/ecgio/WfdbRecord.h"

namespace cli {

InputResult loadInput(const std::filesystem::path& path, int lead) {
    InputResult out;
    std::string ext = path.extension().string();
    // The extension is lowercased so that ".TSR" and ".tsr" select the same reader.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (ext == ".tsr" || ext == ".fpp") {
        if (lead != 0) {
            out.error = "a .tsr file holds one lead; --lead must be 0";
            return out;
        }
        auto r = tessaryn::readTsrFile(path);
        if (!r.ok()) {
            out.error = path.string() + ": " + r.message;
            return out;
        }
        // This runs before the rate is read, so rateHz comes from the header as adjusted by
        // halveOneMsRate.
        tessaryn::halveOneMsRate(*r.value);
        InputSignal s;
        s.rateHz = 1.0 / r.value->header.samplePeriodSec;
        s.mv = std::move(r.value->samplesMv);
        s.description = "Tessaryn signal file";
        out.signal = std::move(s);
        return out;
    }

    if (ext == ".ecg") {
        if (lead != 0) {
            out.error = "a partner recorder .ecg file holds one lead; --lead must be 0";
            return out;
        }
        auto r = tessaryn::readMarvolenFile(path);
        if (!r.ok()) {
            // The reader's numeric error code is appended in brackets after its message.
            out.error = path.string() + ": " + r.message + " [" + std::to_string(static_cast<int>(r.error)) + "]";
            return out;
        }
        InputSignal s;
        s.rateHz = 1.0 / r.value->samplePeriodSec;
        s.mv = std::move(r.value->samplesMv);
        s.description = "partner recorder file, patient " + std::to_string(r.value->patientNumber);
        out.signal = std::move(s);
        return out;
    }

    // A path with no extension counts as a WFDB record only when name.hea exists. Either .hea or
    // .dat selects the record by the same base name.
    if (ext == ".hea" || ext == ".dat" || (ext.empty() && std::filesystem::exists(path.string() + ".hea"))) {
        const auto base = ext.empty() ? path : std::filesystem::path(path).replace_extension();
        auto r = ecgio::readWfdbRecord(base);
        if (!r.ok()) {
            out.error = r.error;
            return out;
        }
        const auto& rec = *r.value;
        // lead indexes the record's signals, so a negative value, or one at or past their count,
        // is refused with the count in the message.
        if (lead < 0 || lead >= static_cast<int>(rec.samplesMv.size())) {
            out.error = base.string() + ": lead " + std::to_string(lead) + " does not exist (the record has " +
                        std::to_string(rec.samplesMv.size()) + ")";
            return out;
        }
        InputSignal s;
        s.rateHz = rec.header.fsHz;
        // The chosen lead's samples are copied, because rec refers into r, which is destroyed when
        // the function returns.
        s.mv = rec.samplesMv[lead];
        s.description = "WFDB record " + rec.header.recordName + ", lead " + std::to_string(lead) + " (" +
                        rec.header.signals[lead].description + ")";
        out.signal = std::move(s);
        return out;
    }

    out.error = path.string() + ": unknown input type (expected a .tsr file, a partner recorder .ecg file or a WFDB record .hea)";
    return out;
}

}  // namespace cli
