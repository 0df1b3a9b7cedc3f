// Fuzz target: any bytes opened as a record file and exported to EDF+, in a
// temporary folder. Errors are expected; crashes, hangs, leaks, and an export that
// reports success yet leaves a file edflib cannot read, are not. Seeds: the record
// file corpus, and seed-gaps-beats-patient.bse, the record of EdfExportTest laid down
// by tests/recorder/files/HandMadeRecord.h.
#include "recorder/files/BsecRecordFile.h"
#include "recorder/files/EdfExport.h"

#include <edflib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

using namespace kelvor;

namespace {

const std::filesystem::path& Folder()
{
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-edf-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Folder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path out = Folder() / "out.edf";
    try {
        TBsecRecordFile f(std::make_unique<TMemoryByteStream>(std::vector<std::uint8_t>(data, data + size)), rfmRead,
                          [](const std::string&) {});
        // The export writes every sample the record claims; a damaged index may claim
        // hours, which is correct work but too slow for one input.
        if ((f.EcgLength() - f.EcgStartTime()) * std::max(1, f.EcgChannelCount()) > (std::int64_t(1) << 22))
            return 0;
        const TEdfExportResult r = ExportEdf(f, out);
        if (r.Status == TEdfExportStatus::Done) {
            edf_hdr_struct h{};
            if (edfopen_file_readonly(out.c_str(), &h, EDFLIB_READ_ALL_ANNOTATIONS) != 0
                || h.edfsignals != f.EcgChannelCount())
                __builtin_trap();
            edfclose_file(h.handle);
        }
    } catch (const EBsecError&) {
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return 0;
}
