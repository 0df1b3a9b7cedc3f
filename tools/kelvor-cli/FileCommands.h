#pragma once
// kelvor-cli commands on record files, without a recorder: dump and export.
#include <QString>

namespace kelvor::cli {

// Header, tags and samples of a record file; with csv only the samples as CSV.
int RunDump(const QString& file, double fromSec, double seconds, bool csv);
// One lead (0 = the first output lead) of a record file into a .tsr file.
int RunExport(const QString& file, const QString& tsr, int lead);

}  // namespace kelvor::cli
