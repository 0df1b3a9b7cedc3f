#pragma once
// Compaction and the integrity check of database files (and of server databases:
// VACUUM in place, a check that the tables answer).
#include <filesystem>
#include <functional>

#include "analysis/core/db/DbResult.h"
#include "analysis/core/db/TDbConnection.h"

namespace tessaryn::db {

// "ok", or the first problem the check reports.
DbStatus checkIntegrity(TDbConnection& db);

struct TCompactOptions {
    TDbOptions db;
    // Runs between writing the copy and checking it (tests damage the copy here).
    std::function<void(const std::filesystem::path& copy)> afterCopy;
};

// Writes a compacted copy beside the file (path + ".tmp"), checks it, then renames
// it over the file in one step. On any failure the file is untouched and the copy
// removed. A file another program still has open is not replaced. A server address
// is vacuumed in place.
DbStatus compact(const std::filesystem::path& path, const TCompactOptions& options = {});

}  // namespace tessaryn::db
