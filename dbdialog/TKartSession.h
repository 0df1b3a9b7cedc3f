#pragma once
// One dialog's work on the database: changes collect in one transaction that the
// user commits or that is rolled back when the session ends. The transaction starts
// with the first change, so merely browsing never holds the write lock.
#include <functional>
#include <memory>

#include "analysis/core/db/TDbConnection.h"

namespace tessaryn::kart {

class TKartSession {
public:
    explicit TKartSession(db::TDbConnection& db) : db_(db) {}
    db::TDbConnection& db() { return db_; }

    // Runs `op` inside the session's transaction; it counts as a change when it
    // succeeds. `op` must leave nothing behind when it fails (see TSavepoint).
    db::DbStatus change(const std::function<db::DbStatus(db::TDbConnection&)>& op);
    bool uncommitted() const { return changed_; }
    db::DbStatus commit();
    // Throws the collected changes away.
    void discard();

private:
    db::TDbConnection& db_;
    std::unique_ptr<db::TWriteTransaction> transaction_;
    bool changed_ = false;
};

}  // namespace tessaryn::kart
