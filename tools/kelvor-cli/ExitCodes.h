#pragma once

namespace kelvor::cli {

enum TExitCode { exOk = 0, exUsage = 1, exLinkError = 2, exTimeout = 3, exNotFound = 4, exFileError = 5 };

}  // namespace kelvor::cli
