#pragma once
// kelvor-cli commands on record files, without a recorder: dump and export.
#include <QString>

namespace kelvor::cli {

// Header, tags and samples of a record file; with csv only the samples as CSV.
int RunDump(const QString& file, double fromSec, double seconds, bool csv);
// One lead (0 = the first output lead) of a record file into a .tsr file.
int RunExport(const QString& file, const QString& tsr, int lead);
// Every lead of a record file, its header fields and beats into an EDF+ file. A
// failure is one stderr line and exit code 2, and leaves no output file.
int RunExportEdf(const QString& file, const QString& edf);

}  // namespace kelvor::cli
