#pragma once

namespace kelvor::cli {

enum TExitCode { exOk = 0, exUsage = 1, exLinkError = 2, exTimeout = 3, exNotFound = 4, exFileError = 5 };
// export --edf: an input that cannot be read or an output that cannot be written.
inline constexpr int exEdfExportError = 2;

}  // namespace kelvor::cli
